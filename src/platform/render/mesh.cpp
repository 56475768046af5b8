// Procedural meshes (box, sphere, capsule, cylinder, plane, triangle lists) and the registry
// of mesh renderers.
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/render.h"
#include "platform/render/gpu_garbage.h"

namespace ql {

namespace {
constexpr float kPi = 3.14159265358979f;

// Appends a triangle whose front (counter-clockwise in right-handed terms) faces along its
// vertices' normals, whatever order the caller gives.
void addTriangle(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  // These references point into the vertex array, which stays put because only the index list
  // grows here. Adding a vertex while holding them could leave them dangling.
  const glm::vec3& pa = m.vertices[a].position;
  const glm::vec3& pb = m.vertices[b].position;
  const glm::vec3& pc = m.vertices[c].position;
  const glm::vec3 n = m.vertices[a].normal + m.vertices[b].normal + m.vertices[c].normal;
  // The cross product gives the side the order a, b, c faces; if that is against the summed
  // normals, two corners trade places. With corners (0,0,0), (1,0,0), (0,0,1) and normals pointing
  // up, the cross product is (0,-1,0), the dot product is negative, and b and c are swapped.
  if (glm::dot(glm::cross(pb - pa, pc - pa), n) < 0) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

// The corners must run round the edge of the quad, since it is split along the diagonal from a to
// c. Either direction will do, because each half is wound by addTriangle.
void addQuad(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  addTriangle(m, a, b, c);
  addTriangle(m, a, c, d);
}

std::uint32_t addVertex(Mesh& m, glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
  m.vertices.push_back({p, n, uv});
  return static_cast<std::uint32_t>(m.vertices.size() - 1);
}

// A surface of revolution around Y from a profile of (radius, y, normal) rings.
struct Ring {
  float radius;
  float y;
  glm::vec2 normal;  // (radial, vertical)
  float v;
};

// Lays down one row of vertices per ring and joins neighbouring rows. Each row has segments + 1
// columns: the last lies on the first but carries u = 1 instead of 0, so a texture does not run
// backwards across the seam. With 4 segments and an empty mesh, ring 1, column 2 is vertex 1 * 5 +
// 2 = 7.
void addLathe(Mesh& m, const std::vector<Ring>& rings, int segments) {
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  const int cols = segments + 1;
  for (const Ring& r : rings) {
    for (int s = 0; s <= segments; ++s) {
      const float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const float cx = std::cos(a), sz = std::sin(a);
      glm::vec3 n(cx * r.normal.x, r.normal.y, sz * r.normal.x);
      // A ring may come with a zero normal; normalising that would divide by zero, so it is kept
      // as it is.
      if (glm::length(n) > 0) n = glm::normalize(n);
      addVertex(m, {cx * r.radius, r.y, sz * r.radius}, n, {static_cast<float>(s) / static_cast<float>(segments), r.v});
    }
  }
  // Written as i + 1 < size because size() - 1 would wrap round to a huge number for an empty ring
  // list.
  for (std::size_t i = 0; i + 1 < rings.size(); ++i) {
    for (int s = 0; s < segments; ++s) {
      const auto r0 =
          base + static_cast<std::uint32_t>(i * static_cast<std::size_t>(cols) + static_cast<std::size_t>(s));
      const std::uint32_t r1 = r0 + static_cast<std::uint32_t>(cols);
      // Skip degenerate triangles at the poles.
      if (rings[i].radius > 0) addTriangle(m, r0, r0 + 1, r1 + 1);
      // The first triangle has two corners on ring i, this one two on ring i + 1. When that ring
      // has radius 0 the two corners coincide, so each side of a pole keeps just one triangle per
      // segment. The test needs an exact zero, which is why the builders write 0.0f at the poles
      // instead of a computed sine.
      if (rings[i + 1].radius > 0) addTriangle(m, r0, r1 + 1, r1);
    }
  }
}

// The disc gets vertices of its own, with the flat normal (0, ny, 0), so its rim stays a hard edge
// against the wall it closes. The sign of ny also decides which way the triangles face, through
// addTriangle.
void addDisc(Mesh& m, float radius, float y, float ny, int segments) {
  const std::uint32_t c = addVertex(m, {0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
  const auto first = static_cast<std::uint32_t>(m.vertices.size());
  for (int s = 0; s <= segments; ++s) {
    const float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
    addVertex(m, {std::cos(a) * radius, y, std::sin(a) * radius}, {0, ny, 0},
              {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
  }
  for (int s = 0; s < segments; ++s)
    addTriangle(m, c, first + static_cast<std::uint32_t>(s), first + static_cast<std::uint32_t>(s) + 1);
}
}  // namespace

Bounds Mesh::bounds() const {
  // The box is kept for as long as version stays the same. Code that moves vertices must raise
  // version, or the old box is returned. A mesh with no vertices yields a default Bounds, which is
  // cached too.
  if (boundsVersion_ == version) return boundsCache_;
  Bounds b;
  if (!vertices.empty()) {
    b = {vertices[0].position, vertices[0].position};
    for (const Vertex& v : vertices) {
      b.min = glm::min(b.min, v.position);
      b.max = glm::max(b.max, v.position);
    }
  }
  boundsCache_ = b;
  boundsVersion_ = version;
  return b;
}

// Smooths across triangles that share a vertex index. Vertices that merely lie in the same place,
// such as a lathe's seam or a box's corners, are summed separately and keep their hard edge.
void Mesh::recalculateNormals() {
  for (Vertex& v : vertices) v.normal = glm::vec3(0);
  // One or two indices left over at the end do not make a triangle and are ignored.
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    Vertex& a = vertices[indices[i]];
    Vertex& b = vertices[indices[i + 1]];
    Vertex& c = vertices[indices[i + 2]];
    // Left unnormalised on purpose: its length is twice the triangle's area, so large faces pull
    // the shared normal harder than slivers do.
    const glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
    a.normal += n;
    b.normal += n;
    c.normal += n;
  }
  // A vertex used by no triangle, or whose faces cancel out, has a zero sum and gets the up vector
  // instead of a division by zero.
  for (Vertex& v : vertices) v.normal = glm::length(v.normal) > 0 ? glm::normalize(v.normal) : glm::vec3(0, 1, 0);
  ++version;
}

// Each face has four vertices of its own, 24 in all, because a corner shared by three faces could
// hold only one normal.
std::shared_ptr<Mesh> Mesh::box(glm::vec3 size) {
  auto m = std::make_shared<Mesh>();
  m->name = "box";
  const glm::vec3 h = size * 0.5f;
  const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const glm::vec3& n : normals) {
    // Two axes spanning the face.
    const glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    const glm::vec3 v = glm::cross(n, u);
    // The products are per component, so c reaches the face's centre and du, dv its edges. For
    // size (2,4,6) and n = (1,0,0): h = (1,2,3), c = (1,0,0), du = (0,2,0), dv = (0,0,3), giving
    // corners at x = 1, y = ±2, z = ±3.
    const glm::vec3 c = n * h;
    const glm::vec3 du = u * h;
    const glm::vec3 dv = v * h;
    const std::uint32_t a = addVertex(*m, c - du - dv, n, {0, 0});
    const std::uint32_t b = addVertex(*m, c + du - dv, n, {1, 0});
    const std::uint32_t cc = addVertex(*m, c + du + dv, n, {1, 1});
    const std::uint32_t d = addVertex(*m, c - du + dv, n, {0, 1});
    addQuad(*m, a, b, cc, d);
  }
  return m;
}

namespace {
// How far a lathe of `segments` around and rings `latStep` radians apart (on a sphere of this
// radius) strays from the true surface: the depth of a face's centre below the sphere.
float latheError(float radius, int segments, float latStep) {
  // For radius 1, four segments and a latStep of pi/2 both cosines are 0.707, so the error is 1 -
  // 0.5 = 0.5. A latStep of 0 leaves only the error around the axis.
  return radius * (1.0f - std::cos(kPi / static_cast<float>(segments)) * std::cos(latStep * 0.5f));
}

// A shape built at `segments` and, as its levels of detail, at half and a quarter of them (never
// fewer than four).
MeshPtr withLods(int segments, const std::function<MeshPtr(int)>& build) {
  MeshPtr m = build(segments);
  int last = segments;
  for (int s : {segments / 2, segments / 4}) {
    s = std::max(4, s);
    // The floor of four can make a level no coarser than the one before, and such a level is
    // dropped. 16 segments give levels of 8 and 4; 6 give a single level of 4, since 3 and 1 are
    // both raised to 4; 4 give none.
    if (s >= last) continue;
    m->lods.push_back(build(s));
    last = s;
  }
  // Records which version of the mesh the levels were built from; a later change to version makes
  // the two numbers differ.
  m->lodVersion = m->version;
  return m;
}

MeshPtr buildSphere(float radius, int segments) {
  auto m = std::make_shared<Mesh>();
  m->name = "sphere";
  // Half as many stacks as segments makes the angle from ring to ring about that from column to
  // column, and at least two leave a ring between the poles.
  const int stacks = std::max(2, segments / 2);
  std::vector<Ring> rings;
  for (int i = 0; i <= stacks; ++i) {
    const float t = kPi * static_cast<float>(i) / static_cast<float>(stacks);  // 0 at the top
    const float r = std::sin(t);
    const float y = std::cos(t);
    rings.push_back({i == 0 || i == stacks ? 0.0f : r * radius,
                     y * radius,
                     {r, y},
                     static_cast<float>(i) / static_cast<float>(stacks)});
  }
  addLathe(*m, rings, segments);
  m->lodError = latheError(radius, segments, kPi / static_cast<float>(stacks));
  return m;
}

MeshPtr buildCapsule(float radius, float height, int segments, int capStacks) {
  auto m = std::make_shared<Mesh>();
  m->name = "capsule";
  // The height includes both caps, so this is half the straight part: height 2 and radius 0.5 give
  // 0.5, with the pole at y = 1. A height below twice the radius gives 0, and the shape becomes a
  // sphere of the full radius.
  const float half = std::max(0.0f, height * 0.5f - radius);
  std::vector<Ring> rings;
  for (int i = 0; i <= capStacks; ++i) {  // top cap, pole first
    const float t = 0.5f * kPi * static_cast<float>(i) / static_cast<float>(capStacks);
    rings.push_back({i == 0 ? 0.0f : std::sin(t) * radius, half + std::cos(t) * radius, {std::sin(t), std::cos(t)}, 0});
  }
  // The equator appears twice, at +half and -half; the lathe strip between those two rings is the
  // capsule's straight side.
  for (int i = 0; i <= capStacks; ++i) {  // bottom cap, equator first
    const float t = 0.5f * kPi + 0.5f * kPi * static_cast<float>(i) / static_cast<float>(capStacks);
    rings.push_back(
        {i == capStacks ? 0.0f : std::sin(t) * radius, -half + std::cos(t) * radius, {std::sin(t), std::cos(t)}, 1});
  }
  // v follows the height and needs the last ring's y, so it is filled in once all rings exist. The
  // floor avoids dividing by zero for a capsule of no height.
  for (std::size_t i = 0; i < rings.size(); ++i)
    rings[i].v = (rings[0].y - rings[i].y) / std::max(1e-6f, rings[0].y - rings.back().y);
  addLathe(*m, rings, segments);
  m->lodError = latheError(radius, segments, 0.5f * kPi / static_cast<float>(capStacks));
  return m;
}

MeshPtr buildCylinder(float radius, float height, int segments) {
  auto m = std::make_shared<Mesh>();
  m->name = "cylinder";
  const float h = height * 0.5f;
  // Two rings with purely radial normals make the wall; the caps are separate discs because their
  // normals differ at the same rim.
  addLathe(*m, {{radius, h, {1, 0}, 0}, {radius, -h, {1, 0}, 1}}, segments);
  addDisc(*m, radius, h, 1, segments);
  addDisc(*m, radius, -h, -1, segments);
  m->lodError = latheError(radius, segments, 0.0f);
  return m;
}
}  // namespace

std::shared_ptr<Mesh> Mesh::sphere(float radius, int segments) {
  return withLods(std::max(4, segments), [radius](int s) { return buildSphere(radius, s); });
}

std::shared_ptr<Mesh> Mesh::capsule(float radius, float height, int segments) {
  const int full = std::max(4, segments);
  // The coarsest level (four segments, drawn small and in the shadow map) ends in pointed caps.
  return withLods(full, [radius, height, full](int s) {
    // With 16 segments the levels have 4, 2 and 1 stacks per cap. The full shape never goes below
    // 2, even at four segments.
    return buildCapsule(radius, height, s, s == full ? std::max(2, s / 4) : std::max(s > 4 ? 2 : 1, s / 4));
  });
}

std::shared_ptr<Mesh> Mesh::cylinder(float radius, float height, int segments) {
  return withLods(std::max(3, segments), [radius, height](int s) { return buildCylinder(radius, height, s); });
}

std::shared_ptr<Mesh> Mesh::plane(float width, float depth, float uvRepeat) {
  auto m = std::make_shared<Mesh>();
  m->name = "plane";
  // Divided into cells of at most about 5 m: lighting and fog are worked out at the vertices.
  constexpr float kCell = 5.0f;
  // A 12 m side gives ceil(2.4) = 3 cells of 4 m. A side of zero still gets one cell, and beyond
  // 160 m the limit of 32 lets the cells grow past 5 m.
  const int nx = std::clamp(static_cast<int>(std::ceil(std::abs(width) / kCell)), 1, 32);
  const int nz = std::clamp(static_cast<int>(std::ceil(std::abs(depth) / kCell)), 1, 32);
  const glm::vec3 n(0, 1, 0);
  for (int z = 0; z <= nz; ++z) {
    for (int x = 0; x <= nx; ++x) {
      const float u = static_cast<float>(x) / static_cast<float>(nx),
                  v = static_cast<float>(z) / static_cast<float>(nz);
      addVertex(*m, {(u - 0.5f) * width, 0, (v - 0.5f) * depth}, n, {u * uvRepeat, v * uvRepeat});
    }
  }
  for (int z = 0; z < nz; ++z) {
    for (int x = 0; x < nx; ++x) {
      // A row holds nx + 1 vertices, so a is the cell's corner in row z and e the same column in
      // row z + 1.
      const auto a = static_cast<std::uint32_t>(z * (nx + 1) + x);
      const auto e = static_cast<std::uint32_t>((z + 1) * (nx + 1) + x);
      addQuad(*m, a, a + 1, e + 1, e);
    }
  }
  return m;
}

std::shared_ptr<Mesh> Mesh::fromTriangles(std::string name, const std::vector<glm::vec3>& positions,
                                          const std::vector<std::uint32_t>& indices) {
  auto m = std::make_shared<Mesh>();
  m->name = std::move(name);
  // The caller's winding is kept, unlike in addTriangle, and the normal follows from it, so a face
  // may point either way.
  m->doubleSided = true;
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    // Checked before positions is read. The exception discards the half-built mesh.
    if (indices[i] >= positions.size() || indices[i + 1] >= positions.size() || indices[i + 2] >= positions.size())
      throw std::out_of_range("mesh '" + m->name + "': triangle index out of range");
    const glm::vec3 a = positions[indices[i]], b = positions[indices[i + 1]], c = positions[indices[i + 2]];
    glm::vec3 n = glm::cross(b - a, c - a);
    n = glm::length(n) > 0 ? glm::normalize(n) : glm::vec3(0, 1, 0);
    // Planar UVs on the plane the face mostly lies in, one unit per metre.
    const glm::vec3 an = glm::abs(n);
    auto uvOf = [&](const glm::vec3& p) {
      // Ties go to y first, then x: a normal of (0.9, 0.3, 0.3) maps by z and y, while a 45-degree
      // slope between x and y maps by x and z as a floor does.
      if (an.y >= an.x && an.y >= an.z) return glm::vec2(p.x, p.z);
      if (an.x >= an.z) return glm::vec2(p.z, p.y);
      return glm::vec2(p.x, p.y);
    };
    const std::uint32_t base = static_cast<std::uint32_t>(m->vertices.size());
    m->vertices.push_back({a, n, uvOf(a)});
    m->vertices.push_back({b, n, uvOf(b)});
    m->vertices.push_back({c, n, uvOf(c)});
    m->indices.insert(m->indices.end(), {base, base + 1, base + 2});
  }
  return m;
}

Mesh::~Mesh() {
  // Buffer names mean something only in the context that made them, so the context is handed over
  // too. A mesh with no buffers skips the call.
  if (gpuVao || gpuVbo || gpuEbo) detail::freeMeshBuffers(gpuVao, gpuVbo, gpuEbo, gpuContext);
}

// ---------------------------------------------------------------------------------------------
// Mesh renderers

namespace {
// Created on first use, so it does not depend on the order in which static objects are set up. The
// pointers are not owned: a renderer must leave through onDisable before it goes away.
std::vector<MeshRenderer*>& registry() {
  static std::vector<MeshRenderer*> r;
  return r;
}
}  // namespace

// This is the live list, not a copy: enabling or disabling a renderer while walking it changes it,
// and removal reorders it.
const std::vector<MeshRenderer*>& MeshRenderer::all() { return registry(); }

namespace {
std::uint64_t drawnFrames = 0;
std::uint64_t enabledRenderers = 0;                     // (never reset: lists gathered before must see a change)
StaticReset drawnFramesReset([] { drawnFrames = 0; });  // a new run has drawn nothing yet
}  // namespace

std::uint64_t drawnFrame() { return drawnFrames; }
// Counts up before returning, so the first frame is 1 and 0 means that none has been drawn.
std::uint64_t beginDrawnFrame() { return ++drawnFrames; }
std::uint64_t rendererEnableCount() { return enabledRenderers; }
void detail::countRendererEnabled() { ++enabledRenderers; }

void MeshRenderer::onEnable() {
  // A slot of -1 means not registered. A second call changes nothing, neither the list nor the
  // enable count.
  if (slot_ != static_cast<std::size_t>(-1)) return;
  detail::countRendererEnabled();
  slot_ = registry().size();
  registry().push_back(this);
}

void MeshRenderer::onDisable() {
  if (slot_ == static_cast<std::size_t>(-1)) return;
  auto& r = registry();
  // Removes in constant time by moving the last renderer into the gap and telling it its new slot.
  // With A, B, C in slots 0 to 2, removing A puts C in slot 0. If this is the last one it is
  // copied onto itself, so its own slot_ must be cleared after the move, not before.
  r[slot_] = r.back();
  r[slot_]->slot_ = slot_;
  r.pop_back();
  slot_ = static_cast<std::size_t>(-1);
}

// Covers a renderer destroyed while still enabled; after an earlier onDisable it does nothing.
void MeshRenderer::onDestroy() { onDisable(); }

Bounds MeshRenderer::worldBounds() const {
  // Without a mesh the box shrinks to a point at the transform's position.
  if (!mesh) return {transform().position(), transform().position()};
  const Bounds local = mesh->bounds();
  const glm::mat4 m = transform().localToWorldMatrix();
  // Starts inside out, so the first corner replaces both ends.
  Bounds out{glm::vec3(1e30f), glm::vec3(-1e30f)};
  for (int i = 0; i < 8; ++i) {
    // The three bits of i pick max or min per axis: i = 5 is max x, min y, max z. Boxing the
    // turned corners encloses the mesh, though a rotated box comes out larger than a tight fit.
    const glm::vec3 corner((i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                           (i & 4) ? local.max.z : local.min.z);
    const glm::vec3 w = glm::vec3(m * glm::vec4(corner, 1));
    out.min = glm::min(out.min, w);
    out.max = glm::max(out.max, w);
  }
  return out;
}

}  // namespace ql
