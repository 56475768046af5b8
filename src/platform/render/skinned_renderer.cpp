// Skinned meshes on the GPU: every vertex is moved by up to four bone matrices read from a
// texture buffer, so one instanced draw serves every character that shares a mesh.
#include "platform/render/skinned_renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <glm/gtc/type_ptr.hpp>

#include "platform/render/gpu_garbage.h"
#include "platform/render/renderer.h"

namespace ql::detail {

namespace {

// Put in front of the scene's vertex shaders (after the version line): the skinning inputs and the
// matrix of a vertex, from the instance's first bone and the vertex's four influences.
const char* const kSkinPrelude = R"(
#define SKINNED
uniform samplerBuffer uBones;
layout(location = 10) in vec4 aJoints;
layout(location = 11) in vec4 aWeights;
// A bone is the top three rows of its matrix (the last row of a skinning matrix is 0 0 0 1): three
// fetches, and the influences are summed as rows.
void addBone(inout vec4 r0, inout vec4 r1, inout vec4 r2, int i, float w) {
  r0 += texelFetch(uBones, i * 3) * w;
  r1 += texelFetch(uBones, i * 3 + 1) * w;
  r2 += texelFetch(uBones, i * 3 + 2) * w;
}
mat4 skinMatrix(float first) {
  int b = int(first + 0.5);
  vec4 r0 = vec4(0.0), r1 = vec4(0.0), r2 = vec4(0.0);
  addBone(r0, r1, r2, b + int(aJoints.x), aWeights.x);
  // Most vertices follow one or two bones: the fetches of unused influences are skipped.
  if (aWeights.y > 0.0) addBone(r0, r1, r2, b + int(aJoints.y), aWeights.y);
  if (aWeights.z > 0.0) addBone(r0, r1, r2, b + int(aJoints.z), aWeights.z);
  if (aWeights.w > 0.0) addBone(r0, r1, r2, b + int(aJoints.w), aWeights.w);
  return transpose(mat4(r0, r1, r2, vec4(0.0, 0.0, 0.0, 1.0)));
}
)";

// The bits add up to an index into lit_, so textured with maps but no shadows is 1 + 4 = 5. Each
// value from 0 to 7 stands for one combination, and variant() turns the same bits back into
// defines.
constexpr int kTexturedBit = 1, kShadowedBit = 2, kMapsBit = 4;

// Compares the texture handles, not their contents. Colours, roughness and the other scalar
// material values travel per instance, so only a different texture forces a separate draw.
bool sameTextures(const Material& a, const Material& b) {
  return a.texture == b.texture && a.normalTexture == b.normalTexture &&
         a.metallicRoughnessTexture == b.metallicRoughnessTexture && a.occlusionTexture == b.occlusionTexture &&
         a.emissiveTexture == b.emissiveTexture;
}

// Sixteen floats, 64 bytes, interleaved. The joints are stored as floats because the shader takes
// them as a vec4 and casts back; a 16-bit index survives that exactly.
struct SkinVertex {
  float position[3], normal[3], uv[2], joints[4], weights[4];
};

// After the transpose t[i] is row i of the matrix, and each clip plane is the last row plus or
// minus another row. The planes are not normalised, so the radius is scaled by the normal's length
// instead: with a normal of length 2 and a radius of 3, the sphere is dropped below -6. A sphere
// outside near a corner can still pass, which costs a draw but hides nothing visible.
bool sphereInFrustum(const glm::mat4& m, const glm::vec3& c, float r) {
  const glm::mat4 t = glm::transpose(m);
  const glm::vec4 planes[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  for (const glm::vec4& p : planes)
    if (glm::dot(glm::vec3(p), c) + p.w < -r * glm::length(glm::vec3(p))) return false;
  return true;
}

}  // namespace

// Needs a current GL context. On failure it returns false and, when error is given, leaves the
// reason there.
bool SkinnedRenderer::init(std::string* error) {
  // The skinning inputs go before the vertex shaders only (a fragment shader has no inputs at
  // explicit locations).
  const std::string depthVertex = std::string(kSkinPrelude) + depthVertexShader();
  {
    std::string why;
    // The plainest lit variant is built now so that a broken shader shows up at start; the other
    // variants wait until a draw asks for them.
    if (!variant(0)) {
      if (error) *error = "skinned lit shader does not link";
      return false;
    }
  }
  depthProgram_ = linkProgram(depthVertex.c_str(), depthFragmentShader(), "", error);
  if (!depthProgram_) return false;
  depthViewProj_ = glGetUniformLocation(depthProgram_, "uViewProj");
  glUseProgram(depthProgram_);
  // Unit 2 is where drawItems binds the bone texture. A uniform is written to the program in use,
  // hence the glUseProgram before it.
  glUniform1i(glGetUniformLocation(depthProgram_, "uBones"), 2);
  glUseProgram(0);
  // Only names are made here: prepare() gives the bone buffer its storage and drawItems() the
  // instance buffer.
  glGenBuffers(1, &boneBuffer_);
  glGenTextures(1, &boneTexture_);
  glGenBuffers(1, &instanceVbo_);
  return true;
}

// Builds a lit program on first request and keeps it in lit_; an id of 0 means not built. Returns
// null when it does not link, and the caller then has to skip the draw.
const LitProgram* SkinnedRenderer::variant(int v) {
  LitProgram& p = lit_[v];
  if (p.id) return &p;
  // Composed once for all variants, since texture, shadow and quality choices enter through the
  // defines and not through this source.
  static const std::string litVertex = std::string(kSkinPrelude) + litVertexShader();
  std::string defines = litQualityDefines(quality_);
  if (v & kTexturedBit) defines += "#define TEXTURED\n";
  if (v & kShadowedBit) defines += "#define SHADOWS\n";
  if (v & kMapsBit) defines += "#define MAPS\n";
  std::string error;
  if (!linkLitProgram(p, litVertex.c_str(), litFragmentShader(), defines, &error)) {
    // The flag is shared by all variants, so only the first failure is printed. Draws ask for
    // their variant every frame and would otherwise flood the log.
    static bool told = false;
    if (!told) {
      told = true;
      std::fprintf(stderr, "quillon: skinned lit shader variant %d: %s\n", v, error.c_str());
    }
    return nullptr;
  }
  // This writes to the program in use, so it depends on p being current once linkLitProgram has
  // succeeded.
  glUniform1i(glGetUniformLocation(p.id, "uBones"), kUnitBones);
  return &p;
}

// The quality is compiled into the lit programs as defines, so a change drops them and variant()
// rebuilds each when next needed. The depth program takes no quality defines and stays.
void SkinnedRenderer::setQuality(RenderQuality quality) {
  if (quality == quality_) return;
  quality_ = quality;
  for (LitProgram& p : lit_)
    if (p.id) glDeleteProgram(p.id), p.id = 0;
}

// Ids go back to 0 as they are deleted, so a second call does nothing. The vertex arrays and
// buffers made by ensureMesh are kept in the Mesh and are not released here.
void SkinnedRenderer::shutdown() {
  for (LitProgram& p : lit_)
    if (p.id) glDeleteProgram(p.id), p.id = 0;
  if (depthProgram_) glDeleteProgram(depthProgram_), depthProgram_ = 0;
  if (boneTexture_) glDeleteTextures(1, &boneTexture_), boneTexture_ = 0;
  if (boneBuffer_) glDeleteBuffers(1, &boneBuffer_), boneBuffer_ = 0;
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_), instanceVbo_ = 0;
  boneCapacity_ = instanceCapacity_ = 0;
}

