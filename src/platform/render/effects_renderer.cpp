// Drawing of effects: decals as textured quads pulled slightly off their surface, particles and
// trail segments as camera-facing (or velocity-stretched) quads whose looks come from an atlas
// drawn at start-up. Sprites are drawn sorted back to front with premultiplied alpha: an additive
// sprite is one whose alpha is zero, so glows and smoke mix in the same draw. Large soft sprites
// cover many pixels each, many times over in a column of smoke: they are drawn at half
// resolution (a quarter of the pixels) into a buffer that starts clear and holds their
// premultiplied colour and coverage, which laid over the view gives what drawing them there would
// (blending "over" is associative), softened by the bilinear upscale.
#include <algorithm>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/effects_renderer.h"
#include "platform/render/renderer.h"

namespace ql::detail {

namespace {
const char* const kSpriteVertex = R"(
layout(location = 0) in vec4 iCenter;
layout(location = 1) in vec4 iAxis;
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec4 iParams;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform vec3 uCamPos;
out vec2 vUv;
flat out vec4 vColor;  // one sprite's, not interpolated across it
flat out float vAdditive;
void main() {
  vec2 c = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
  vec3 center = iCenter.xyz;
  float hw = iCenter.w;
  int look = int(iAxis.w + 0.5);
  vec3 p;
  float len = length(iAxis.xyz);
  if (len > 1e-6) {
    // A streak: across its length it faces the camera; a ribbon's segments meet end to end,
    // other streaks get round caps of their width.
    vec3 along = iAxis.xyz / len;
    vec3 across = cross(along, normalize(uCamPos - center));
    float l = length(across);
    across = l > 1e-5 ? across / l : uCamRight;
    float reach = look == 5 ? len : len + hw;
    p = center + across * (c.x * hw) + along * (c.y * reach);
  } else {
    float s = sin(iParams.x), k = cos(iParams.x);
    vec3 r = uCamRight * k + uCamUp * s;
    vec3 u = uCamUp * k - uCamRight * s;
    p = center + (r * c.x + u * c.y) * hw;
  }
  gl_Position = uViewProj * vec4(p, 1.0);
  // The look's cell of the atlas (smoke has three, picked by the particle's seed), inset by half
  // a texel so neighbouring cells never bleed in.
  int cell = look == 3 ? (iParams.z < 0.34 ? 3 : (iParams.z < 0.67 ? 6 : 7)) : look;
  vUv = vec2((float(cell) + (0.5 + (c.x * 0.5 + 0.5) * (ATLAS_CELL - 1.0)) / ATLAS_CELL) / ATLAS_CELLS, c.y * 0.5 + 0.5);
  vColor = iColor;
  vAdditive = iParams.y;
}
)";

// Each look's cover is one fetch from the atlas made at start-up (makeAtlas).
const char* const kSpriteFragment = R"(
in vec2 vUv;
flat in vec4 vColor;
flat in float vAdditive;
uniform sampler2D uAtlas;
uniform vec2 uLinear;  // 1: the target holds linear light; the glow of additive sprites there
out vec4 fragColor;
void main() {
  float a = texture(uAtlas, vUv).r * vColor.a;
  if (a < 0.004) discard;  // a sprite's clear corners cost no blending
  vec3 c = vColor.rgb;
  if (uLinear.x > 0.5) c = c * (c * (c * 0.305306011 + 0.682171111) + 0.012522878) * (vAdditive > 0.5 ? uLinear.y : 1.0);
  fragColor = vec4(c * a, a * (1.0 - vAdditive));
}
)";

// The half-resolution buffer laid over the view: a rectangle (NDC) and its texture coordinates.
const char* const kCompositeVertex = R"(
uniform vec4 uRect;
uniform vec4 uUv;
out vec2 vUv;
void main() {
  vec2 c = vec2((gl_VertexID & 1) != 0 ? 1.0 : 0.0, (gl_VertexID & 2) != 0 ? 1.0 : 0.0);
  vUv = mix(uUv.xy, uUv.zw, c);
  gl_Position = vec4(mix(uRect.xy, uRect.zw, c), 0.0, 1.0);
}
)";

