// Sampling clip channels and the weights of 1D and 2D blends.
#include <algorithm>
#include <cmath>

#include "platform/animation.h"

namespace ql {

namespace {
constexpr float kNearKeys = 0.9995f;  // cosine of half the angle: keys under 3.6 degrees apart
}  // namespace

glm::vec4 ClipChannel::sample(float t) const {
  if (times.empty()) return glm::vec4(0.0f);
  if (t <= times.front() || times.size() == 1) return values.front();
  if (t >= times.back()) return values.back();
  const auto it = std::upper_bound(times.begin(), times.end(), t);
  const std::size_t i = static_cast<std::size_t>(it - times.begin());  // times[i-1] <= t < times[i]
  const glm::vec4& a = values[i - 1];
  const glm::vec4& b = values[i];
  if (interpolation == Interpolation::Step) return a;
  const float span = times[i] - times[i - 1];
  const float k = span > 0 ? (t - times[i - 1]) / span : 0.0f;
  if (path == Path::Rotation) {
    const glm::quat qa(a.w, a.x, a.y, a.z);
    glm::quat qb(b.w, b.x, b.y, b.z);
    float cosine = glm::dot(qa, qb);
    if (cosine < 0) {
      qb = -qb;
      cosine = -cosine;
    }
    // Keys a few degrees apart (the usual sampled clip): the normalised straight blend, within
    // a millionth of a radian of the arc's point and without its acos and sines; wider ones
    // follow the arc.
    const glm::quat q = cosine > kNearKeys ? glm::normalize(qa * (1.0f - k) + qb * k) : glm::slerp(qa, qb, k);
    return {q.x, q.y, q.z, q.w};
  }
  return a + (b - a) * k;
}

std::vector<float> blendWeights1D(const std::vector<float>& thresholds, float x) {
  std::vector<float> w(thresholds.size(), 0.0f);
  if (thresholds.empty()) return w;
  // (thresholds are usually listed in order, as animators play them every frame: no sort then)
  thread_local std::vector<std::size_t> order;
  order.resize(thresholds.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!std::is_sorted(thresholds.begin(), thresholds.end()))
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return thresholds[a] < thresholds[b]; });
  if (x <= thresholds[order.front()]) {
    w[order.front()] = 1;
    return w;
  }
  if (x >= thresholds[order.back()]) {
    w[order.back()] = 1;
    return w;
  }
  for (std::size_t k = 0; k + 1 < order.size(); ++k) {
    const float a = thresholds[order[k]], b = thresholds[order[k + 1]];
    if (x >= a && x <= b) {
      const float t = b > a ? (x - a) / (b - a) : 0.0f;
      w[order[k]] = 1 - t;
      w[order[k + 1]] = t;
      break;
    }
  }
  return w;
}

std::vector<float> blendWeights2D(const std::vector<glm::vec2>& positions, glm::vec2 p) {
  const std::size_t n = positions.size();
  std::vector<float> w(n, 0.0f);
  if (n == 0) return w;
  if (n == 1) {
    w[0] = 1;
    return w;
  }
  // Gradient bands: each sample's influence falls from 1 at itself to 0 at every other sample,
  // along the line between them; its weight is the smallest of those falls.
  float total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    float h = 1.0f;
    for (std::size_t j = 0; j < n && h > 0; ++j) {
      if (i == j) continue;
      const glm::vec2 ij = positions[j] - positions[i];
      const float len2 = glm::dot(ij, ij);
      if (len2 <= 0) continue;
      h = std::min(h, std::clamp(1.0f - glm::dot(p - positions[i], ij) / len2, 0.0f, 1.0f));
    }
    w[i] = h;
    total += h;
  }
  if (total <= 0) {  // outside every band: the nearest sample
    std::size_t best = 0;
    for (std::size_t i = 1; i < n; ++i)
      if (glm::distance(p, positions[i]) < glm::distance(p, positions[best])) best = i;
    w[best] = 1;
    return w;
  }
  for (float& v : w) v /= total;
  return w;
}

}  // namespace ql