// Uploads the mesh with its joints and weights merged into one vertex buffer, unless the GPU copy
// is current. Only the mesh's version is compared: new weights alone do not cause an upload.
void SkinnedRenderer::ensureMesh(Mesh& m, const SkinWeights& skin) {
  // Ids from an earlier context mean nothing in this one. They are forgotten, not deleted, because
  // the same numbers may now name other objects.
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
  std::vector<SkinVertex> verts(m.vertices.size());
  for (std::size_t i = 0; i < verts.size(); ++i) {
    const Vertex& v = m.vertices[i];
    SkinVertex& s = verts[i];
    std::memcpy(s.position, &v.position, sizeof s.position);
    std::memcpy(s.normal, &v.normal, sizeof s.normal);
    std::memcpy(s.uv, &v.uv, sizeof s.uv);
    // A vertex beyond the end of the skin data follows bone 0 with full weight. With 100 vertices
    // and 80 entries, vertices 80 to 99 do so, where zero weights would collapse them.
    const glm::u16vec4 j = i < skin.joints.size() ? skin.joints[i] : glm::u16vec4(0);
    const glm::vec4 w = i < skin.weights.size() ? skin.weights[i] : glm::vec4(1, 0, 0, 0);
    for (int k = 0; k < 4; ++k) {
      s.joints[k] = static_cast<float>(j[k]);
      s.weights[k] = w[k];
    }
  }
  // The vertex array is bound first because it records the attribute pointers and the index buffer
  // set below.
  glBindVertexArray(m.gpuVao);
  glBindBuffer(GL_ARRAY_BUFFER, m.gpuVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(SkinVertex)), verts.data(),
               GL_STATIC_DRAW);
  const auto stride = static_cast<GLsizei>(sizeof(SkinVertex));
  auto attrib = [&](GLuint loc, int n, std::size_t offset) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
  };
  attrib(0, 3, offsetof(SkinVertex, position));
  attrib(1, 3, offsetof(SkinVertex, normal));
  attrib(2, 2, offsetof(SkinVertex, uv));
  // Locations 10 and 11 must match the aJoints and aWeights declarations in kSkinPrelude.
  attrib(10, 4, offsetof(SkinVertex, joints));
  attrib(11, 4, offsetof(SkinVertex, weights));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.gpuEbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint32_t)),
               m.indices.data(), GL_STATIC_DRAW);
  // Per-instance inputs advance once per instance. Their pointers are left to drawItems, since the
  // position in the shared instance buffer differs with each draw.
  for (GLuint loc : {7u, 8u, 9u, 12u}) {
    glEnableVertexAttribArray(loc);
    glVertexAttribDivisor(loc, 1);
  }
  glBindVertexArray(0);
  m.gpuVersion = m.version;
}

