// The sky, its ambient light and the picture chain: scene target, ambient occlusion, bloom,
// tone mapping, FXAA.
#include "platform/render/post_process.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "platform/render/renderer.h"

namespace ql::detail {

namespace {
constexpr float kPi = 3.14159265358979f;

// A full-screen triangle; vNdc is the pixel's position in normalised device coordinates.
const char* const kQuadVertex = R"(
out vec2 vUv;
out vec2 vNdc;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vNdc = p;
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Put in front of the fragment shaders that program() builds and of the cloudy sky's. The curve
// squeezes bright light into 0 to 1 before gamma: a value of 1 at exposure 1 becomes 2.54 / 3.16 =
// 0.80, then about 0.91 after the power. skyDisplay is the same formula on the CPU, so the two
// must change together or the clear sky will no longer match the rest of the picture.
const char* const kDisplay = R"(
vec3 displayColour(vec3 c, float exposure) {
  c *= exposure;
  c = clamp((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
  return pow(c, vec3(1.0 / 2.2));
}
)";

// The sky: a gradient from the horizon to the zenith, a ground colour below, the sun's disc and
// glow, and two layers of drifting clouds on a plane above, fading into the haze at the horizon.
// The sky's triangle carries each corner's view direction (the far plane's point less the eye,
// in homogeneous form, which is linear across the screen), so a pixel needs no matrix.
const char* const kSkyVertex = R"(
uniform mat4 uInvViewProj;
uniform vec3 uEye;
out vec3 vDir;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vec4 h = uInvViewProj * vec4(p, 1.0, 1.0);
  vDir = (h.xyz - uEye * h.w) * sign(h.w);
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The part without clouds is repeated in clearSky for the table, so its constants must be changed
// in both places. For the clouds, 0.08 added to d.y keeps the division finite at the horizon. The
// noise layers weigh 0.65 and 0.35, summing to 1, and drift in different directions. With a cover
// of 0.4, cloud starts where the noise passes 0.6 and is solid from 0.88. uNoise is never assigned
// a unit, so it reads texture unit 0, the default.
const char* const kSkyFragment = R"(
in vec3 vDir;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec4 uParams;  // cloud cover, time, display, exposure
uniform float uClouds;  // 1: draw the clouds
uniform sampler2D uNoise;
out vec4 fragColor;
// Below the horizon the haze is one colour, the cameras' clear colour under the sky, so the sky
// is only drawn above the horizon's line.
vec3 sky(vec3 d) {
  float y = d.y;
  if (y < 0.0) return mix(uHorizon, uGround, 0.15);
  vec3 c = mix(uHorizon, uZenith, pow(y, 0.55));
  float s = max(dot(d, uToSun), 0.0);
  // The glow: s^6 and s^64 by squaring.
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s64 = s8 * s8;
  s64 *= s64;
  s64 *= s64;
  c += uSunColor * (0.035 * s4 * s2 + 0.10 * s64);
  return c;
}
void main() {
  vec3 d = normalize(vDir);
  vec3 c = sky(d);
  float s = max(dot(d, uToSun), 0.0);
  if (d.y >= 0.0) c += uSunColor * smoothstep(0.9995, 0.99975, s) * 12.0;
  if (uClouds > 0.5 && d.y > 0.0) {
    vec2 uv = d.xz / (d.y + 0.08) * 0.12;
    float t = uParams.y;
    float n = texture(uNoise, uv + vec2(t * 0.0030, t * 0.0011)).r * 0.65 +
              texture(uNoise, uv * 2.7 + vec2(-t * 0.0046, t * 0.0023)).r * 0.35;
    float cover = uParams.x;
    float k = smoothstep(1.0 - cover, 1.0 - cover + 0.28, n);
    float shade = mix(1.0, 0.72, smoothstep(0.0, 0.5, n - (1.0 - cover)));
    vec3 cloud = (uHorizon * 0.9 + uSunColor * (0.22 + 0.25 * pow(s, 4.0))) * shade;
    c = mix(c, cloud, k * smoothstep(0.0, 0.18, d.y));
  }
  fragColor = vec4(uParams.z > 0.5 ? displayColour(c, uParams.w) : c, 1.0);
}
)";

// The clear sky (no clouds) from a table the CPU fills whenever the sky's look changes: its colour
// as the pass writes it (display colour, or linear light) by how far the pixel's direction is
// from the sun (the root of 1 - cos, fine where the disc's edge is) and its height (the root of
// y, where the gradient is steep). A pixel normalises its direction and reads the table once.
const char* const kSkyTableFragment = R"(
in vec3 vDir;
uniform vec3 uToSun;
uniform vec3 uBelow;   // below the horizon: one haze colour
uniform vec4 uTableMap; // scale and offset onto the table's texel centres
uniform sampler2D uTable;
out vec4 fragColor;
void main() {
  vec3 d = normalize(vDir);
  float s = max(dot(d, uToSun), 0.0);
  vec2 at = vec2(sqrt(1.0 - s), sqrt(max(d.y, 0.0))) * uTableMap.xy + uTableMap.zw;
  fragColor = vec4(d.y < 0.0 ? uBelow : texture(uTable, at).rgb, 1.0);
}
)";

// Ambient occlusion from the depth buffer at half resolution: eight samples on a turned spiral
// within half a metre, each darkening as far as it rises above the surface's plane.
const char* const kAoFragment = R"(
in vec2 vUv;
uniform sampler2D uDepth;
uniform mat4 uInvProj;
uniform vec2 uTexel;   // of the depth buffer
uniform float uScale;  // pixels per metre at distance 1 (uv units)
out vec4 fragColor;
vec3 viewPos(vec2 uv) {
  float z = texture(uDepth, uv).r;
  vec4 p = uInvProj * vec4(uv * 2.0 - 1.0, z * 2.0 - 1.0, 1.0);
  return p.xyz / p.w;
}
void main() {
  float z = texture(uDepth, vUv).r;
  if (z >= 1.0) { fragColor = vec4(1.0); return; }
  vec3 p = viewPos(vUv);
  vec3 n = normalize(cross(dFdx(p), dFdy(p)));
  if (dot(n, p) > 0.0) n = -n;
  float depth = abs(p.z);
  float radius = 0.5;
  float r = radius * uScale / depth;
  float spin = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) * 6.2831853;
  float sum = 0.0;
  for (int i = 0; i < 8; ++i) {
    float f = (float(i) + 0.5) / 8.0;
    float a = f * 15.0 + spin;
    vec2 uv = vUv + vec2(cos(a), sin(a)) * (r * f);
    vec3 q = viewPos(uv) - p;
    float qq = dot(q, q);
    float fall = max(0.0, 1.0 - qq / (radius * radius * 4.0));
    // The bias grows with depth: depth steps of the half-size buffer are not read as creases.
    sum += max(0.0, dot(q, n) - 0.03 - 0.04 * depth) / (qq + 0.01) * fall;
  }
  float ao = max(0.0, 1.0 - sum * (2.0 * 0.5 / 8.0) * 0.6);
  fragColor = vec4(ao, ao, ao, 1.0);
}
)";