const char* const kCompositeFragment = R"(
in vec2 vUv;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv); }
)";

const char* const kDecalVertex = R"(
layout(location = 0) in mat4 iModel;
layout(location = 4) in vec4 iColor;
uniform mat4 uViewProj;
out vec2 vUv;
flat out vec4 vColor;
void main() {
  vec2 c = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
  vUv = c * 0.5 + 0.5;
  vColor = iColor;
  gl_Position = uViewProj * (iModel * vec4(c * 0.5, 0.0, 1.0));
}
)";

const char* const kDecalFragment = R"(
in vec2 vUv;
flat in vec4 vColor;
uniform sampler2D uTex;
uniform float uLinear;
out vec4 fragColor;
void main() {
  vec4 t = texture(uTex, vUv) * vColor;
  if (uLinear > 0.5) t.rgb = t.rgb * (t.rgb * (t.rgb * 0.305306011 + 0.682171111) + 0.012522878);
  fragColor = vec4(t.rgb * t.a, t.a);
}
)";

// Decals sit this far off their surface, in front of it.
constexpr float kDecalLift = 0.004f;

// The sprite atlas: one row of square cells, a cover (0-1) per texel.
constexpr int kCell = 64, kCells = 8;

float smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}
float hash(float x, float y) {
  const float h = std::sin(x * 127.1f + y * 311.7f) * 43758.5453f;
  return h - std::floor(h);
}
float valueNoise(float x, float y) {
  const float ix = std::floor(x), iy = std::floor(y);
  float fx = x - ix, fy = y - iy;
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  const float a = hash(ix, iy), b = hash(ix + 1, iy), c = hash(ix, iy + 1), d = hash(ix + 1, iy + 1);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// The cover of look `cell` at q (-1..1 across the sprite); cells 3, 6 and 7 are smoke puffs.
float cover(int cell, float x, float y) {
  const float r2 = x * x + y * y, r = std::sqrt(r2);
  switch (cell) {
    case 0:  // soft
      return std::pow(std::max(1 - r2, 0.0f), 2.0f);
    case 1: {  // spark: a hot streak
      const float a = std::max(1 - x * x, 0.0f) * std::max(1 - std::fabs(y), 0.0f);
      return std::min(1.0f, a * a * 1.5f);
    }
    case 2: {  // flash: a core, four long rays and eight short petals
      const float ang = std::atan2(y, x);
      const float core = std::exp(-r2 * 6);
      const float rays = std::pow(std::fabs(std::cos(ang * 2)), 24.0f) * std::max(0.0f, 1 - r * 1.05f);
      const float petals = std::pow(std::fabs(std::cos(ang * 4 + 0.4f)), 6.0f) * std::max(0.0f, 1 - r * 1.6f);
      return std::min(1.0f, core * 1.4f + rays * 0.9f + petals * 0.35f) * smoothstep(1.0f, 0.9f, r);
    }
    case 4:  // droplet
      return smoothstep(1.0f, 0.75f, r);
    case 5:  // ribbon: soft across only
      return std::max(1 - x * x, 0.0f);
    default: {  // smoke: a lumpy puff, a different one per cell
      const float seed = static_cast<float>(cell) * 7.31f;
      const float n = valueNoise(x * 2.2f + seed, y * 2.2f + seed * 1.7f) * 0.6f +
                      valueNoise(x * 4.7f + seed * 3.1f, y * 4.7f - seed) * 0.4f;
      return smoothstep(1.0f, 0.25f, r + (n - 0.5f) * 0.7f) * (0.75f + 0.25f * n);
    }
  }
}

bool layerVisible(const Behaviour& b, const Camera& camera) {
  const int layer = b.gameObject().layer;
  return layer < 0 || layer >= 32 || (camera.cullingMask & (1u << layer));
}
}  // namespace