// Gathers the frame's skinned renderers and uploads their bones; it has to run before draw() and
// drawDepth(), which both read items_. The items hold plain pointers, so the renderers must
// outlive those passes.
void SkinnedRenderer::prepare() {
  bones_.clear();
  items_.clear();
  boneBases_.clear();
  for (SkinnedMeshRenderer* r : SkinnedMeshRenderer::all()) {
    if (!r->mesh || !r->skin || r->bones.empty() || r->destroyed() || !r->isActiveAndEnabled()) continue;
    // Renderers of one character share its bones: their matrices go in once.
    auto [it, fresh] = boneBases_.try_emplace(r->bones.front(), static_cast<int>(bones_.size() / 3));
    // The base counts bones while bones_ counts rows, three to a bone: with 60 rows stored the
    // next character starts at bone 20, and the shader multiplies by 3 to reach texel 60.
    if (fresh) {
      r->skinMatrices(scratch_);
      // glm stores columns, so taking the same component of all four columns yields one row. The
      // fourth row is left out, as the shader supplies it.
      for (const glm::mat4& m : scratch_)
        for (int row = 0; row < 3; ++row) bones_.emplace_back(m[0][row], m[1][row], m[2][row], m[3][row]);
    }
    const Bounds b = r->worldBounds();
    // Half the box's diagonal gives a sphere that encloses it: a size of 2 x 2 x 1 has a diagonal
    // of 3 and a radius of 1.5.
    items_.push_back({r, it->second, b.center(), glm::length(b.size()) * 0.5f});
  }
  if (bones_.empty()) return;
  glBindBuffer(GL_TEXTURE_BUFFER, boneBuffer_);
  // The capacity only grows between frames and starts at 4096 bytes, room for 85 bones of 48 bytes
  // each.
  const std::size_t bytes = bones_.size() * sizeof(glm::vec4);
  // Fresh storage every frame (orphaning): the last frame's shadow pass may still be reading
  // the old matrices, and writing into them would wait for it.
  boneCapacity_ = std::max({boneCapacity_, bytes, 64 * sizeof(glm::mat4)});
  glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(boneCapacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(bytes), bones_.data());
  glBindTexture(GL_TEXTURE_BUFFER, boneTexture_);
  // With RGBA32F one texel is one vec4 of bones_, the row that texelFetch expects.
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, boneBuffer_);
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