// Bloom's first step: what shines brighter than the threshold, four bilinear taps into half size.
const char* const kBrightFragment = R"(
in vec2 vUv;
uniform sampler2D uTex;
uniform vec2 uTexel;  // of the source
out vec4 fragColor;
void main() {
  vec3 c = 0.25 * (texture(uTex, vUv + uTexel * vec2(-1.0, -1.0)).rgb + texture(uTex, vUv + uTexel * vec2(1.0, -1.0)).rgb +
                   texture(uTex, vUv + uTexel * vec2(-1.0, 1.0)).rgb + texture(uTex, vUv + uTexel * vec2(1.0, 1.0)).rgb);
  float b = max(c.r, max(c.g, c.b));
  float soft = clamp(b - 0.9, 0.0, 1.0);
  soft = soft * soft * 0.5;
  float w = max(soft, b - 1.4) / max(b, 1e-4);
  fragColor = vec4(min(c * w, vec3(64.0)), 1.0);
}
)";

// Halves a picture with a wide, soft filter. When the source has even sides, each tap falls on the
// corner where four source texels meet and bilinear filtering averages them, so four taps cover a
// block of 4 by 4 texels. uTexel must therefore be the source's texel size, not the target's, and
// the source needs linear filtering.
const char* const kDownFragment = R"(
in vec2 vUv;
uniform sampler2D uTex;
uniform vec2 uTexel;
out vec4 fragColor;
void main() {
  fragColor = vec4(0.25 * (texture(uTex, vUv + uTexel * vec2(-1.0, -1.0)).rgb + texture(uTex, vUv + uTexel * vec2(1.0, -1.0)).rgb +
                           texture(uTex, vUv + uTexel * vec2(-1.0, 1.0)).rgb + texture(uTex, vUv + uTexel * vec2(1.0, 1.0)).rgb), 1.0);
}
)";

// The displayed picture: the scene darkened by its occlusion (softened over four taps), the
// bloom added, tone-mapped and gamma-corrected; with FXAA after it, luma goes into alpha.
const char* const kCompositeFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uAo;
uniform sampler2D uBloom0;
uniform sampler2D uBloom1;
uniform sampler2D uBloom2;
uniform vec4 uOptions;  // ao, bloom, luma in alpha, exposure
uniform vec2 uAoTexel;
out vec4 fragColor;
void main() {
  vec3 c = texture(uScene, vUv).rgb;
  if (uOptions.x > 0.5) {
    float ao = 0.25 * (texture(uAo, vUv + uAoTexel * vec2(-0.75, -0.25)).r + texture(uAo, vUv + uAoTexel * vec2(0.75, 0.25)).r +
                       texture(uAo, vUv + uAoTexel * vec2(-0.25, 0.75)).r + texture(uAo, vUv + uAoTexel * vec2(0.25, -0.75)).r);
    c *= ao;
  }
  if (uOptions.y > 0.5)
    c += texture(uBloom0, vUv).rgb * 0.45 + texture(uBloom1, vUv).rgb * 0.35 + texture(uBloom2, vUv).rgb * 0.35;
  vec3 d = displayColour(c, uOptions.w);
  fragColor = vec4(d, uOptions.z > 0.5 ? dot(d, vec3(0.299, 0.587, 0.114)) : 1.0);
}
)";