bool EffectsRenderer::init(std::string* error) {
  const std::string atlas =
      "#define ATLAS_CELL " + std::to_string(kCell) + ".0\n#define ATLAS_CELLS " + std::to_string(kCells) + ".0\n";
  spriteProgram_ = linkProgram(kSpriteVertex, kSpriteFragment, atlas, error);
  decalProgram_ = linkProgram(kDecalVertex, kDecalFragment, "", error);
  compositeProgram_ = linkProgram(kCompositeVertex, kCompositeFragment, "", error);
  if (!spriteProgram_ || !decalProgram_ || !compositeProgram_) return false;
  uCompositeRect_ = glGetUniformLocation(compositeProgram_, "uRect");
  uCompositeUv_ = glGetUniformLocation(compositeProgram_, "uUv");
  glUseProgram(compositeProgram_);
  glUniform1i(glGetUniformLocation(compositeProgram_, "uTex"), 0);
  glGenVertexArrays(1, &emptyVao_);
  uSpriteViewProj_ = glGetUniformLocation(spriteProgram_, "uViewProj");
  uSpriteLinear_ = glGetUniformLocation(spriteProgram_, "uLinear");
  uDecalLinear_ = glGetUniformLocation(decalProgram_, "uLinear");
  uCamRight_ = glGetUniformLocation(spriteProgram_, "uCamRight");
  uCamUp_ = glGetUniformLocation(spriteProgram_, "uCamUp");
  uCamPos_ = glGetUniformLocation(spriteProgram_, "uCamPos");
  uDecalViewProj_ = glGetUniformLocation(decalProgram_, "uViewProj");
  glUseProgram(decalProgram_);
  glUniform1i(glGetUniformLocation(decalProgram_, "uTex"), 0);
  glUseProgram(spriteProgram_);
  glUniform1i(glGetUniformLocation(spriteProgram_, "uAtlas"), 0);
  glUseProgram(0);

  // The looks are drawn once into the atlas, so a sprite's pixel costs one texture fetch.
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(kCell * kCells * kCell));
  for (int cell = 0; cell < kCells; ++cell)
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x) {
        const float qx = (static_cast<float>(x) + 0.5f) / kCell * 2 - 1,
                    qy = (static_cast<float>(y) + 0.5f) / kCell * 2 - 1;
        texels[static_cast<std::size_t>(y * kCell * kCells + cell * kCell + x)] =
            static_cast<std::uint8_t>(std::clamp(cover(cell, qx, qy), 0.0f, 1.0f) * 255.0f + 0.5f);
      }
  glGenTextures(1, &atlas_);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kCell * kCells, kCell, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);

  glGenVertexArrays(1, &spriteVao_);
  glGenBuffers(1, &spriteVbo_);
  glBindVertexArray(spriteVao_);
  glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
  for (GLuint loc = 0; loc < 4; ++loc) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(SpriteInstance), reinterpret_cast<void*>(loc * 16));
    glVertexAttribDivisor(loc, 1);
  }
  glGenVertexArrays(1, &decalVao_);
  glGenBuffers(1, &decalVbo_);
  glBindVertexArray(decalVao_);
  glBindBuffer(GL_ARRAY_BUFFER, decalVbo_);
  for (GLuint loc = 0; loc < 5; ++loc) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(DecalInstance), reinterpret_cast<void*>(loc * 16));
    glVertexAttribDivisor(loc, 1);
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return true;
}