// Culls the items, picks a detail level for each, groups them, uploads all instances in one go and
// issues one instanced draw per group. frame may be null only when depthOnly is set, and in that
// case the caller must already have the depth program in use.
void SkinnedRenderer::drawItems(const glm::mat4& viewProj, std::uint32_t layerMask, bool depthOnly, bool castersOnly,
                                const LitFrame* frame, const LodChoice& lod, std::uint64_t drawnFrame,
                                FrameStats& stats) {
  if (items_.empty()) return;
  // Group by the level's mesh and the texture, in first-seen order.
  struct Group {
    // The first renderer stands in for the whole group where textures are concerned; sameTextures
    // guarantees the others agree.
    SkinnedMeshRenderer* first;
    Mesh* mesh;
    const SkinWeights* skin;
    std::vector<Instance> list;
  };
  std::vector<Group> groups;
  for (const Item& item : items_) {
    SkinnedMeshRenderer* r = item.renderer;
    if (castersOnly && !r->castShadows) continue;
    const int layer = r->gameObject().layer;
    // A layer outside 0 to 31 has no bit in the mask and is drawn regardless; the range check also
    // keeps the shift valid.
    if (layer >= 0 && layer < 32 && !(layerMask & (1u << layer))) continue;
    if (!sphereInFrustum(viewProj, item.center, item.radius)) continue;
    // Zero means the pass does not count as being seen, as with shadows.
    if (drawnFrame) r->lastDrawnFrame = drawnFrame;
    // The coarsest level whose error stays under the allowed pixels at this distance.
    Mesh* mesh = r->mesh.get();
    const SkinWeights* skin = r->skin.get();
    if (lod.pixelsPerUnit > 0) {
      float pixelsPerUnit = lod.pixelsPerUnit;
      // Measures to the sphere's nearest point, clamped for a camera inside it. With 1000 pixels
      // per unit at distance 1, a centre 12 ahead and a radius of 2, the depth is 10 and one unit
      // covers 100 pixels. An error of 0.005 is then half a pixel and passes a limit of 1, while
      // 0.02 makes two pixels and does not.
      if (lod.perspective) pixelsPerUnit /= std::max(glm::dot(item.center - lod.eye, lod.forward) - item.radius, 1e-3f);
      for (const SkinnedMeshRenderer::Level& level : r->lods) {
        // Stopping at the first failure relies on the levels running from fine to coarse. A level
        // without mesh or skin also ends the search, keeping the last good one.
        if (!level.mesh || !level.skin || level.error * pixelsPerUnit > lod.maxError) break;
        mesh = level.mesh.get();
        skin = level.skin.get();
      }
    }
    Group* g = nullptr;
    for (Group& x : groups)
      if (x.mesh == mesh && sameTextures(x.first->material, r->material)) g = &x;
    // The pointer is good only for this item, since adding a later group may move the vector's
    // storage.
    if (!g) g = &groups.emplace_back(Group{r, mesh, skin, {}});
    Instance in{};
    const Material& mat = r->material;
    // Colours go to the shader in linear form; alpha is passed on unchanged.
    const glm::vec3 c = linearColour(mat.color), e = linearColour(mat.emission);
    const float color[4] = {c.r, c.g, c.b, mat.color.a}, emission[4] = {e.r, e.g, e.b, 0};
    const float material[4] = {mat.metallic, mat.roughness, mat.normalScale, mat.occlusionStrength};
    std::memcpy(in.color, color, sizeof color);
    std::memcpy(in.emission, emission, sizeof emission);
    std::memcpy(in.material, material, sizeof material);
    in.params[0] = r->receiveShadows ? 1.0f : 0.0f;
    in.params[1] = r->material.unlit ? 1.0f : 0.0f;
    // Passed as a float like the other instance data; skinMatrix adds 0.5 before truncating, so it
    // lands on the right bone.
    in.params[3] = static_cast<float>(item.boneBase);
    g->list.push_back(in);
  }
  if (groups.empty()) return;
  instances_.clear();
  // Laid out in group order, which the running offset below depends on: groups of 3, 2 and 4
  // instances start at 0, 3 and 5.
  for (const Group& g : groups) instances_.insert(instances_.end(), g.list.begin(), g.list.end());
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  const std::size_t bytes = instances_.size() * sizeof(Instance);
  instanceCapacity_ = std::max({instanceCapacity_, bytes, 64 * sizeof(Instance)});
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr,
               GL_STREAM_DRAW);  // orphaned, as above
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances_.data());
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_BUFFER, boneTexture_);
  // Unit 0 is made active again because the base texture is bound below without choosing a unit.
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_CULL_FACE);
  GLuint current = 0;
  std::size_t offset = 0;
  for (const Group& g : groups) {
    SkinnedMeshRenderer* r = g.first;
    // This may bind other buffers and leaves no vertex array bound, so both are bound again before
    // the draw.
    ensureMesh(*g.mesh, *g.skin);
    if (!depthOnly) {
      const Material& m = r->material;
      const bool textured = static_cast<bool>(m.texture);
      const bool maps = m.normalTexture || m.metallicRoughnessTexture || m.occlusionTexture || m.emissiveTexture;
      const LitProgram* p =
          variant((textured ? kTexturedBit : 0) | (frame->shadowed ? kShadowedBit : 0) | (maps ? kMapsBit : 0));
      if (!p) {
        // The skipped group's instances are still in the buffer; without this step later groups
        // would read the wrong ones.
        offset += g.list.size();
        continue;
      }
      if (p->id != current) {
        current = p->id;
        glUseProgram(p->id);
      }
      if (textured) glBindTexture(GL_TEXTURE_2D, ensureTexture(*m.texture));
      if (maps) {
        // Binds a map if there is one and returns 1 or 0, which reaches the shader as the flag for
        // that map.
        const auto bind = [](int unit, const TexturePtr& t) {
          if (!t) return 0.0f;
          glActiveTexture(GL_TEXTURE0 + unit);
          glBindTexture(GL_TEXTURE_2D, ensureTexture(*t));
          return 1.0f;
        };
        const float n = bind(kUnitNormal, m.normalTexture), mr = bind(kUnitMetalRough, m.metallicRoughnessTexture),
                    o = bind(kUnitOcclusion, m.occlusionTexture), e = bind(kUnitEmissive, m.emissiveTexture);
        glActiveTexture(GL_TEXTURE0);
        glUniform4f(p->maps, n, mr, o, e);
      }
    }
    glBindVertexArray(g.mesh->gpuVao);
    // glVertexAttribPointer captures whichever array buffer is bound, so the instance buffer must
    // be bound here.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    // The draw call has no first-instance argument, so the pointers themselves are moved to the
    // group's first instance.
    const std::size_t base = offset * sizeof(Instance);
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offsetof(Instance, color)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offsetof(Instance, params)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(Instance, emission)));
    glVertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(Instance, material)));
    const auto count = static_cast<GLsizei>(g.mesh->indices.size());
    glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(g.list.size()));
    ++stats.drawCalls;
    stats.instances += static_cast<int>(g.list.size());
    // For example, 900 indices and 4 instances count as 1200 triangles. Shadow triangles are
    // included in the total as well as counted apart.
    const int triangles = static_cast<int>(g.mesh->indices.size() / 3 * g.list.size());
    stats.triangles += triangles;
    if (depthOnly) stats.shadowTriangles += triangles;
    offset += g.list.size();
  }
  glBindVertexArray(0);
}