// FXAA (after Timothy Lottes' simple form): blends along the edge a pixel's neighbours show.
const char* const kFxaaFragment = R"(
in vec2 vUv;
uniform sampler2D uTex;
uniform vec2 uTexel;
out vec4 fragColor;
void main() {
  vec4 m = texture(uTex, vUv);
  float nw = texture(uTex, vUv + vec2(-1.0, -1.0) * uTexel).a;
  float ne = texture(uTex, vUv + vec2(1.0, -1.0) * uTexel).a;
  float sw = texture(uTex, vUv + vec2(-1.0, 1.0) * uTexel).a;
  float se = texture(uTex, vUv + vec2(1.0, 1.0) * uTexel).a;
  float lo = min(m.a, min(min(nw, ne), min(sw, se)));
  float hi = max(m.a, max(max(nw, ne), max(sw, se)));
  if (hi - lo < max(0.0312, hi * 0.125)) { fragColor = vec4(m.rgb, 1.0); return; }
  vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
  float reduce = max((nw + ne + sw + se) * (0.25 * 0.125), 1.0 / 128.0);
  float k = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
  dir = clamp(dir * k, vec2(-8.0), vec2(8.0)) * uTexel;
  vec3 a = 0.5 * (texture(uTex, vUv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(uTex, vUv + dir * (2.0 / 3.0 - 0.5)).rgb);
  vec3 b = a * 0.5 + 0.25 * (texture(uTex, vUv - dir * 0.5).rgb + texture(uTex, vUv + dir * 0.5).rgb);
  float lb = dot(b, vec3(0.299, 0.587, 0.114));
  fragColor = vec4((lb < lo || lb > hi) ? a : b, 1.0);
}
)";

// Builds a pass that covers the whole screen. Every fragment shader passed here gets displayColour
// in front, whether it calls it or not. A result of 0 is what init treats as failure.
GLuint program(const char* fs, std::string* error) {
  const std::string body = std::string(kDisplay) + fs;
  return linkProgram(kQuadVertex, body.c_str(), "", error);
}

// glUniform writes to the program in use, so p must already be current. Sizes below one count as
// one, which avoids a division by zero when the target it describes has no size yet. A name the
// linked shader does not use has location -1, which GL ignores.
void setTexel(GLuint p, const char* name, int w, int h) {
  glUniform2f(glGetUniformLocation(p, name), 1.0f / static_cast<float>(std::max(1, w)),
              1.0f / static_cast<float>(std::max(1, h)));
}

// A tileable value noise of a few octaves, 128 texels a side.
std::vector<std::uint8_t> cloudNoise(int size) {
  // Sums four octaves of 4, 8, 16 and 32 cells a side with weights 0.5, 0.25, 0.125 and 0.0625, so
  // total ends at 0.9375.
  std::vector<float> acc(static_cast<std::size_t>(size * size), 0.0f);
  std::uint32_t seed = 0x9e3779b9u;
  float amp = 0.5f, total = 0;
  for (int cells = 4; cells <= 32; cells *= 2) {
    std::vector<float> lattice(static_cast<std::size_t>(cells * cells));
    for (float& v : lattice) {
      // A linear congruential generator that relies on unsigned overflow wrapping. The seed is
      // fixed and runs on through the octaves, so the clouds have the same pattern in every run.
      // The upper 24 bits divided by 2^24 give a value from 0 up to, but not including, 1.
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(seed >> 8) / 16777216.0f;
    }
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const float fx = static_cast<float>(x) * static_cast<float>(cells) / static_cast<float>(size);
        const float fy = static_cast<float>(y) * static_cast<float>(cells) / static_cast<float>(size);
        const int x0 = static_cast<int>(fx) % cells, y0 = static_cast<int>(fy) % cells;
        // The neighbour wraps round to the first cell, which makes the picture tile. At size 128
        // and 4 cells, x = 127 gives fx = 3.97, so it blends cell 3 with cell 0, the very cell
        // that x = 0 starts from. Without the wrap a seam would show wherever the texture repeats.
        const int x1 = (x0 + 1) % cells, y1 = (y0 + 1) % cells;
        float tx = fx - std::floor(fx), ty = fy - std::floor(fy);
        // Smoothstep flattens the blend at the lattice points; a plain linear blend would show the
        // grid as creases.
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        const auto at = [&](int i, int j) { return lattice[static_cast<std::size_t>(j * cells + i)]; };
        const float v =
            (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) + (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
        acc[static_cast<std::size_t>(y * size + x)] += v * amp;
      }
    total += amp;
    amp *= 0.5f;
  }
  std::vector<std::uint8_t> out(acc.size());
  // Dividing by the summed weights brings the value back to 0 to 1, and the added half rounds to
  // the nearest byte instead of down.
  for (std::size_t i = 0; i < acc.size(); ++i)
    out[i] = static_cast<std::uint8_t>(std::clamp(acc[i] / total, 0.0f, 1.0f) * 255.0f + 0.5f);
  return out;
}
}  // namespace

