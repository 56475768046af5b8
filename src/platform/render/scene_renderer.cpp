// The scene renderer: meshes and textures on the GPU, instanced batches by mesh and texture,
// a shadow map from the directional light, lambert lighting with ambient light, linear fog.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/gpu_garbage.h"
#include "platform/render/renderer.h"

namespace ql::detail {

namespace {
// The lit pass. Lighting and fog are worked out per vertex: the light is directional, so flat
// faces (boxes, the ground, level geometry) come out exact, and curved meshes are finely enough
// divided that the difference does not show. What is left per pixel is the shadow-map lookup
// (one bilinear compare of four texels) and the texture fetch of textured batches. The shader is
// built in variants (textured, double-sided, shadowed) so no pixel pays for what it does not use.
const char* const kVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iParams;  // receive shadows, unlit
layout(location = 9) in vec4 iEmission;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform vec3 uFogRange;      // start, end, on
uniform vec3 uCameraPos;
uniform vec2 uShadowParams;  // strength, depth bias
out vec4 vAdd;  // rgb: added to the pixel whatever its texture and shadow; a: alpha
out vec3 vLit;  // the direct light the shadow takes away (its strength applied)
#ifdef TEXTURED
out vec3 vMul;  // times the texture, besides the direct light
out vec2 vUv;
#endif
#ifdef DOUBLE_SIDED
out vec4 vNdl;  // the front face's unshadowed and shadowed share of vLit, then the back face's
#endif
#ifdef SHADOWS
out vec3 vShadowPos;
#endif
void main() {
#ifdef SKINNED
  mat4 model = skinMatrix(iParams.w);
#else
  mat4 model = iModel;
#endif
  vec4 w = model * vec4(aPos, 1.0);
  gl_Position = uViewProj * w;
  float fog = 1.0;
  if (uFogRange.z > 0.5)
    fog = clamp((uFogRange.y - distance(w.xyz, uCameraPos)) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
  vec3 base = iColor.rgb * fog;
  vec3 add = iEmission.rgb * fog + uFogColor * (1.0 - fog);
  vec3 mul = base;
  vec3 direct = vec3(0.0);
  float ndl = 0.0, ndlBack = 0.0;
  float strength = iParams.x > 0.5 ? uShadowParams.x : 0.0;
  if (iParams.y < 0.5) {
    vec3 n = normalize(mat3(model) * aNormal);
    float d = dot(n, -uLightDir);
    ndl = max(d, 0.0);
    ndlBack = max(-d, 0.0);
    mul = base * uAmbient;
    direct = base * uLightColor;
  }
#ifdef DOUBLE_SIDED
  vLit = direct;
  vNdl = vec4(ndl * (1.0 - strength), ndl * strength, ndlBack * (1.0 - strength), ndlBack * strength);
  ndl = max(ndl, ndlBack);
#else
  mul += direct * (ndl * (1.0 - strength));
  vLit = direct * (ndl * strength);
#endif
#ifdef TEXTURED
  vAdd = vec4(add, iColor.a);
  vMul = mul;
  vUv = aUv;
#else
  vAdd = vec4(add + mul, iColor.a);
#endif
#ifdef SHADOWS
  vec4 l = uLightViewProj * w;
  vShadowPos = l.xyz / l.w * 0.5 + 0.5;
  vShadowPos.z -= uShadowParams.y * (1.0 + 2.0 * (1.0 - ndl));
#endif
}
)";

const char* const kFragmentShader = R"(
in vec4 vAdd;
in vec3 vLit;
#ifdef TEXTURED
in vec3 vMul;
in vec2 vUv;
uniform sampler2D uTex;
#endif
#ifdef DOUBLE_SIDED
in vec4 vNdl;
#endif
#ifdef SHADOWS
in vec3 vShadowPos;
uniform sampler2DShadow uShadow;  // outside the map its border reads as lit
#endif
out vec4 fragColor;
void main() {
  float shadow = 1.0;
#ifdef SHADOWS
  shadow = texture(uShadow, vShadowPos);
#endif
#ifdef DOUBLE_SIDED
  vec2 k = gl_FrontFacing ? vNdl.xy : vNdl.zw;
  vec3 light = vLit * (k.x + k.y * shadow);
#else
  vec3 light = vLit * shadow;
#endif
#ifdef TEXTURED
  vec4 t = texture(uTex, vUv);
  fragColor = vec4(vAdd.rgb + t.rgb * (vMul + light), vAdd.a * t.a);
#else
  fragColor = vec4(vAdd.rgb + light, vAdd.a);
#endif
}
)";

const char* const kDepthVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 iModel;
layout(location = 8) in vec4 iParams;
uniform mat4 uViewProj;
void main() {
#ifdef SKINNED
  gl_Position = uViewProj * (skinMatrix(iParams.w) * vec4(aPos, 1.0));
#else
  gl_Position = uViewProj * (iModel * vec4(aPos, 1.0));
#endif
}
)";

