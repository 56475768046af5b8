// Shape builders: boxes, tubes with rounded ends, ellipsoids.
#include "shapes.h"

#include <cmath>

namespace gen {

namespace {
// Appends boxes, tubes and ellipsoids to a MeshPart, so several shapes can share one part. The
// builders store corners through vertex(), which returns an index into the whole part, and then
// pass those indices to triangle(). That order matters, because triangle() reads the stored
// positions and normals to decide which way a face winds. Where a caller gives an influence
// callback, it runs just after a vertex is stored and may overwrite its default joints and
// weights.
constexpr float kPi = 3.14159265358979f;

// The five arrays grow together, so the returned index is valid in each of them. By default a
// vertex follows joint 0 with full weight. n may have any length except zero, since it is
// normalised here.
std::uint32_t vertex(MeshPart& p, glm::vec3 pos, glm::vec3 n, glm::vec2 uv) {
  p.positions.push_back(pos);
  p.normals.push_back(glm::normalize(n));
  p.uvs.push_back(uv);
  p.joints.emplace_back(0);
  p.weights.emplace_back(1, 0, 0, 0);
  return static_cast<std::uint32_t>(p.positions.size() - 1);
}

// Compares the face's geometric normal with the sum of its corner normals and swaps b and c when
// they point apart, so callers may pass the corners in either order.
void triangle(MeshPart& p, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  const glm::vec3 n = p.normals[a] + p.normals[b] + p.normals[c];
  if (glm::dot(glm::cross(p.positions[b] - p.positions[a], p.positions[c] - p.positions[a]), n) < 0) std::swap(b, c);
  p.indices.insert(p.indices.end(), {a, b, c});
}

// Two unit vectors across direction d.
void basis(glm::vec3 d, glm::vec3& side, glm::vec3& front) {
  // The reference must not run nearly parallel to d, or the cross product would shrink towards
  // zero; close to Z it changes to Y.
  const glm::vec3 ref = std::abs(d.z) > 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1);
  side = glm::normalize(glm::cross(ref, d));
  front = glm::normalize(glm::cross(d, side));
  if (std::abs(d.y) > 0.7f) {  // vertical tubes: side along X, front along Z
    side = glm::vec3(1, 0, 0);
    front = glm::normalize(glm::cross(d, side));
    // For d = +Y the cross product gives -Z and for d = -Y it gives +Z. The flip makes front +Z in
    // both cases, so squash.y means depth whichever way the tube runs.
    if (front.z < 0) front = -front;
  }
}
}  // namespace

// Each face gets four vertices of its own, 24 in all, because corners shared between faces would
// need one averaged normal and the edges would look round.
void addBox(MeshPart& p, glm::vec3 c, glm::vec3 s, glm::quat r) {
  const glm::vec3 h = s * 0.5f;
  const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a)
    for (int sign = -1; sign <= 1; sign += 2) {
      const glm::vec3 n = axes[a] * static_cast<float>(sign);
      const glm::vec3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
      std::uint32_t q[4];
      for (int k = 0; k < 4; ++k) {
        const float su = (k == 1 || k == 2) ? 1.0f : -1.0f, sv = (k >= 2) ? 1.0f : -1.0f;
        // The sum in brackets has components of -1 or 1, so scaling by the half size lands on a
        // corner: size (2, 4, 6), face +X, k = 0 gives (1, -1, -1) * (1, 2, 3) = (1, -2, -3).
        const glm::vec3 local = (n + u * su + v * sv) * h;
        q[k] = vertex(p, c + r * local, r * n, {su * 0.5f + 0.5f, sv * 0.5f + 0.5f});
      }
      triangle(p, q[0], q[1], q[2]);
      triangle(p, q[0], q[2], q[3]);
    }
}