// The sky as a light source for the ambient term, a smoother version of what the shader draws; d
// must be a unit vector. The sun's disc is left out, and the clouds become an even tint of up to
// 35% in place of a pattern. Below the horizon it turns to the ground colour in steps of 6 * -y,
// so it is 60% there at y = -0.1 and fully there from y = -1/6, whereas the drawn sky keeps one
// haze colour.
glm::vec3 skyRadiance(const SkyLook& sky, const glm::vec3& d) {
  const float y = d.y;
  glm::vec3 c = y >= 0 ? glm::mix(sky.horizon, sky.zenith, std::pow(y, 0.55f))
                       : glm::mix(sky.horizon, sky.ground, std::clamp(-y * 6.0f, 0.0f, 1.0f));
  const float s = std::max(glm::dot(d, sky.toSun), 0.0f);
  c += sky.sunColor * (0.035f * std::pow(s, 6.0f) + 0.10f * std::pow(s, 64.0f));
  // Clouds brighten and grey the sky they cover.
  if (y > 0) c = glm::mix(c, sky.horizon * 0.9f + sky.sunColor * 0.22f, sky.clouds * 0.35f);
  return c;
}

// Projects skyRadiance onto the first nine spherical harmonics by summing samples spread over the
// whole sphere, then scales the sums so that a shader can evaluate them with plain polynomials of
// the normal. The colour goes into xyz and w stays 0.
void skyHarmonics(const SkyLook& sky, glm::vec4 out[9]) {
  glm::vec3 acc[9] = {};
  constexpr int kSamples = 512;
  const float golden = kPi * (3.0f - std::sqrt(5.0f));
  for (int i = 0; i < kSamples; ++i) {
    // Equal steps in y cut a sphere into bands of equal area, and turning by the golden angle each
    // time spreads the points evenly around. Every sample therefore stands for the same solid
    // angle and needs no weight of its own. y runs from about 0.998 down to -0.998, never quite
    // reaching a pole.
    const float y = 1.0f - (static_cast<float>(i) + 0.5f) * 2.0f / kSamples;
    const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
    const float a = golden * static_cast<float>(i);
    const glm::vec3 d(std::cos(a) * r, y, std::sin(a) * r);
    const glm::vec3 L = skyRadiance(sky, d);
    // The order is 1, y, z, x, xy, yz, 3z²-1, xz, x²-y². The band and constant tables below follow
    // it, and so must whatever reads out[].
    const float basis[9] = {0.282095f,
                            0.488603f * d.y,
                            0.488603f * d.z,
                            0.488603f * d.x,
                            1.092548f * d.x * d.y,
                            1.092548f * d.y * d.z,
                            0.315392f * (3 * d.z * d.z - 1),
                            1.092548f * d.x * d.z,
                            0.546274f * (d.x * d.x - d.y * d.y)};
    for (int k = 0; k < 9; ++k) acc[k] += L * basis[k];
  }
  // The whole sphere's 4 pi shared among the samples, about 0.0245 each.
  const float weight = 4.0f * kPi / kSamples;
  // Irradiance is the radiance convolved with the cosine lobe (pi, 2pi/3, pi/4 per band); the
  // shader's basis leaves out the constants, so they are folded in here with the 1/pi.
  const float band[9] = {kPi, 2 * kPi / 3, 2 * kPi / 3, 2 * kPi / 3, kPi / 4, kPi / 4, kPi / 4, kPi / 4, kPi / 4};
  const float constant[9] = {0.282095f, 0.488603f, 0.488603f, 0.488603f, 1.092548f,
                             1.092548f, 0.315392f, 1.092548f, 0.546274f};
  // A check on the scaling: for a sky of radiance 1 everywhere, acc[0] * weight is 4 pi * 0.282095
  // = 3.545. Multiplied by band pi and the constant 0.282095, then divided by pi, it comes to 1,
  // so an even sky lights a white surface with exactly its own brightness.
  for (int k = 0; k < 9; ++k) out[k] = glm::vec4(acc[k] * (weight * band[k] * constant[k] / kPi), 0.0f);
}

