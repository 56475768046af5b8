// Levels of detail of the curved procedural meshes: each level is coarser than the one before,
// and its stated error really bounds how far its surface strays from the true shape (the
// renderer trusts that number to keep the change under a pixel on screen).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/render.h"

namespace ql {
namespace {

struct Shape {
  const char* name;
  std::function<MeshPtr(int)> make;
  // Distance of a point from the true surface (outward positive).
  std::function<float(const glm::vec3&)> surfaceDistance;
};

constexpr float kR = 0.4f, kH = 2.0f;

float capsuleDistance(const glm::vec3& p) {
  const float half = kH * 0.5f - kR;
  const glm::vec3 onAxis(0, std::clamp(p.y, -half, half), 0);
  return glm::length(p - onAxis) - kR;
}

float cylinderDistance(const glm::vec3& p) {
  const float radial = std::sqrt(p.x * p.x + p.z * p.z) - kR;
  const float vertical = std::abs(p.y) - kH * 0.5f;
  return std::max(radial, vertical);  // inside or on the surface: the larger one is the nearest side
}

const Shape kShapes[] = {
    {"sphere", [](int s) { return Mesh::sphere(kR, s); }, [](const glm::vec3& p) { return glm::length(p) - kR; }},
    {"capsule", [](int s) { return Mesh::capsule(kR, kH, s); }, capsuleDistance},
    {"cylinder", [](int s) { return Mesh::cylinder(kR, kH, s); }, cylinderDistance},
};

// The largest distance from the true surface over the vertices, the triangles' centres and the
// middles of their edges (a quad's diagonal runs through its deepest point).
float worstError(const Mesh& m, const Shape& shape) {
  float worst = 0;
  for (const Vertex& v : m.vertices) worst = std::max(worst, std::abs(shape.surfaceDistance(v.position)));
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const glm::vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                    c = m.vertices[m.indices[i + 2]].position;
    for (const glm::vec3& p : {(a + b + c) / 3.0f, (a + b) * 0.5f, (b + c) * 0.5f, (c + a) * 0.5f})
      worst = std::max(worst, std::abs(shape.surfaceDistance(p)));
  }
  return worst;
}

TEST(MeshLod, LevelsGetCoarserAndTheirErrorBoundsTheShape) {
  for (const Shape& shape : kShapes) {
    for (int segments : {10, 16, 32}) {
      SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(segments));
      const MeshPtr m = shape.make(segments);
      ASSERT_EQ(m->lodVersion, m->version);
      ASSERT_EQ(m->lods.size(), 2u);
      const Mesh* previous = m.get();
      EXPECT_LE(worstError(*m, shape), m->lodError * 1.001f + 1e-5f);
      for (const MeshPtr& level : m->lods) {
        EXPECT_LT(level->indices.size(), previous->indices.size());
        EXPECT_GT(level->lodError, previous->lodError);
        EXPECT_LE(worstError(*level, shape), level->lodError * 1.001f + 1e-5f);
        EXPECT_EQ(level->name, m->name);
        EXPECT_EQ(level->bounds().max.y, m->bounds().max.y);  // the same height, caps included
        previous = level.get();
      }
    }
  }
}

TEST(MeshLod, CoarsestLevelHasFourSegmentsAndFewMeshesHaveNone) {
  EXPECT_EQ(Mesh::sphere(kR, 16)->lods.back()->vertices.size(), Mesh::sphere(kR, 4)->vertices.size());
  EXPECT_TRUE(Mesh::sphere(kR, 4)->lods.empty());
  EXPECT_EQ(Mesh::capsule(kR, kH, 6)->lods.size(), 1u);  // 6 -> 4 only
  EXPECT_TRUE(Mesh::cylinder(kR, kH, 3)->lods.empty());
  EXPECT_TRUE(Mesh::box()->lods.empty());
  EXPECT_TRUE(Mesh::plane()->lods.empty());
}

TEST(MeshLod, EditingAMeshRetiresItsLevels) {
  const MeshPtr m = Mesh::capsule(kR, kH, 16);
  m->vertices[0].position.y += 1.0f;
  ++m->version;
  EXPECT_NE(m->lodVersion, m->version);  // the renderer draws the edited mesh itself
}

}  // namespace
}  // namespace ql