// Lists the rings from a to b, turns each into a row of vertices and joins neighbouring rows. a
// and b must differ, since the axis is divided by its length, and neither part of squash may be
// zero, since the normals divide by it.
void addTube(MeshPart& p, glm::vec3 a, glm::vec3 b, float ra, float rb, int segments, bool rounded, glm::vec2 squash,
             const Influence& influence, int capRingCount, float ringSpacing) {
  const glm::vec3 axis = b - a;
  const float len = glm::length(axis);
  const glm::vec3 d = axis / len;
  glm::vec3 side, front;
  basis(d, side, front);
  // Rings: (position along 0..1 beyond the ends for the caps, radius, normal's axial part).
  struct Ring {
    float along, radius, axial;
  };
  std::vector<Ring> rings;
  const int capRings = rounded ? capRingCount : 0;
  // Runs from the pole inwards so the rings stay in order along the axis: three cap rings stand at
  // 90, 60 and 30 degrees, and the body's first ring serves as the one at 0.
  for (int i = capRings; i >= 1; --i) {
    const float ang = static_cast<float>(i) / static_cast<float>(capRings) * kPi * 0.5f;
    rings.push_back({-std::sin(ang) * ra / len, std::cos(ang) * ra, -std::sin(ang)});
  }
  // Rings along the body: enough near the ends for a joint to bend smoothly.
  const int body = std::max(2, static_cast<int>(len / ringSpacing));
  for (int i = 0; i <= body; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(body);
    // A tube that narrows towards b has normals leaning towards b: 0.038 to 0.003 over a length of
    // 0.18 gives about 0.19.
    rings.push_back({t, ra + (rb - ra) * t, (ra - rb) / len});
  }
  for (int i = 1; i <= capRings; ++i) {
    const float ang = static_cast<float>(i) / static_cast<float>(capRings) * kPi * 0.5f;
    rings.push_back({1.0f + std::sin(ang) * rb / len, std::cos(ang) * rb, std::sin(ang)});
  }
  const auto base = static_cast<std::uint32_t>(p.positions.size());
  const int cols = segments + 1;
  for (const Ring& r : rings) {
    // The last column repeats the first one's position with u = 1 instead of 0; with a shared
    // column the last segment would run the whole texture backwards.
    for (int s = 0; s <= segments; ++s) {
      const float ang = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const glm::vec3 radial = side * (std::cos(ang) * squash.x) + front * (std::sin(ang) * squash.y);
      // Positions multiply by squash but normals divide by it, as on any ellipse, so a flattened
      // side faces more squarely outwards.
      const glm::vec3 nr = side * (std::cos(ang) / squash.x) + front * (std::sin(ang) / squash.y);
      const float axial = r.axial;
      // At a cap's pole axial reaches 1 in size and only the direction along the axis is left. The
      // max keeps the root real when a steep taper pushes axial past 1.
      const glm::vec3 n = glm::length(nr) * std::sqrt(std::max(0.0f, 1 - axial * axial)) > 1e-4f
                              ? glm::normalize(nr) * std::sqrt(std::max(0.0f, 1 - axial * axial)) + d * axial
                              : d * (axial < 0 ? -1.0f : 1.0f);
      const std::uint32_t v = vertex(p, a + axis * r.along + radial * r.radius, n,
                                     {static_cast<float>(s) / static_cast<float>(segments), r.along});
      // Cap rings lie outside 0..1, so the clamp gives them the same position along the tube as
      // the end they round off.
      if (influence) influence(p.positions[v], std::clamp(r.along, 0.0f, 1.0f), p.joints[v], p.weights[v]);
    }
  }
  for (std::size_t i = 0; i + 1 < rings.size(); ++i)
    for (int s = 0; s < segments; ++s) {
      const auto r0 =
          base + static_cast<std::uint32_t>(i * static_cast<std::size_t>(cols) + static_cast<std::size_t>(s));
      const std::uint32_t r1 = r0 + static_cast<std::uint32_t>(cols);
      // At a pole the ring's vertices coincide, and a triangle with two corners there would have
      // no area, so only the other half of the quad is kept.
      if (rings[i].radius > 1e-5f) triangle(p, r0, r0 + 1, r1 + 1);
      if (rings[i + 1].radius > 1e-5f) triangle(p, r0, r1 + 1, r1);
    }
  // The caps repeat the rim vertices with normals straight along the axis; sharing the wall's
  // vertices would shade the edge as if it were round.
  if (!rounded) {  // flat caps
    for (int end = 0; end < 2; ++end) {
      const glm::vec3 c = end ? b : a;
      const float r = end ? rb : ra;
      const glm::vec3 n = end ? d : -d;
      const std::uint32_t center = vertex(p, c, n, {0.5f, 0.5f});
      if (influence) influence(c, static_cast<float>(end), p.joints[center], p.weights[center]);
      std::vector<std::uint32_t> rim;
      for (int s = 0; s <= segments; ++s) {
        const float ang = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
        rim.push_back(vertex(p, c + (side * (std::cos(ang) * squash.x) + front * (std::sin(ang) * squash.y)) * r, n,
                             {0.5f + std::cos(ang) * 0.5f, 0.5f + std::sin(ang) * 0.5f}));
        if (influence)
          influence(p.positions[rim.back()], static_cast<float>(end), p.joints[rim.back()], p.weights[rim.back()]);
      }
      for (int s = 0; s < segments; ++s)
        triangle(p, center, rim[static_cast<std::size_t>(s)], rim[static_cast<std::size_t>(s) + 1]);
    }
  }
}

// Rings go from the -Y pole to the +Y pole: 12 segments give 7 rings of 13 vertices. Dividing the
// unit direction by the radii gives the normal of the stretched surface, so no radius may be zero.
void addEllipsoid(MeshPart& p, glm::vec3 c, glm::vec3 radii, int segments, const Influence& influence) {
  const auto base = static_cast<std::uint32_t>(p.positions.size());
  const int rings = segments / 2;
  for (int i = 0; i <= rings; ++i) {
    const float lat = kPi * static_cast<float>(i) / static_cast<float>(rings) - kPi * 0.5f;
    for (int s = 0; s <= segments; ++s) {
      const float lon = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const glm::vec3 unit(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon));
      const std::uint32_t v = vertex(
          p, c + unit * radii, unit / radii,
          {static_cast<float>(s) / static_cast<float>(segments), static_cast<float>(i) / static_cast<float>(rings)});
      // Height stands in for the position along the shape: 0 at the bottom, 0.5 at the equator, 1
      // at the top.
      if (influence) influence(p.positions[v], 0.5f + 0.5f * unit.y, p.joints[v], p.weights[v]);
    }
  }
  const int cols = segments + 1;
  for (int i = 0; i < rings; ++i)
    for (int s = 0; s < segments; ++s) {
      const std::uint32_t r0 = base + static_cast<std::uint32_t>(i * cols + s),
                          r1 = r0 + static_cast<std::uint32_t>(cols);
      if (i > 0) triangle(p, r0, r0 + 1, r1 + 1);
      if (i + 1 < rings) triangle(p, r0, r1 + 1, r1);
    }
}

}  // namespace gen