namespace {
// The GLSL sky without clouds (its disc included), for the table.
glm::vec3 clearSky(const SkyLook& sky, float y, float s) {
  // Height and closeness to the sun are all the clear sky depends on, which is why two numbers
  // stand in for a direction and a flat table can hold it. skyTable passes a square as y and so
  // does not reach this branch; drawClearSky works out the same mix for the pixels below the
  // horizon.
  if (y < 0) return glm::mix(sky.horizon, sky.ground, 0.15f);
  glm::vec3 c = glm::mix(sky.horizon, sky.zenith, std::pow(y, 0.55f));
  const float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s64 = s16 * s16 * s16 * s16;
  c += sky.sunColor * (0.035f * s4 * s2 + 0.10f * s64);
  // GLSL's smoothstep written out: the disc's edge fades in from s = 0.9995 and reaches its full
  // 12 times the sun colour at 0.99975.
  const float t = std::clamp((s - 0.9995f) / (0.99975f - 0.9995f), 0.0f, 1.0f);
  c += sky.sunColor * (t * t * (3 - 2 * t) * 12.0f);
  return c;
}
}  // namespace

// The CPU twin of displayColour. The clamp comes before the power, which must not be given a
// negative base.
glm::vec3 skyDisplay(glm::vec3 c, float exposure) {
  c *= exposure;
  c = glm::clamp((c * (2.51f * c + 0.03f)) / (c * (2.43f * c + 0.59f) + 0.14f), 0.0f, 1.0f);
  return glm::pow(c, glm::vec3(1.0f / 2.2f));
}

// Fills the table row by row, four floats a texel, undoing the roots the shader takes: column u
// stands for a sun cosine of 1 - u², row v for a height of v². The first column therefore looks
// straight at the sun and the first row along the horizon. Some pairs belong to no real direction,
// but they are filled all the same, since every texel gets a value.
std::vector<float> skyTable(const SkyLook& sky, bool display, float exposure) {
  std::vector<float> out(static_cast<std::size_t>(kSkyTableWidth * kSkyTableHeight) * 4);
  for (int j = 0; j < kSkyTableHeight; ++j) {
    // Divided by the count less one so that the first and last texel hold exactly 0 and 1;
    // uTableMap in drawClearSky maps onto the texel centres to match.
    const float v = static_cast<float>(j) / (kSkyTableHeight - 1);
    for (int i = 0; i < kSkyTableWidth; ++i) {
      const float u = static_cast<float>(i) / (kSkyTableWidth - 1);
      glm::vec3 c = clearSky(sky, v * v, 1.0f - u * u);
      if (display) c = skyDisplay(c, exposure);
      float* texel = &out[static_cast<std::size_t>(j * kSkyTableWidth + i) * 4];
      texel[0] = c.r;
      texel[1] = c.g;
      texel[2] = c.b;
      texel[3] = 1.0f;
    }
  }
  return out;
}