void EffectsRenderer::shutdown() {
  if (spriteProgram_) glDeleteProgram(spriteProgram_);
  if (decalProgram_) glDeleteProgram(decalProgram_);
  if (compositeProgram_) glDeleteProgram(compositeProgram_);
  if (halfFbo_) glDeleteFramebuffers(1, &halfFbo_);
  if (halfColor_) glDeleteTextures(1, &halfColor_);
  if (halfDepth_) glDeleteRenderbuffers(1, &halfDepth_);
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
  compositeProgram_ = halfFbo_ = halfColor_ = halfDepth_ = emptyVao_ = 0;
  halfWidth_ = halfHeight_ = 0;
  halfBroken_ = halfChecked_ = false;
  if (atlas_) glDeleteTextures(1, &atlas_);
  atlas_ = 0;
  const GLuint vaos[2] = {spriteVao_, decalVao_}, vbos[2] = {spriteVbo_, decalVbo_};
  glDeleteVertexArrays(2, vaos);
  glDeleteBuffers(2, vbos);
  spriteProgram_ = decalProgram_ = spriteVao_ = decalVao_ = spriteVbo_ = decalVbo_ = 0;
  spriteCapacity_ = decalCapacity_ = 0;
}

void EffectsRenderer::reserveBuffer(GLuint buffer, std::size_t& capacity, std::size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (bytes > capacity) capacity = std::max<std::size_t>(bytes * 2, 4096);
  // New storage every frame (the driver recycles it): writing into the storage the last frame's
  // draw may still be reading would make the CPU wait for that draw.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
}

bool EffectsRenderer::ensureHalfBuffer(int fbWidth, int fbHeight) {
  if (halfBroken_) return false;
  const int w = std::max(1, (fbWidth + 1) / 2), h = std::max(1, (fbHeight + 1) / 2);
  // Display colour stays within 0..1: eight bits a channel, which a software rasterizer blends
  // several times faster than half floats.
  const bool wide = wideHalfBuffer;
  if (halfFbo_ && w == halfWidth_ && h == halfHeight_ && wide == halfWide_) return true;
  if (!halfFbo_) {
    glGenFramebuffers(1, &halfFbo_);
    glGenTextures(1, &halfColor_);
    glGenRenderbuffers(1, &halfDepth_);
  }
  glBindTexture(GL_TEXTURE_2D, halfColor_);
  // Floating point for linear light, where the glow of fire and flashes goes past 1.
  if (wide)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The window's depth buffer is 24 bits with 8 of stencil: a depth copy needs the same format.
  glBindRenderbuffer(GL_RENDERBUFFER, halfDepth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, halfFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, halfColor_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, halfDepth_);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
  halfWidth_ = w;
  halfHeight_ = h;
  halfWide_ = wide;
  halfChecked_ = false;
  if (!complete) halfBroken_ = true;
  return complete;
}

void EffectsRenderer::draw(const Camera& camera, const glm::mat4& viewProj, const View& view, FrameStats& stats) {
  if (!spriteProgram_) return;
  if (Decal::all().empty() && ParticleSystem::all().empty() && TrailRenderer::all().empty()) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  drawDecals(camera, viewProj, stats);
  drawSprites(camera, viewProj, view, stats);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glDisable(GL_BLEND);
}