const char* const kDepthFragmentShader = R"(
void main() {}
)";

// Compiles a shader from its source behind the GLSL version line and `defines`.
// The lit pass hands its work over in parts of about this many triangles: a software rasterizer
// (Mesa's llvmpipe) starts drawing the pixels of one part while the next is being set up.
constexpr std::size_t kFlushTriangles = 16384;
// Largest error of a level of detail: in pixels for the camera passes, texels for the shadow map.
constexpr float kLodPixels = 1.0f;
constexpr float kShadowLodTexels = 2.0f;

GLuint compile(GLenum type, const char* src, const std::string& defines, std::string* error) {
  GLuint s = glCreateShader(type);
  const std::string head = "#version 330 core\n" + defines;
  const char* parts[2] = {head.c_str(), src};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string("shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint link(const char* vs, const char* fs, const std::string& defines, std::string* error) {
  GLuint v = compile(GL_VERTEX_SHADER, vs, defines, error);
  if (!v) return 0;
  GLuint f = compile(GL_FRAGMENT_SHADER, fs, defines, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    if (error) *error = std::string("program: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Frustum planes (a, b, c, d with inward normals) of a view-projection matrix.
struct Frustum {
  glm::vec4 planes[6];
  explicit Frustum(const glm::mat4& m) {
    const glm::mat4 t = glm::transpose(m);
    planes[0] = t[3] + t[0];
    planes[1] = t[3] - t[0];
    planes[2] = t[3] + t[1];
    planes[3] = t[3] - t[1];
    planes[4] = t[3] + t[2];
    planes[5] = t[3] - t[2];
    for (glm::vec4& p : planes) p /= glm::length(glm::vec3(p));
  }
  bool sphereVisible(const glm::vec3& c, float r) const {
    for (const glm::vec4& p : planes)
      if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
    return true;
  }
};

glm::vec3 toVec3(const Color& c) { return {c.r, c.g, c.b}; }
}  // namespace

const char* litVertexShader() { return kVertexShader; }
const char* litFragmentShader() { return kFragmentShader; }
const char* depthVertexShader() { return kDepthVertexShader; }
const char* depthFragmentShader() { return kDepthFragmentShader; }
GLuint linkProgram(const char* vs, const char* fs, const std::string& defines, std::string* error) {
  return link(vs, fs, defines, error);
}

bool linkLitProgram(LitProgram& p, const char* vs, const char* fs, const std::string& defines, std::string* error) {
  p.id = link(vs, fs, defines, error);
  if (!p.id) return false;
  p.viewProj = glGetUniformLocation(p.id, "uViewProj");
  p.lightViewProj = glGetUniformLocation(p.id, "uLightViewProj");
  p.lightDir = glGetUniformLocation(p.id, "uLightDir");
  p.lightColor = glGetUniformLocation(p.id, "uLightColor");
  p.ambient = glGetUniformLocation(p.id, "uAmbient");
  p.fogColor = glGetUniformLocation(p.id, "uFogColor");
  p.fogRange = glGetUniformLocation(p.id, "uFogRange");
  p.cameraPos = glGetUniformLocation(p.id, "uCameraPos");
  p.shadowParams = glGetUniformLocation(p.id, "uShadowParams");
  glUseProgram(p.id);
  glUniform1i(glGetUniformLocation(p.id, "uTex"), 0);
  glUniform1i(glGetUniformLocation(p.id, "uShadow"), 1);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Textures and garbage

GLuint ensureTexture(Texture& t) {
  if (t.gpuContext != contextGeneration()) {
    t.gpuId = 0;  // made in a context that is gone
    t.gpuContext = contextGeneration();
  }
  if (t.gpuId && t.gpuVersion == t.version()) return t.gpuId;
  if (!t.gpuId) {
    glGenTextures(1, &t.gpuId);
    glBindTexture(GL_TEXTURE_2D, t.gpuId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  } else {
    glBindTexture(GL_TEXTURE_2D, t.gpuId);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (t.renderTarget) {
    // Storage for a camera to draw into; the pixels in memory are not the picture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, std::max(1, t.width()), std::max(1, t.height()), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
  } else if (t.width() > 0 && t.height() > 0) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels().data());
  } else {
    const unsigned char white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  }
  t.gpuVersion = t.version();
  return t.gpuId;
}

void freeGpuGarbage() {
  GpuGarbage g = takeGpuGarbage();
  if (!g.vaos.empty()) glDeleteVertexArrays(static_cast<GLsizei>(g.vaos.size()), g.vaos.data());
  if (!g.buffers.empty()) glDeleteBuffers(static_cast<GLsizei>(g.buffers.size()), g.buffers.data());
  if (!g.textures.empty()) glDeleteTextures(static_cast<GLsizei>(g.textures.size()), g.textures.data());
}

// ---------------------------------------------------------------------------------------------
// Set-up

bool SceneRenderer::init(std::string* error) {
  for (int v = 0; v < kVariants; ++v) {
    std::string defines;
    if (v & kTextured) defines += "#define TEXTURED\n";
    if (v & kDoubleSided) defines += "#define DOUBLE_SIDED\n";
    if (v & kShadowed) defines += "#define SHADOWS\n";
    if (!linkLitProgram(lit_[v], kVertexShader, kFragmentShader, defines, error)) return false;
  }
  glUseProgram(0);
  depthProgram_ = link(kDepthVertexShader, kDepthFragmentShader, "", error);
  if (!depthProgram_) return false;
  uDepthViewProj_ = glGetUniformLocation(depthProgram_, "uViewProj");
  if (!skinned_.init(error)) return false;
  if (!effects_.init(error)) return false;
  if (!debugLines_.init(error)) return false;

  glGenBuffers(2, instanceVbo_);

  glGenTextures(1, &shadowTex_);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowMapSize, shadowMapSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Beyond the map's edge the border's depth 1 leaves everything lit.
  const float border[4] = {1, 1, 1, 1};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    if (error) *error = "shadow framebuffer incomplete";
    return false;
  }
  return true;
}

void SceneRenderer::releaseTarget(Target& t) {
  if (t.context == contextGeneration()) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  }
  t = Target{};
}

void SceneRenderer::bindTarget(const TexturePtr& texture) {
  // Targets whose texture is gone (or whose storage was made again) are let go first.
  for (std::size_t i = 0; i < targets_.size();) {
    Target& t = targets_[i];
    const TexturePtr live = t.texture.lock();
    if (!live || live->gpuId != t.colour || t.context != contextGeneration()) {
      releaseTarget(t);
      targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  texture->renderTarget = true;
  const GLuint colour = ensureTexture(*texture);
  const int w = std::max(1, texture->width()), h = std::max(1, texture->height());
  for (Target& t : targets_) {
    if (t.texture.lock() == texture && t.width == w && t.height == h) {
      glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
      return;
    }
  }
  Target t;
  t.texture = texture;
  t.colour = colour;
  t.width = w;
  t.height = h;
  t.context = contextGeneration();
  glGenFramebuffers(1, &t.fbo);
  glGenRenderbuffers(1, &t.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  targets_.push_back(t);
}

void SceneRenderer::shutdown() {
  for (Target& t : targets_) releaseTarget(t);
  targets_.clear();
  effects_.shutdown();
  debugLines_.shutdown();
  for (LitProgram& p : lit_) {
    if (p.id) glDeleteProgram(p.id);
    p = LitProgram{};
  }
  if (depthProgram_) glDeleteProgram(depthProgram_);
  glDeleteBuffers(2, instanceVbo_);  // zero names are ignored
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (shadowTex_) glDeleteTextures(1, &shadowTex_);
  depthProgram_ = shadowFbo_ = shadowTex_ = 0;
  instanceVbo_[0] = instanceVbo_[1] = 0;
  instanceCapacity_[0] = instanceCapacity_[1] = 0;
  skinned_.shutdown();
}

void SceneRenderer::ensureMesh(Mesh& m) {
  if (m.gpuContext != contextGeneration()) {
    m.gpuVao = m.gpuVbo = m.gpuEbo = 0;
    m.gpuContext = contextGeneration();
  }
  if (m.gpuVao && m.gpuVersion == m.version) return;
  if (!m.gpuVao) {
    glGenVertexArrays(1, &m.gpuVao);
    glGenBuffers(1, &m.gpuVbo);
    glGenBuffers(1, &m.gpuEbo);
  }
  glBindVertexArray(m.gpuVao);
  glBindBuffer(GL_ARRAY_BUFFER, m.gpuVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(Vertex)), m.vertices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.gpuEbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint32_t)),
               m.indices.data(), GL_STATIC_DRAW);
  for (GLuint loc = 3; loc <= 9; ++loc) {
    glEnableVertexAttribArray(loc);
    glVertexAttribDivisor(loc, 1);
  }
  glBindVertexArray(0);
  m.gpuVersion = m.version;
}

// ---------------------------------------------------------------------------------------------
// Batches

void SceneRenderer::collect(const glm::mat4& viewProj, std::uint32_t layerMask, bool castersOnly,
                            const glm::vec3* eye, const LodScale& lod) {
  constexpr float kFar = 3.4e38f;
  for (Batch& b : batches_) {
    b.instances.clear();
    b.farthestReach = kFar;
  }
  const Frustum frustum(viewProj);
  for (MeshRenderer* r : MeshRenderer::all()) {
    if (!r->mesh || r->mesh->indices.empty() || r->destroyed() || !r->isActiveAndEnabled()) continue;
    if (castersOnly && !r->castShadows) continue;
    const int layer = r->gameObject().layer;
    if (layer >= 0 && layer < 32 && !(layerMask & (1u << layer))) continue;
    const glm::mat4 model = r->transform().localToWorldMatrix();
    const Bounds lb = r->mesh->bounds();
    const glm::vec3 center = glm::vec3(model * glm::vec4(lb.center(), 1.0f));
    const float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                  glm::length(glm::vec3(model[2]))});
    const float radius = glm::length(lb.size()) * 0.5f * scale;
    if (!frustum.sphereVisible(center, radius)) continue;
    if (cameraFrame_) r->lastDrawnFrame = cameraFrame_;
    // The level of detail: batches are keyed by the level drawn, so each level is one draw.
    Mesh* mesh = r->mesh.get();
    if (!mesh->lods.empty() && mesh->lodVersion == mesh->version && lod.pixelsPerUnit > 0 &&
        levelsOfDetail) {
      float pixelsPerUnit = lod.pixelsPerUnit * scale;
      if (lod.perspective && eye) pixelsPerUnit /= std::max(glm::dot(center - *eye, lod.forward) - radius, 1e-3f);
      for (const MeshPtr& level : mesh->lods) {
        if (level->lodError * pixelsPerUnit > lod.maxError) break;
        mesh = level.get();
      }
    }
    Texture* tex = r->material.texture ? r->material.texture.get() : Texture::white().get();
    const Key key{mesh, tex};
    auto it = batchIndex_.find(key);
    if (it == batchIndex_.end()) {
      it = batchIndex_.emplace(key, batches_.size()).first;
      batches_.push_back(Batch{mesh, tex, r->mesh->doubleSided, {}, 0, kFar});
    }
    Batch& batch = batches_[it->second];
    Instance inst;
    std::memcpy(inst.model, glm::value_ptr(model), sizeof inst.model);
    const Color& c = r->material.color;
    inst.color[0] = c.r;
    inst.color[1] = c.g;
    inst.color[2] = c.b;
    inst.color[3] = c.a;
    inst.params[0] = r->receiveShadows ? 1.0f : 0.0f;
    inst.params[1] = r->material.unlit ? 1.0f : 0.0f;
    inst.params[2] = eye ? glm::distance(*eye, center) : 0.0f;
    inst.params[3] = 0;
    batch.farthestReach = std::min(batch.farthestReach, inst.params[2] + radius);
    const Color& e = r->material.emission;
    inst.emission[0] = e.r;
    inst.emission[1] = e.g;
    inst.emission[2] = e.b;
    inst.emission[3] = 0;
    batch.instances.push_back(inst);
  }
  drawOrder_.clear();
  for (std::size_t i = 0; i < batches_.size(); ++i)
    if (!batches_[i].instances.empty()) drawOrder_.push_back(i);
  if (!eye) return;
  for (std::size_t i : drawOrder_)
    std::sort(batches_[i].instances.begin(), batches_[i].instances.end(),
              [](const Instance& a, const Instance& b) { return a.params[2] < b.params[2]; });
  std::stable_sort(drawOrder_.begin(), drawOrder_.end(), [this](std::size_t a, std::size_t b) {
    return batches_[a].farthestReach < batches_[b].farthestReach;
  });
}