// Needs a current GL context. It stops at the first program that fails, leaving error to
// linkProgram; the programs already made stay in their members, where shutdown finds and deletes
// them.
bool PostProcess::init(std::string* error) {
  const std::string skyFs = std::string(kDisplay) + kSkyFragment;
  skyProgram_ = linkProgram(kSkyVertex, skyFs.c_str(), "", error);
  if (!skyProgram_) return false;
  // Built without displayColour, because the table already holds finished colours.
  skyTableProgram_ = linkProgram(kSkyVertex, kSkyTableFragment, "", error);
  if (!skyTableProgram_) return false;
  if (!(aoProgram_ = program(kAoFragment, error))) return false;
  if (!(brightProgram_ = program(kBrightFragment, error))) return false;
  if (!(downProgram_ = program(kDownFragment, error))) return false;
  if (!(compositeProgram_ = program(kCompositeFragment, error))) return false;
  if (!(fxaaProgram_ = program(kFxaaFragment, error))) return false;
  // A sampler uniform can be set this way only while its program is current. The units 0 to 4 must
  // match those finish binds. The other programs have a single sampler each and rely on its
  // default, unit 0.
  glUseProgram(compositeProgram_);
  glUniform1i(glGetUniformLocation(compositeProgram_, "uScene"), 0);
  glUniform1i(glGetUniformLocation(compositeProgram_, "uAo"), 1);
  glUniform1i(glGetUniformLocation(compositeProgram_, "uBloom0"), 2);
  glUniform1i(glGetUniformLocation(compositeProgram_, "uBloom1"), 3);
  glUniform1i(glGetUniformLocation(compositeProgram_, "uBloom2"), 4);
  glUseProgram(0);
  // The vertex shaders work out their corners from gl_VertexID, so this array object has no
  // buffers, yet a core profile context refuses to draw unless one is bound.
  glGenVertexArrays(1, &quadVao_);
  const int size = 128;
  const std::vector<std::uint8_t> noise = cloudNoise(size);
  glGenTextures(1, &noiseTex_);
  glBindTexture(GL_TEXTURE_2D, noiseTex_);
  // The rows are single bytes with no padding. This is context state and stays at 1 for later
  // uploads.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, noise.data());
  // The texture has no mipmaps, while GL's default minifying filter expects them and would treat
  // it as incomplete, so the filter must be set. Repeating matters as well: the drift offsets keep
  // growing with time and soon leave the 0 to 1 range.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

void PostProcess::freeTarget(Target& t) {
  if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
  if (t.colour) glDeleteTextures(1, &t.colour);
  // Clearing the names and the size makes the next makeTarget create everything anew instead of
  // reusing deleted objects.
  t = Target{};
}

// Must run while the context that owns these objects is current. Every name is set to zero once
// deleted, so calling this twice, or after an init that stopped halfway, does no harm.
void PostProcess::shutdown() {
  for (GLuint* p : {&skyProgram_, &skyTableProgram_, &aoProgram_, &brightProgram_, &downProgram_, &compositeProgram_,
                    &fxaaProgram_}) {
    if (*p) glDeleteProgram(*p);
    *p = 0;
  }
  if (quadVao_) glDeleteVertexArrays(1, &quadVao_);
  if (noiseTex_) glDeleteTextures(1, &noiseTex_);
  if (skyTableTex_) glDeleteTextures(1, &skyTableTex_);
  skyTableTex_ = 0;
  // Otherwise the next clear sky could take the table as filled and draw with a texture that is
  // gone.
  skyTableReady_ = false;
  if (sceneFbo_) glDeleteFramebuffers(1, &sceneFbo_);
  if (sceneColour_) glDeleteTextures(1, &sceneColour_);
  if (sceneDepth_) glDeleteTextures(1, &sceneDepth_);
  quadVao_ = noiseTex_ = sceneFbo_ = sceneColour_ = sceneDepth_ = 0;
  freeTarget(ao_);
  for (Target& b : bloom_) freeTarget(b);
  freeTarget(ldr_);
  width_ = height_ = 0;
}

bool PostProcess::makeTarget(Target& t, int width, int height, GLenum format) {
  width = std::max(1, width);
  height = std::max(1, height);
  // Makes the call cheap enough for every frame: nothing happens until the size changes. The
  // format is not compared, so a target must be asked for with the same format each time, as
  // finish does.
  if (t.fbo && t.width == width && t.height == height) return true;
  // On a change of size the names stay and only the storage is replaced.
  if (!t.fbo) {
    glGenFramebuffers(1, &t.fbo);
    glGenTextures(1, &t.colour);
  }
  glBindTexture(GL_TEXTURE_2D, t.colour);
  // No pixels are uploaded, but GL still checks that the type fits the format.
  const bool floating = format == GL_RGBA16F || format == GL_R11F_G11F_B10F;
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_RGBA,
               floating ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.colour, 0);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // The default framebuffer is bound on the way out, and the active unit is left holding the
  // target's own texture. A caller must therefore make its targets before it binds inputs, and
  // bind its framebuffer afterwards.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  t.width = width;
  t.height = height;
  return ok;
}