void EffectsRenderer::drawDecals(const Camera& camera, const glm::mat4& viewProj, FrameStats& stats) {
  decals_.clear();
  for (const Decal* d : Decal::all())
    if (!d->destroyed() && d->isActiveAndEnabled() && layerVisible(*d, camera)) decals_.push_back(d);
  if (decals_.empty()) return;
  auto textureOf = [](const Decal* d) { return d->texture ? d->texture.get() : Decal::bulletHoleTexture().get(); };
  std::sort(decals_.begin(), decals_.end(),
            [&](const Decal* a, const Decal* b) { return textureOf(a) < textureOf(b); });
  // Lit like the surface under them (ambient and the sun on the face, no shadow), so a hole's
  // lighter rim does not glow on a wall in the shade.
  const RenderSettings& rs = renderSettings();
  glm::vec3 toLight(0.0f), lightColor(0.0f);
  if (const Light* light = Light::main()) {
    toLight = -glm::normalize(light->transform().forward());
    lightColor = glm::vec3(light->color.r, light->color.g, light->color.b) * light->intensity;
  }
  const glm::vec3 ambient(rs.ambientLight.r, rs.ambientLight.g, rs.ambientLight.b);
  decalUpload_.clear();
  for (const Decal* d : decals_) {
    const glm::vec3 face = -d->transform().forward();
    const glm::vec3 lit = glm::min(ambient + lightColor * std::max(0.0f, glm::dot(face, toLight)), glm::vec3(1.0f));
    DecalInstance inst;
    const glm::mat4 m = glm::scale(glm::translate(d->transform().localToWorldMatrix(), glm::vec3(0, 0, -kDecalLift)),
                                   glm::vec3(d->size, d->size, 1.0f));
    std::memcpy(inst.model, glm::value_ptr(m), sizeof inst.model);
    inst.color[0] = d->color.r * lit.x;
    inst.color[1] = d->color.g * lit.y;
    inst.color[2] = d->color.b * lit.z;
    inst.color[3] = d->color.a;
    decalUpload_.push_back(inst);
  }
  reserveBuffer(decalVbo_, decalCapacity_, decalUpload_.size() * sizeof(DecalInstance));
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(decalUpload_.size() * sizeof(DecalInstance)),
                  decalUpload_.data());
  glUseProgram(decalProgram_);
  glUniform1f(uDecalLinear_, linearOutput ? 1.0f : 0.0f);
  glUniformMatrix4fv(uDecalViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  glBindVertexArray(decalVao_);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -2.0f);
  // One draw per texture (in practice one: the bullet hole).
  for (std::size_t first = 0; first < decals_.size();) {
    std::size_t end = first + 1;
    while (end < decals_.size() && textureOf(decals_[end]) == textureOf(decals_[first])) ++end;
    glBindTexture(GL_TEXTURE_2D, ensureTexture(*textureOf(decals_[first])));
    for (GLuint loc = 0; loc < 5; ++loc)
      glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(DecalInstance),
                            reinterpret_cast<void*>(first * sizeof(DecalInstance) + loc * 16));
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(end - first));
    ++stats.drawCalls;
    stats.instances += static_cast<int>(end - first);
    stats.triangles += static_cast<int>((end - first) * 2);
    first = end;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void EffectsRenderer::drawSpriteRange(std::size_t first, std::size_t count, FrameStats& stats) {
  if (count == 0) return;
  glBindVertexArray(spriteVao_);
  glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
  for (GLuint loc = 0; loc < 4; ++loc)
    glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(SpriteInstance),
                          reinterpret_cast<void*>(first * sizeof(SpriteInstance) + loc * 16));
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(count));
  ++stats.drawCalls;
  stats.instances += static_cast<int>(count);
  stats.triangles += static_cast<int>(count * 2);
}

