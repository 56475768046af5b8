// The scene renderer: meshes and textures on the GPU, instanced batches by mesh and texture,
// a shadow map from the directional light, lambert lighting with ambient light, linear fog.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/gpu_garbage.h"
#include "platform/render/renderer.h"

namespace ql::detail {

namespace {
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iParams;
layout(location = 9) in vec4 iEmission;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vLightPos;
out vec4 vParams;
out vec3 vEmission;
void main() {
  vec4 w = iModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(iModel) * aNormal;
  vUv = aUv;
  vColor = iColor;
  vParams = iParams;
  vEmission = iEmission.rgb;
  vLightPos = uLightViewProj * w;
  gl_Position = uViewProj * w;
}
)";

const char* const kFragmentShader = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vLightPos;
in vec4 vParams;
in vec3 vEmission;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform vec3 uFogRange;   // start, end, on
uniform vec3 uCameraPos;
uniform sampler2D uTex;
uniform bool uTextured;  // false: the white texture, not worth a fetch per pixel
uniform sampler2DShadow uShadow;
uniform vec3 uShadowParams;  // on, strength, bias
out vec4 fragColor;
void main() {
  vec4 base = vColor;
  if (uTextured) base *= texture(uTex, vUv);
  vec3 color = base.rgb;
  if (vParams.y < 0.5) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float ndl = max(dot(n, -uLightDir), 0.0);
    float lit = 1.0;
    if (uShadowParams.x > 0.5 && vParams.x > 0.5 && ndl > 0.0) {
      vec3 p = vLightPos.xyz / vLightPos.w * 0.5 + 0.5;
      if (p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0 && p.z < 1.0) {
        float bias = uShadowParams.z * (1.0 + 2.0 * (1.0 - ndl));
        lit = mix(1.0, texture(uShadow, vec3(p.xy, p.z - bias)), uShadowParams.y);
      }
    }
    color = base.rgb * (uAmbient + uLightColor * ndl * lit);
  }
  color += vEmission;
  if (uFogRange.z > 0.5) {
    float d = distance(vWorld, uCameraPos);
    float f = clamp((uFogRange.y - d) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
    color = mix(uFogColor, color, f);
  }
  fragColor = vec4(color, base.a);
}
)";

const char* const kDepthVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 iModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * iModel * vec4(aPos, 1.0); }
)";

const char* const kDepthFragmentShader = R"(#version 330 core
void main() {}
)";

GLuint compile(GLenum type, const char* src, std::string* error) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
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

GLuint link(const char* vs, const char* fs, std::string* error) {
  GLuint v = compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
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
  if (t.width() > 0 && t.height() > 0) {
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
  program_ = link(kVertexShader, kFragmentShader, error);
  if (!program_) return false;
  depthProgram_ = link(kDepthVertexShader, kDepthFragmentShader, error);
  if (!depthProgram_) return false;
  uViewProj_ = glGetUniformLocation(program_, "uViewProj");
  uLightViewProj_ = glGetUniformLocation(program_, "uLightViewProj");
  uLightDir_ = glGetUniformLocation(program_, "uLightDir");
  uLightColor_ = glGetUniformLocation(program_, "uLightColor");
  uAmbient_ = glGetUniformLocation(program_, "uAmbient");
  uFogColor_ = glGetUniformLocation(program_, "uFogColor");
  uFogRange_ = glGetUniformLocation(program_, "uFogRange");
  uCameraPos_ = glGetUniformLocation(program_, "uCameraPos");
  uTex_ = glGetUniformLocation(program_, "uTex");
  uTextured_ = glGetUniformLocation(program_, "uTextured");
  uShadow_ = glGetUniformLocation(program_, "uShadow");
  uShadowParams_ = glGetUniformLocation(program_, "uShadowParams");
  uDepthViewProj_ = glGetUniformLocation(depthProgram_, "uViewProj");

  glGenBuffers(1, &instanceVbo_);

  glGenTextures(1, &shadowTex_);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowMapSize, shadowMapSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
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

void SceneRenderer::shutdown() {
  if (program_) glDeleteProgram(program_);
  if (depthProgram_) glDeleteProgram(depthProgram_);
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (shadowTex_) glDeleteTextures(1, &shadowTex_);
  program_ = depthProgram_ = instanceVbo_ = shadowFbo_ = shadowTex_ = 0;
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

void SceneRenderer::collect(const glm::mat4& viewProj, std::uint32_t layerMask, bool castersOnly) {
  for (Batch& b : batches_) b.instances.clear();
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
    Texture* tex = r->material.texture ? r->material.texture.get() : Texture::white().get();
    const Key key{r->mesh.get(), tex};
    auto it = batchIndex_.find(key);
    if (it == batchIndex_.end()) {
      it = batchIndex_.emplace(key, batches_.size()).first;
      batches_.push_back(Batch{r->mesh.get(), tex, r->mesh->doubleSided, {}, 0});
    }
    Instance inst;
    std::memcpy(inst.model, glm::value_ptr(model), sizeof inst.model);
    const Color& c = r->material.color;
    inst.color[0] = c.r;
    inst.color[1] = c.g;
    inst.color[2] = c.b;
    inst.color[3] = c.a;
    inst.params[0] = r->receiveShadows ? 1.0f : 0.0f;
    inst.params[1] = r->material.unlit ? 1.0f : 0.0f;
    inst.params[2] = inst.params[3] = 0;
    const Color& e = r->material.emission;
    inst.emission[0] = e.r;
    inst.emission[1] = e.g;
    inst.emission[2] = e.b;
    inst.emission[3] = 0;
    batches_[it->second].instances.push_back(inst);
  }
}

void SceneRenderer::upload() {
  uploadBuffer_.clear();
  for (Batch& b : batches_) {
    b.offset = uploadBuffer_.size();
    uploadBuffer_.insert(uploadBuffer_.end(), b.instances.begin(), b.instances.end());
  }
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  const std::size_t bytes = uploadBuffer_.size() * sizeof(Instance);
  if (uploadBuffer_.size() > instanceCapacity_) {
    instanceCapacity_ = std::max<std::size_t>(uploadBuffer_.size() * 2, 256);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(Instance)), nullptr,
                 GL_STREAM_DRAW);
  } else {
    // Orphans the old storage so the driver need not wait for the last pass.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(Instance)), nullptr,
                 GL_STREAM_DRAW);
  }
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), uploadBuffer_.data());
}