// Points drawing at an offscreen picture of the given size and clears it. On false nothing has
// been redirected, and the caller draws without the picture chain. After true, the scene and the
// sky are drawn, and then finish turns the result into the window's picture.
bool PostProcess::beginScene(int width, int height) {
  // Once the framebuffer has proved incomplete it is not tried again on each frame.
  if (broken_) return false;
  // The textures are allocated again only when the size differs from the last frame's.
  if (!sceneFbo_ || width != width_ || height != height_) {
    if (!sceneFbo_) {
      glGenFramebuffers(1, &sceneFbo_);
      glGenTextures(1, &sceneColour_);
      glGenTextures(1, &sceneDepth_);
    }
    glBindTexture(GL_TEXTURE_2D, sceneColour_);
    // Half floats keep light brighter than 1, which bloom picks out and the tone curve then brings
    // into range; eight bits would cut it off here.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // 24 bits of depth with 8 of stencil, as the window's own: the half-resolution effects copy it.
    glBindTexture(GL_TEXTURE_2D, sceneDepth_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 nullptr);
    // Depth is read unfiltered: blending the depths on either side of an outline would invent a
    // surface between them. It is a texture, not a renderbuffer, so that the ambient occlusion
    // pass can sample it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColour_, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, sceneDepth_, 0);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    width_ = width;
    height_ = height;
    if (!ok) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      broken_ = true;
      return false;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
  glViewport(0, 0, width, height);
  // glClear keeps within the scissor box, so a box left over from earlier drawing would leave part
  // of the old picture. Clearing depth likewise needs depth writes on, which is why finish and
  // drawSkyTriangle switch them back on at their end.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return true;
}

namespace {
// The sky's one triangle over the screen, behind everything drawn so far (depth test at the far
// plane, no depth write), then the depth state the passes after it expect.
void drawSkyTriangle(GLuint vao) {
  glEnable(GL_DEPTH_TEST);
  // The triangle lies at depth 1.0, the value the depth buffer is cleared to. GL_LESS would reject
  // it everywhere; with GL_LEQUAL it passes just where nothing nearer has been drawn, so hidden
  // sky costs no shading. Culling and blending stay off afterwards.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glBindVertexArray(vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
}
}  // namespace

// Draw this after the opaque scene so that the depth test can skip what is covered. The matrix is
// inverted once here for either path: the full shader when clouds are wanted, or the cheaper table
// when they are not. display asks for tone-mapped colour, for drawing straight to the window;
// without it the sky is written as linear light for finish to map.
void PostProcess::drawSky(const glm::mat4& viewProj, const glm::vec3& eye, const SkyLook& sky, float time, bool display,
                          float exposure, bool clouds) {
  const glm::mat4 inv = glm::inverse(viewProj);
  if (!clouds) {
    drawClearSky(inv, eye, sky, display, exposure);
    return;
  }
  glUseProgram(skyProgram_);
  glUniformMatrix4fv(glGetUniformLocation(skyProgram_, "uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
  glUniform3fv(glGetUniformLocation(skyProgram_, "uEye"), 1, glm::value_ptr(eye));
  glUniform3fv(glGetUniformLocation(skyProgram_, "uToSun"), 1, glm::value_ptr(sky.toSun));
  glUniform3fv(glGetUniformLocation(skyProgram_, "uSunColor"), 1, glm::value_ptr(sky.sunColor));
  glUniform3fv(glGetUniformLocation(skyProgram_, "uZenith"), 1, glm::value_ptr(sky.zenith));
  glUniform3fv(glGetUniformLocation(skyProgram_, "uHorizon"), 1, glm::value_ptr(sky.horizon));
  glUniform3fv(glGetUniformLocation(skyProgram_, "uGround"), 1, glm::value_ptr(sky.ground));
  // The order is fixed by the shader: cover, time, display, exposure. time only moves the clouds.
  glUniform4f(glGetUniformLocation(skyProgram_, "uParams"), sky.clouds, time, display ? 1.0f : 0.0f, exposure);
  glUniform1f(glGetUniformLocation(skyProgram_, "uClouds"), clouds ? 1.0f : 0.0f);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, noiseTex_);
  drawSkyTriangle(quadVao_);
}

void PostProcess::drawClearSky(const glm::mat4& invViewProj, const glm::vec3& eye, const SkyLook& sky, bool display,
                               float exposure) {
  // The table depends on the look, the display flag and the exposure, so a change in any of them
  // fills it again. Comparing raw bytes can at worst rebuild it needlessly. The cloud cover is
  // part of the look and triggers a refill as well, though the clear sky does not use it.
  if (!skyTableReady_ || std::memcmp(&sky, &skyTableFor_, sizeof sky) != 0 || display != skyTableDisplay_ ||
      exposure != skyTableExposure_) {
    const std::vector<float> table = skyTable(sky, display, exposure);
    // Filters and wrapping belong to the texture object, so they are set once when it is made;
    // refilling keeps them.
    if (!skyTableTex_) {
      glGenTextures(1, &skyTableTex_);
      glBindTexture(GL_TEXTURE_2D, skyTableTex_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, skyTableTex_);
    // Display colour in eight bits a channel (the cheapest to read), linear light in half floats.
    glTexImage2D(GL_TEXTURE_2D, 0, display ? GL_RGBA8 : GL_RGBA16F, kSkyTableWidth, kSkyTableHeight, 0, GL_RGBA,
                 GL_FLOAT, table.data());
    skyTableFor_ = sky;
    skyTableDisplay_ = display;
    skyTableExposure_ = exposure;
    skyTableReady_ = true;
  }
  // The same 15% mix, and the same display curve, as the cloudy shader uses below the horizon, so
  // switching clouds on or off does not shift the haze.
  glm::vec3 below = glm::mix(sky.horizon, sky.ground, 0.15f);
  if (display) below = skyDisplay(below, exposure);
  const GLuint p = skyTableProgram_;
  glUseProgram(p);
  glUniformMatrix4fv(glGetUniformLocation(p, "uInvViewProj"), 1, GL_FALSE, glm::value_ptr(invViewProj));
  glUniform3fv(glGetUniformLocation(p, "uEye"), 1, glm::value_ptr(eye));
  glUniform3fv(glGetUniformLocation(p, "uToSun"), 1, glm::value_ptr(sky.toSun));
  glUniform3fv(glGetUniformLocation(p, "uBelow"), 1, glm::value_ptr(below));
  const float w = kSkyTableWidth, h = kSkyTableHeight;
  // Maps 0 and 1 to the centres of the first and last texel instead of their outer edges, where
  // skyTable put those values. For a table 4 texels wide the scale is 0.75 and the offset 0.125,
  // so 0 lands on 0.125 and 1 on 0.875.
  glUniform4f(glGetUniformLocation(p, "uTableMap"), (w - 1) / w, (h - 1) / h, 0.5f / w, 0.5f / h);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, skyTableTex_);
  drawSkyTriangle(quadVao_);
}

// Runs one pass over a whole target, or over the window when into is null. The caller sets the
// uniforms and binds the textures first. Binding the program again here loses nothing, since
// uniforms are stored in the program.
void PostProcess::drawQuad(GLuint p, const Target* into, FrameStats& stats) {
  if (into) {
    glBindFramebuffer(GL_FRAMEBUFFER, into->fbo);
    glViewport(0, 0, into->width, into->height);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
  }
  glUseProgram(p);
  glBindVertexArray(quadVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats.drawCalls;
  stats.triangles += 1;
}

// Works from the scene textures to the window: occlusion from depth, bloom from colour, a
// composite of both with the tone curve, then FXAA if wanted. It reads what beginScene set up, so
// that call must have succeeded for this frame. projection must be the one the scene was drawn
// with, or the positions rebuilt from depth will be wrong.
void PostProcess::finish(const Options& o, const glm::mat4& projection, FrameStats& stats) {
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  // Blending must be off for more than speed: with FXAA on, the composite stores luma in alpha,
  // which would otherwise be taken as opacity.
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  // Rounded up, so an odd size keeps its last row or column: 1081 becomes 541.
  const int hw = (width_ + 1) / 2, hh = (height_ + 1) / 2;
  // If the target cannot be made the effect is dropped for this picture and the rest goes on;
  // bloom and FXAA are treated the same way.
  bool ao = o.ambientOcclusion && makeTarget(ao_, hw, hh, GL_RGBA8);
  if (ao) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneDepth_);
    glUseProgram(aoProgram_);
    const glm::mat4 inv = glm::inverse(projection);
    glUniformMatrix4fv(glGetUniformLocation(aoProgram_, "uInvProj"), 1, GL_FALSE, glm::value_ptr(inv));
    setTexel(aoProgram_, "uTexel", width_, height_);
    // Half a unit's size in uv at distance 1: the projection's vertical scale over two.
    glUniform1f(glGetUniformLocation(aoProgram_, "uScale"), std::abs(projection[1][1]) * 0.5f);
    drawQuad(aoProgram_, &ao_, stats);
  }
  bool bloom = o.bloom;
  // Makes all three levels before any is drawn, since makeTarget disturbs the texture binding. A
  // 1920 by 1080 scene gets 960x540, 480x270 and 240x135. The first failure ends the loop with
  // bloom off, so the chain is used whole or not at all.
  for (int i = 0; bloom && i < 3; ++i)
    bloom = makeTarget(bloom_[i], std::max(1, width_ >> (i + 1)), std::max(1, height_ >> (i + 1)), GL_RGBA16F);
  if (bloom) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneColour_);
    glUseProgram(brightProgram_);
    setTexel(brightProgram_, "uTexel", width_, height_);
    drawQuad(brightProgram_, &bloom_[0], stats);
    // Each level is filtered from the one before it, so they must run in this order. The texel
    // size passed is that of the level being read.
    for (int i = 1; i < 3; ++i) {
      glBindTexture(GL_TEXTURE_2D, bloom_[i - 1].colour);
      glUseProgram(downProgram_);
      setTexel(downProgram_, "uTexel", bloom_[i - 1].width, bloom_[i - 1].height);
      drawQuad(downProgram_, &bloom_[i], stats);
    }
  }
  // FXAA needs the finished picture as a texture, so the composite then goes to ldr_ instead of
  // the window. Eight bits are enough there because the colours have already been tone-mapped.
  const bool fxaa = o.antialiasing && makeTarget(ldr_, width_, height_, GL_RGBA8);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sceneColour_);
  glActiveTexture(GL_TEXTURE1);
  // An effect that is off has no texture bound; the matching flag in uOptions keeps the shader
  // from reading it.
  glBindTexture(GL_TEXTURE_2D, ao ? ao_.colour : 0);
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE2 + i);
    glBindTexture(GL_TEXTURE_2D, bloom ? bloom_[i].colour : 0);
  }
  glUseProgram(compositeProgram_);
  glUniform4f(glGetUniformLocation(compositeProgram_, "uOptions"), ao ? 1.0f : 0.0f, bloom ? 1.0f : 0.0f,
              fxaa ? 1.0f : 0.0f, o.exposure);
  setTexel(compositeProgram_, "uAoTexel", ao_.width, ao_.height);
  drawQuad(compositeProgram_, fxaa ? &ldr_ : nullptr, stats);
  // Last, because it looks for edges in the picture as displayed. It reads the luma that the
  // composite left in the alpha channel, so uOptions.z and this step must be switched by the same
  // flag.
  if (fxaa) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, ldr_.colour);
    glUseProgram(fxaaProgram_);
    setTexel(fxaaProgram_, "uTexel", width_, height_);
    drawQuad(fxaaProgram_, nullptr, stats);
  }
  // Counting down leaves unit 0 active for the code that follows. Unbinding also keeps the scene
  // textures from staying bound for reading when the next frame draws into them.
  for (int i = 4; i >= 0; --i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  // Only depth writes are switched back on. Depth test, blending, culling and scissor are still
  // off on return, so whatever draws next must enable what it needs.
  glDepthMask(GL_TRUE);
}

}  // namespace ql::detail