void EffectsRenderer::drawSprites(const Camera& camera, const glm::mat4& viewProj, const View& view,
                                  FrameStats& stats) {
  sprites_.clear();
  for (const ParticleSystem* p : ParticleSystem::all())
    if (!p->destroyed() && p->isActiveAndEnabled() && layerVisible(*p, camera)) p->appendSprites(sprites_);
  for (const TrailRenderer* t : TrailRenderer::all()) {
    if (t->destroyed() || !t->isActiveAndEnabled() || !layerVisible(*t, camera)) continue;
    for (std::size_t i = 0; i + 1 < t->points().size(); ++i) sprites_.push_back(t->segment(i));
  }
  if (sprites_.empty()) return;
  const glm::vec3 camPos = camera.transform().position();
  const glm::vec3 forward = camera.transform().forward();
  order_.clear();
  for (std::uint32_t i = 0; i < sprites_.size(); ++i) {
    const float depth = glm::dot(sprites_[i].position - camPos, forward);
    if (depth + sprites_[i].size + glm::length(sprites_[i].axis) < camera.nearClipPlane) continue;  // behind
    order_.emplace_back(depth, i);
  }
  std::sort(order_.begin(), order_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // Large soft sprites first (they go to the half-resolution buffer), each part in depth order,
  // and the screen rectangle they cover (GL pixels).
  const float pixelsPerUnit =
      camera.orthographic ? static_cast<float>(view.height) * 0.5f / std::max(camera.orthographicSize, 1e-6f)
                          : static_cast<float>(view.height) * 0.5f / std::tan(glm::radians(camera.fieldOfView) * 0.5f);
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  std::size_t coarse = 0;
  coarseFlags_.assign(order_.size(), 0);
  if (halfResolution && !halfBroken_ && view.width > 1 && view.height > 1) {
    const auto isCoarse = [&](const std::pair<float, std::uint32_t>& o) {
      const ParticleSprite& s = sprites_[o.second];
      if (glm::length(s.axis) > 1e-6f) return false;  // streaks stay sharp
      const float depth = camera.orthographic ? 1.0f : o.first;
      return depth > camera.nearClipPlane && s.size * 0.5f * pixelsPerUnit / depth >= kHalfResolutionPixels;
    };
    for (std::size_t i = 0; i < order_.size(); ++i) {
      if (!isCoarse(order_[i])) continue;
      coarseFlags_[i] = 1;
      ++coarse;
      const ParticleSprite& s = sprites_[order_[i].second];
      const glm::vec4 clip = viewProj * glm::vec4(s.position, 1.0f);
      const float depth = camera.orthographic ? 1.0f : clip.w;  // beyond the near plane (isCoarse)
      // A rotated square reaches sqrt(2) half widths; two pixels more for the filter.
      const float r = s.size * 0.5f * 1.4143f * pixelsPerUnit / depth + 2.0f;
      const float cx = static_cast<float>(view.x) + (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(view.width);
      const float cy = static_cast<float>(view.y) + (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(view.height);
      x0 = std::min(x0, cx - r);
      y0 = std::min(y0, cy - r);
      x1 = std::max(x1, cx + r);
      y1 = std::max(y1, cy + r);
    }
  }
  spriteUpload_.clear();
  for (std::size_t i = 0, n = order_.size(); i < 2 * n; ++i) {
    // The large ones first, then the others, each in depth order.
    if (coarseFlags_[i % n] != (i < n ? 1 : 0)) continue;
    const ParticleSprite& s = sprites_[order_[i % n].second];
    SpriteInstance inst;
    inst.center[0] = s.position.x;
    inst.center[1] = s.position.y;
    inst.center[2] = s.position.z;
    inst.center[3] = s.size * 0.5f;
    inst.axis[0] = s.axis.x;
    inst.axis[1] = s.axis.y;
    inst.axis[2] = s.axis.z;
    inst.axis[3] = static_cast<float>(s.look);
    inst.color[0] = s.color.r;
    inst.color[1] = s.color.g;
    inst.color[2] = s.color.b;
    inst.color[3] = s.color.a;
    inst.params[0] = glm::radians(s.rotation);
    inst.params[1] = s.additive ? 1.0f : 0.0f;
    inst.params[2] = s.seed;
    inst.params[3] = 0;
    spriteUpload_.push_back(inst);
  }
  if (spriteUpload_.empty()) return;
  reserveBuffer(spriteVbo_, spriteCapacity_, spriteUpload_.size() * sizeof(SpriteInstance));
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(spriteUpload_.size() * sizeof(SpriteInstance)),
                  spriteUpload_.data());
  glUseProgram(spriteProgram_);
  glUniform2f(uSpriteLinear_, linearOutput ? 1.0f : 0.0f, kAdditiveGlow);
  glUniformMatrix4fv(uSpriteViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  const glm::vec3 right = camera.transform().right(), up = camera.transform().up();
  glUniform3fv(uCamRight_, 1, glm::value_ptr(right));
  glUniform3fv(uCamUp_, 1, glm::value_ptr(up));
  glUniform3fv(uCamPos_, 1, glm::value_ptr(camPos));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  // The rectangle in whole pixel pairs, inside the view (clamped before it becomes whole pixels:
  // a sprite far off screen, or none, leaves it out of any int's range).
  const auto pairAt = [](float v, float lo, float hi, bool up) {
    const float c = std::clamp(v, lo, hi) / 2;
    return static_cast<int>(up ? std::ceil(c) : std::floor(c)) * 2;
  };
  const float viewLeft = static_cast<float>(view.x), viewBottom = static_cast<float>(view.y);
  const float viewRight = viewLeft + static_cast<float>(view.width);
  const float viewTop = viewBottom + static_cast<float>(view.height);
  const int rx0 = std::max(view.x, pairAt(x0, viewLeft, viewRight, false));
  const int ry0 = std::max(view.y, pairAt(y0, viewBottom, viewTop, false));
  const int rx1 = std::min(view.x + view.width, pairAt(x1, viewLeft, viewRight, true));
  const int ry1 = std::min(view.y + view.height, pairAt(y1, viewBottom, viewTop, true));
  if (coarse == 0 || rx1 <= rx0 || ry1 <= ry0 || !ensureHalfBuffer(view.fbWidth, view.fbHeight)) {
    drawSpriteRange(0, spriteUpload_.size(), stats);
    return;
  }
  // The scene's depth halved (nearest) under the rectangle, the colour there cleared. The first
  // copy into a new buffer is checked: formats that differ after all, or a multisampled window,
  // refuse it, and then every sprite is drawn at full resolution from now on.
  if (!halfChecked_)
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}
  glBindFramebuffer(GL_READ_FRAMEBUFFER, targetFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, halfFbo_);
  glBlitFramebuffer(rx0, ry0, rx1, ry1, rx0 / 2, ry0 / 2, rx1 / 2, ry1 / 2, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  const bool refused = !halfChecked_ && glGetError() != GL_NO_ERROR;
  halfChecked_ = true;
  if (refused) {
    halfBroken_ = true;
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    drawSpriteRange(0, spriteUpload_.size(), stats);
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, halfFbo_);
  glViewport(view.x / 2, view.y / 2, view.width / 2, view.height / 2);
  glEnable(GL_SCISSOR_TEST);
  glScissor(rx0 / 2, ry0 / 2, (rx1 - rx0) / 2, (ry1 - ry0) / 2);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  drawSpriteRange(0, coarse, stats);
  // Laid over the view: premultiplied, so the same blending.
  glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
  glViewport(view.x, view.y, view.width, view.height);
  glScissor(rx0, ry0, rx1 - rx0, ry1 - ry0);
  glDisable(GL_DEPTH_TEST);
  glUseProgram(compositeProgram_);
  const auto ndcX = [&](int px) { return (static_cast<float>(px - view.x) / static_cast<float>(view.width)) * 2 - 1; };
  const auto ndcY = [&](int py) { return (static_cast<float>(py - view.y) / static_cast<float>(view.height)) * 2 - 1; };
  glUniform4f(uCompositeRect_, ndcX(rx0), ndcY(ry0), ndcX(rx1), ndcY(ry1));
  glUniform4f(uCompositeUv_, static_cast<float>(rx0 / 2) / static_cast<float>(halfWidth_),
              static_cast<float>(ry0 / 2) / static_cast<float>(halfHeight_),
              static_cast<float>(rx1 / 2) / static_cast<float>(halfWidth_),
              static_cast<float>(ry1 / 2) / static_cast<float>(halfHeight_));
  glBindTexture(GL_TEXTURE_2D, halfColor_);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  ++stats.drawCalls;
  stats.triangles += 2;
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  // Small sprites and streaks at full resolution, over the large ones.
  glUseProgram(spriteProgram_);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  drawSpriteRange(coarse, spriteUpload_.size() - coarse, stats);
}

}  // namespace ql::detail