void SceneRenderer::upload() {
  uploadBuffer_.clear();
  for (std::size_t i : drawOrder_) {
    Batch& b = batches_[i];
    b.offset = uploadBuffer_.size();
    uploadBuffer_.insert(uploadBuffer_.end(), b.instances.begin(), b.instances.end());
  }
  currentVbo_ ^= 1;
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_[currentVbo_]);
  std::size_t& capacity = instanceCapacity_[currentVbo_];
  if (uploadBuffer_.size() > capacity) {
    capacity = std::max<std::size_t>(uploadBuffer_.size() * 2, 256);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * sizeof(Instance)), nullptr, GL_STREAM_DRAW);
  }
  if (!uploadBuffer_.empty())
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(uploadBuffer_.size() * sizeof(Instance)),
                    uploadBuffer_.data());
}

void SceneRenderer::drawBatches(bool depthOnly, bool shadowed, FrameStats& stats) {
  // Points the per-instance attributes at instance `first` of the uploaded buffer.
  auto bindInstances = [this](std::size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_[currentVbo_]);
    const std::size_t stride = sizeof(Instance);
    const std::size_t base = first * stride;
    for (GLuint col = 0; col < 4; ++col)
      glVertexAttribPointer(3 + col, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                            reinterpret_cast<void*>(base + col * 16));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<void*>(base + offsetof(Instance, color)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<void*>(base + offsetof(Instance, params)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<void*>(base + offsetof(Instance, emission)));
  };
  GLuint program = 0;
  std::size_t pending = 0;  // triangles drawn since the last flush
  for (std::size_t index : drawOrder_) {
    Batch& b = batches_[index];
    ensureMesh(*b.mesh);
    glBindVertexArray(b.mesh->gpuVao);
    if (b.doubleSided) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
    }
    if (!depthOnly) {
      const bool textured = b.texture != Texture::white().get();
      const int variant = (textured ? kTextured : 0) | (b.doubleSided ? kDoubleSided : 0) | (shadowed ? kShadowed : 0);
      if (lit_[variant].id != program) {
        program = lit_[variant].id;
        glUseProgram(program);
      }
      if (textured) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, ensureTexture(*b.texture));
      }
    }
    const auto count = static_cast<GLsizei>(b.mesh->indices.size());
    if (instancing) {
      bindInstances(b.offset);
      glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.instances.size()));
      ++stats.drawCalls;
    } else {
      for (std::size_t i = 0; i < b.instances.size(); ++i) {
        bindInstances(b.offset + i);
        glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, 1);
        ++stats.drawCalls;
      }
    }
    stats.instances += static_cast<int>(b.instances.size());
    const std::size_t triangles = b.mesh->indices.size() / 3 * b.instances.size();
    stats.triangles += static_cast<int>(triangles);
    if (depthOnly) stats.shadowTriangles += static_cast<int>(triangles);
    pending += triangles;
    if (!depthOnly && pending >= kFlushTriangles) {
      glFlush();
      pending = 0;
    }
  }
  glBindVertexArray(0);
}