// The lit pass: levels are chosen by distance from the camera, and drawnFrame is stamped on each
// renderer that passes the culling.
void SkinnedRenderer::draw(const LitFrame& frame, std::uint32_t layerMask, FrameStats& stats,
                           std::uint64_t drawnFrame) {
  LodChoice lod;
  lod.pixelsPerUnit = frame.pixelsPerUnit;
  lod.maxError = frame.maxError;
  lod.perspective = true;
  lod.eye = frame.cameraPos;
  lod.forward = frame.forward;
  drawItems(frame.viewProj, layerMask, false, false, &frame, lod, drawnFrame, stats);
}

// The shadow pass: casters on all layers are drawn, and the zero frame number leaves
// lastDrawnFrame alone, so casting a shadow does not mark a renderer as drawn.
void SkinnedRenderer::drawDepth(const glm::mat4& viewProj, float pixelsPerUnit, float maxError, FrameStats& stats) {
  if (items_.empty()) return;
  // drawItems does not select a program in a depth pass, so it is chosen here, before its matrix
  // is set.
  glUseProgram(depthProgram_);
  glUniformMatrix4fv(depthViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  LodChoice lod;
  lod.pixelsPerUnit = pixelsPerUnit;
  lod.maxError = maxError;
  drawItems(viewProj, 0xffffffffu, true, true, nullptr, lod, 0, stats);
}

}  // namespace ql::detail