void SceneRenderer::drawBatches(bool depthOnly, FrameStats& stats) {
  // Points the per-instance attributes at instance `first` of the uploaded buffer.
  auto bindInstances = [this](std::size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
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
  for (Batch& b : batches_) {
    if (b.instances.empty()) continue;
    ensureMesh(*b.mesh);
    glBindVertexArray(b.mesh->gpuVao);
    if (b.doubleSided) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
    }
    if (!depthOnly) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, ensureTexture(*b.texture));
      glUniform1i(uTextured_, b.texture != Texture::white().get());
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
  }
  glBindVertexArray(0);
}

// ---------------------------------------------------------------------------------------------
// Frame

void SceneRenderer::render(int fbWidth, int fbHeight, FrameStats& stats) {
  // Batches of meshes no renderer uses any more go; the rest keep their storage.
  if (batches_.size() > 512) {
    batches_.clear();
    batchIndex_.clear();
  }
  // A mesh or texture freed since the last frame may have left a dangling key.
  {
    std::vector<Batch> kept;
    std::unordered_map<Key, std::size_t, KeyHash> index;
    std::vector<const Mesh*> liveMeshes;
    std::vector<const Texture*> liveTextures;
    for (MeshRenderer* r : MeshRenderer::all()) {
      if (r->mesh) liveMeshes.push_back(r->mesh.get());
      liveTextures.push_back(r->material.texture ? r->material.texture.get() : Texture::white().get());
    }
    std::sort(liveMeshes.begin(), liveMeshes.end());
    std::sort(liveTextures.begin(), liveTextures.end());
    for (Batch& b : batches_) {
      if (!std::binary_search(liveMeshes.begin(), liveMeshes.end(), b.mesh) ||
          !std::binary_search(liveTextures.begin(), liveTextures.end(), b.texture))
        continue;
      index.emplace(Key{b.mesh, b.texture}, kept.size());
      kept.push_back(std::move(b));
    }
    batches_ = std::move(kept);
    batchIndex_ = std::move(index);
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

  // ---- shadow map around the main camera
  glm::mat4 lightViewProj(1.0f);
  const bool shadows = light && light->shadows && light->shadowStrength > 0;
  if (shadows) {
    Camera* cam = Camera::main();
    if (!cam) cam = cameras.front();
    const float dist = std::max(5.0f, light->shadowDistance);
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
    lightViewProj = proj * glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1)) * view;
    collect(lightViewProj, 0xffffffffu, true);
    upload();
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowMapSize, shadowMapSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(depthProgram_);
    glUniformMatrix4fv(uDepthViewProj_, 1, GL_FALSE, glm::value_ptr(lightViewProj));
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    drawBatches(true, stats);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // ---- each camera
  glUseProgram(program_);
  glUniform1i(uTex_, 0);
  glUniform1i(uShadow_, 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glActiveTexture(GL_TEXTURE0);
  glUniformMatrix4fv(uLightViewProj_, 1, GL_FALSE, glm::value_ptr(lightViewProj));
  glUniform3fv(uLightDir_, 1, glm::value_ptr(lightDir));
  glUniform3fv(uLightColor_, 1, glm::value_ptr(lightColor));
  const glm::vec3 ambient = toVec3(rs.ambientLight);
  glUniform3fv(uAmbient_, 1, glm::value_ptr(ambient));
  const glm::vec3 fogColor = toVec3(rs.fogColor);
  glUniform3fv(uFogColor_, 1, glm::value_ptr(fogColor));
  glUniform3f(uFogRange_, rs.fogStartDistance, rs.fogEndDistance, rs.fog ? 1.0f : 0.0f);
  glUniform3f(uShadowParams_, shadows ? 1.0f : 0.0f, light ? light->shadowStrength : 0.0f, 0.0015f);

  for (Camera* cam : cameras) {
    const Rect pr = cam->pixelRect();
    const float sx = static_cast<float>(fbWidth) / static_cast<float>(std::max(1, Screen::width()));
    const float sy = static_cast<float>(fbHeight) / static_cast<float>(std::max(1, Screen::height()));
    const GLint vx = static_cast<GLint>(pr.x * sx);
    const GLint vw = static_cast<GLint>(pr.width * sx);
    const GLint vh = static_cast<GLint>(pr.height * sy);
    const GLint vy = fbHeight - static_cast<GLint>(pr.y * sy) - vh;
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
    const glm::mat4 viewProj = cam->projectionMatrix() * cam->viewMatrix();
    collect(viewProj, cam->cullingMask, false);
    upload();
    glUseProgram(program_);
    glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
    const glm::vec3 camPos = cam->transform().position();
    glUniform3fv(uCameraPos_, 1, glm::value_ptr(camPos));
    drawBatches(false, stats);
  }
  glDisable(GL_CULL_FACE);
  glViewport(0, 0, fbWidth, fbHeight);
}

}  // namespace ql::detail