// ---------------------------------------------------------------------------------------------
// Frame

void SceneRenderer::markPass(double* pass) {
  if (!passTimings) return;
  glFinish();
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (pass) *pass += now - passMark_;
  passMark_ = now;
}

void SceneRenderer::render(int fbWidth, int fbHeight, FrameStats& stats) {
  // This frame's number, kept by every renderer a camera draws (none drawn: every animator
  // that may skip posing unseen characters skips them next frame).
  const std::uint64_t frame = beginDrawnFrame();
  cameraFrame_ = 0;
  // Batches of meshes no renderer uses any more go; the rest keep their storage.
  if (batches_.size() > 512) {
    batches_.clear();
    batchIndex_.clear();
  }
  // A mesh or texture freed since the last frame may have left a dangling key: such batches go,
  // the others move up in place and their index entries follow (no container is made anew).
  {
    liveMeshes_.clear();
    liveTextures_.clear();
    for (MeshRenderer* r : MeshRenderer::all()) {
      if (r->mesh) {
        liveMeshes_.push_back(r->mesh.get());
        for (const MeshPtr& level : r->mesh->lods) liveMeshes_.push_back(level.get());
      }
      liveTextures_.push_back(r->material.texture ? r->material.texture.get() : Texture::white().get());
    }
    std::sort(liveMeshes_.begin(), liveMeshes_.end());
    std::sort(liveTextures_.begin(), liveTextures_.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < batches_.size(); ++i) {
      Batch& b = batches_[i];
      const Key key{b.mesh, b.texture};
      if (!std::binary_search(liveMeshes_.begin(), liveMeshes_.end(), b.mesh) ||
          !std::binary_search(liveTextures_.begin(), liveTextures_.end(), b.texture)) {
        batchIndex_.erase(key);
        continue;
      }
      if (kept != i) {
        batches_[kept] = std::move(b);
        batchIndex_[key] = kept;
      }
      ++kept;
    }
    batches_.erase(batches_.begin() + static_cast<std::ptrdiff_t>(kept), batches_.end());
  }

  const RenderSettings& rs = renderSettings();
  const std::vector<Camera*> cameras = Camera::allCameras();
  // ImGui and earlier passes leave their state behind; set everything this pass relies on.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_BLEND);
  glCullFace(GL_BACK);
  // Views are mirrored (the game's axes are left-handed), so front faces wind clockwise.
  glFrontFace(GL_CW);
  if (cameras.empty()) {
    glViewport(0, 0, fbWidth, fbHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }

  Light* light = Light::main();
  glm::vec3 lightDir(0.3f, -1.0f, 0.4f);
  glm::vec3 lightColor(1.0f);
  if (light) {
    lightDir = light->transform().forward();
    lightColor = toVec3(light->color) * light->intensity;
  }
  lightDir = glm::normalize(lightDir);

  // ---- the shadow map around the main camera: made at the end of the previous frame, so the
  // rasterizer draws it while this frame is updated and set up; made now when there is none.
  const bool shadows = light && light->shadows && light->shadowStrength > 0;
  skinned_.prepare();
  if (shadows && !shadowReady_) {
    FrameStats scratch;  // the frame counts the one pass it makes for the next frame
    markPass(nullptr);
    renderShadowMap(*light, lightDir, cameras, scratch);
    markPass(&stats.passes.shadow);
  }
  const glm::mat4& lightViewProj = shadowViewProj_;

  // ---- each camera
  const glm::vec3 ambient = toVec3(rs.ambientLight);
  const glm::vec3 fogColor = toVec3(rs.fogColor);
  for (const LitProgram& p : lit_) {
    glUseProgram(p.id);
    glUniformMatrix4fv(p.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
    glUniform3fv(p.lightDir, 1, glm::value_ptr(lightDir));
    glUniform3fv(p.lightColor, 1, glm::value_ptr(lightColor));
    glUniform3fv(p.ambient, 1, glm::value_ptr(ambient));
    glUniform3fv(p.fogColor, 1, glm::value_ptr(fogColor));
    glUniform3f(p.fogRange, rs.fogStartDistance, rs.fogEndDistance, rs.fog ? 1.0f : 0.0f);
    glUniform2f(p.shadowParams, shadows ? light->shadowStrength : 0.0f, 0.0015f);
  }
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glActiveTexture(GL_TEXTURE0);

  if (physicsDebug) debugLines_.collect();
  cameraFrame_ = frame;
  for (Camera* cam : cameras) {
    const Rect pr = cam->pixelRect();
    GLint vx = 0, vy = 0, vw = 0, vh = 0;
    if (cam->targetTexture) {
      // Into its texture, whole.
      bindTarget(cam->targetTexture);
      vw = static_cast<GLint>(pr.width);
      vh = static_cast<GLint>(pr.height);
    } else {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      const float sx = static_cast<float>(fbWidth) / static_cast<float>(std::max(1, Screen::width()));
      const float sy = static_cast<float>(fbHeight) / static_cast<float>(std::max(1, Screen::height()));
      vx = static_cast<GLint>(pr.x * sx);
      vw = static_cast<GLint>(pr.width * sx);
      vh = static_cast<GLint>(pr.height * sy);
      vy = fbHeight - static_cast<GLint>(pr.y * sy) - vh;
    }
    glViewport(vx, vy, vw, vh);
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
    if (cam->clearColor) {
      const Color& bg = cam->backgroundColor;
      glClearColor(bg.r, bg.g, bg.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    // A texture is stored top row first, as pictures are: a camera drawing into one turns its
    // view upside down (and with it the winding of front faces).
    const glm::mat4 flip = cam->targetTexture ? glm::scale(glm::mat4(1.0f), glm::vec3(1, -1, 1)) : glm::mat4(1.0f);
    glFrontFace(cam->targetTexture ? GL_CCW : GL_CW);
    const glm::mat4 viewProj = flip * cam->projectionMatrix() * cam->viewMatrix();
    const glm::vec3 camPos = cam->transform().position();
    LodScale lod;
    lod.maxError = kLodPixels;
    lod.perspective = !cam->orthographic;
    lod.forward = cam->transform().forward();
    lod.pixelsPerUnit = cam->orthographic
                            ? static_cast<float>(vh) * 0.5f / std::max(cam->orthographicSize, 1e-6f)
                            : static_cast<float>(vh) * 0.5f / std::tan(glm::radians(cam->fieldOfView) * 0.5f);
    collect(viewProj, cam->cullingMask, false, &camPos, lod);
    upload();
    for (const LitProgram& p : lit_) {
      glUseProgram(p.id);
      glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
      glUniform3fv(p.cameraPos, 1, glm::value_ptr(camPos));
    }
    markPass(nullptr);
    drawBatches(false, shadows, stats);
    markPass(&stats.passes.meshes);
    skinned_.draw(LitFrame{viewProj, lightViewProj, lightDir, lightColor, ambient, fogColor, camPos,
                           {rs.fogStartDistance, rs.fogEndDistance, rs.fog ? 1.0f : 0.0f},
                           {shadows ? light->shadowStrength : 0.0f, 0.0015f}, shadows,
                           levelsOfDetail && lod.perspective ? lod.pixelsPerUnit : 0.0f, lod.maxError, lod.forward},
                  cam->cullingMask, stats, frame);
    markPass(&stats.passes.skinned);
    effects_.draw(*cam, viewProj, EffectsRenderer::View{vx, vy, vw, vh, fbWidth, fbHeight}, stats);
    markPass(&stats.passes.effects);
    if (physicsDebug) debugLines_.draw(viewProj);
  }
  cameraFrame_ = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glFrontFace(GL_CW);
  shadowReady_ = false;
  if (shadows) {
    markPass(nullptr);
    renderShadowMap(*light, lightDir, cameras, stats);
    markPass(&stats.passes.shadow);
  }
  glDisable(GL_CULL_FACE);
  glViewport(0, 0, fbWidth, fbHeight);
}

void SceneRenderer::renderShadowMap(const Light& light, const glm::vec3& lightDir, const std::vector<Camera*>& cameras,
                                    FrameStats& stats) {
  Camera* cam = Camera::main();
  if (!cam) cam = cameras.front();
  const float dist = std::max(5.0f, light.shadowDistance);
  const glm::vec3 focus = cam->transform().position() + cam->transform().forward() * (dist * 0.4f);
  const float radius = dist * 0.6f;
  const glm::vec3 up = std::abs(lightDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  glm::mat4 view = glm::lookAt(focus - lightDir * (dist * 2.0f), focus, up);
  // Snap the focus to whole shadow texels so the edges do not crawl as the camera moves.
  const float texel = 2.0f * radius / static_cast<float>(shadowMapSize);
  glm::vec4 origin = view * glm::vec4(0, 0, 0, 1);
  view = glm::translate(glm::mat4(1.0f), glm::vec3(std::round(origin.x / texel) * texel - origin.x,
                                                   std::round(origin.y / texel) * texel - origin.y, 0.0f)) *
         view;
  // Mirrored like the cameras so one winding rule holds for both passes.
  const glm::mat4 proj = glm::ortho(-radius, radius, -radius, radius, 0.1f, dist * 4.0f);
  shadowViewProj_ = proj * glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1)) * view;
  // Shadows are soft (filtered over texels) and coarse: meshes go in at the coarsest level that
  // strays less than two texels, which for characters' limbs and heads is the coarsest there is.
  LodScale lod;
  lod.pixelsPerUnit = 1.0f / texel;
  lod.maxError = kShadowLodTexels;
  collect(shadowViewProj_, 0xffffffffu, true, nullptr, lod);
  upload();
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, shadowMapSize, shadowMapSize);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glUseProgram(depthProgram_);
  glUniformMatrix4fv(uDepthViewProj_, 1, GL_FALSE, glm::value_ptr(shadowViewProj_));
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.0f);
  drawBatches(true, false, stats);
  skinned_.drawDepth(shadowViewProj_, levelsOfDetail ? lod.pixelsPerUnit : 0.0f, lod.maxError, stats);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  shadowReady_ = true;
}

}  // namespace ql::detail
