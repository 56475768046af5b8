// Drawing of effects: decals as textured quads pulled slightly off their surface, particles and
// trail segments as camera-facing (or velocity-stretched) quads whose looks are drawn by the
// shader. All sprites go in one premultiplied-alpha draw sorted back to front: an additive
// sprite is one whose alpha is zero, so glows and smoke mix in the same draw.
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
out vec4 vColor;
out float vSeed;
out float vAdditive;
flat out int vLook;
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
  vUv = c;
  vColor = iColor;
  vSeed = iParams.z;
  vAdditive = iParams.y;
  vLook = look;
}
)";

const char* const kSpriteFragment = R"(
in vec2 vUv;
in vec4 vColor;
in float vSeed;
in float vAdditive;
flat in int vLook;
out vec4 fragColor;
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1, 0)), f.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), f.x), f.y);
}
void main() {
  vec2 q = vUv;
  float r2 = dot(q, q);
  float r = sqrt(r2);
  float a;
  if (vLook == 0) {         // soft
    a = pow(max(1.0 - r2, 0.0), 2.0);
  } else if (vLook == 1) {  // spark: a hot streak
    a = max(1.0 - q.x * q.x, 0.0) * max(1.0 - abs(q.y), 0.0);
    a = min(1.0, a * a * 1.5);
  } else if (vLook == 2) {  // flash: a core and four rays of uneven length
    float core = exp(-r2 * 6.0);
    float ang = atan(q.y, q.x);
    float rays = pow(abs(cos(ang * 2.0)), 24.0) * max(0.0, 1.0 - r * (1.1 - 0.3 * hash(vec2(floor(ang * 0.6366 + 0.5), vSeed))));
    float petals = pow(abs(cos(ang * 4.0 + vSeed * 3.0)), 6.0) * max(0.0, 1.0 - r * 1.6);
    a = min(1.0, core * 1.4 + rays * 0.9 + petals * 0.35);
  } else if (vLook == 3) {  // smoke: a lumpy puff
    float n = noise(q * 2.2 + vSeed * 17.0) * 0.6 + noise(q * 4.7 + vSeed * 31.0) * 0.4;
    a = smoothstep(1.0, 0.25, r + (n - 0.5) * 0.7) * (0.75 + 0.25 * n);
  } else if (vLook == 4) {  // droplet
    a = smoothstep(1.0, 0.75, r);
  } else {                  // ribbon: soft across only
    a = max(1.0 - q.x * q.x, 0.0);
  }
  a *= vColor.a;
  fragColor = vec4(vColor.rgb * a, a * (1.0 - vAdditive));
}
)";

const char* const kDecalVertex = R"(
layout(location = 0) in mat4 iModel;
layout(location = 4) in vec4 iColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vec2 c = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
  vUv = c * 0.5 + 0.5;
  vColor = iColor;
  gl_Position = uViewProj * (iModel * vec4(c * 0.5, 0.0, 1.0));
}
)";

const char* const kDecalFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  vec4 t = texture(uTex, vUv) * vColor;
  fragColor = vec4(t.rgb * t.a, t.a);
}
)";

// Decals sit this far off their surface, in front of it.
constexpr float kDecalLift = 0.004f;

bool layerVisible(const Behaviour& b, const Camera& camera) {
  const int layer = b.gameObject().layer;
  return layer < 0 || layer >= 32 || (camera.cullingMask & (1u << layer));
}
}  // namespace

bool EffectsRenderer::init(std::string* error) {
  spriteProgram_ = linkProgram(kSpriteVertex, kSpriteFragment, "", error);
  decalProgram_ = linkProgram(kDecalVertex, kDecalFragment, "", error);
  if (!spriteProgram_ || !decalProgram_) return false;
  uSpriteViewProj_ = glGetUniformLocation(spriteProgram_, "uViewProj");
  uCamRight_ = glGetUniformLocation(spriteProgram_, "uCamRight");
  uCamUp_ = glGetUniformLocation(spriteProgram_, "uCamUp");
  uCamPos_ = glGetUniformLocation(spriteProgram_, "uCamPos");
  uDecalViewProj_ = glGetUniformLocation(decalProgram_, "uViewProj");
  glUseProgram(decalProgram_);
  glUniform1i(glGetUniformLocation(decalProgram_, "uTex"), 0);
  glUseProgram(0);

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
  const GLuint vaos[2] = {spriteVao_, decalVao_}, vbos[2] = {spriteVbo_, decalVbo_};
  glDeleteVertexArrays(2, vaos);
  glDeleteBuffers(2, vbos);
  spriteProgram_ = decalProgram_ = spriteVao_ = decalVao_ = spriteVbo_ = decalVbo_ = 0;
  spriteCapacity_ = decalCapacity_ = 0;
}

void EffectsRenderer::reserveBuffer(GLuint buffer, std::size_t& capacity, std::size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (bytes <= capacity) return;
  capacity = std::max<std::size_t>(bytes * 2, 4096);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
}

void EffectsRenderer::draw(const Camera& camera, const glm::mat4& viewProj, FrameStats& stats) {
  if (!spriteProgram_) return;
  if (Decal::all().empty() && ParticleSystem::all().empty() && TrailRenderer::all().empty()) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  drawDecals(camera, viewProj, stats);
  drawSprites(camera, viewProj, stats);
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
  std::sort(decals_.begin(), decals_.end(), [&](const Decal* a, const Decal* b) { return textureOf(a) < textureOf(b); });
  decalUpload_.clear();
  for (const Decal* d : decals_) {
    DecalInstance inst;
    const glm::mat4 m = glm::scale(glm::translate(d->transform().localToWorldMatrix(), glm::vec3(0, 0, -kDecalLift)),
                                   glm::vec3(d->size, d->size, 1.0f));
    std::memcpy(inst.model, glm::value_ptr(m), sizeof inst.model);
    inst.color[0] = d->color.r;
    inst.color[1] = d->color.g;
    inst.color[2] = d->color.b;
    inst.color[3] = d->color.a;
    decalUpload_.push_back(inst);
  }
  reserveBuffer(decalVbo_, decalCapacity_, decalUpload_.size() * sizeof(DecalInstance));
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(decalUpload_.size() * sizeof(DecalInstance)),
                  decalUpload_.data());
  glUseProgram(decalProgram_);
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

void EffectsRenderer::drawSprites(const Camera& camera, const glm::mat4& viewProj, FrameStats& stats) {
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
  spriteUpload_.clear();
  for (const auto& [depth, index] : order_) {
    const ParticleSprite& s = sprites_[index];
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
  glUniformMatrix4fv(uSpriteViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  const glm::vec3 right = camera.transform().right(), up = camera.transform().up();
  glUniform3fv(uCamRight_, 1, glm::value_ptr(right));
  glUniform3fv(uCamUp_, 1, glm::value_ptr(up));
  glUniform3fv(uCamPos_, 1, glm::value_ptr(camPos));
  glBindVertexArray(spriteVao_);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(spriteUpload_.size()));
  ++stats.drawCalls;
  stats.instances += static_cast<int>(spriteUpload_.size());
  stats.triangles += static_cast<int>(spriteUpload_.size() * 2);
}

}  // namespace ql::detail
