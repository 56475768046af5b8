// Transform world queries against the plain 4x4 matrix products they stand for: hierarchies with
// rotations, non-uniform and negative scales, and one deeper than the transform's inline walk.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "support/engine_fixture.h"

using namespace ql;

namespace {

// ---- the reference: full matrices, recursively up the parents
glm::mat4 refLocal(const Transform& t) {
  // Translation times rotation times scale, so a point is scaled first, then turned, then moved.
  // Swapping the factors would change every expected value below.
  glm::mat4 m = glm::translate(glm::mat4(1.0f), t.localPosition);
  m *= glm::mat4_cast(t.localRotation);
  return glm::scale(m, t.localScale);
}
// The parent's matrix goes on the left, and the recursion ends at a root, whose world matrix is
// its local one.
glm::mat4 refWorld(const Transform& t) { return t.parent() ? refWorld(*t.parent()) * refLocal(t) : refLocal(t); }
// Only rotations are multiplied here. Under a mirroring or non-uniform scale the result is
// therefore not what could be read out of refWorld's upper 3x3 part.
glm::quat refRotation(const Transform& t) {
  return t.parent() ? refRotation(*t.parent()) * t.localRotation : t.localRotation;
}
// A plain per-axis product that ignores the rotations in between: the turned parent (2, 1, 3) and
// its child (1, 4, 0.5) give (2, 4, 1.5).
glm::vec3 refScale(const Transform& t) { return t.parent() ? refScale(*t.parent()) * t.localScale : t.localScale; }
// The node's own rotation and scale have no part in where it stands, so only the parent's matrix
// is applied.
glm::vec3 refPosition(const Transform& t) {
  return t.parent() ? glm::vec3(refWorld(*t.parent()) * glm::vec4(t.localPosition, 1.0f)) : t.localPosition;
}

struct Level {
  glm::vec3 position;
  glm::vec3 euler;  // degrees
  glm::vec3 scale;
};

struct Hierarchy {
  std::string name;
  std::vector<Level> levels;  // root first
};

// Thirty levels whose values change with depth, so a skipped or repeated level shows. The scales
// stay near 1 to keep the product small: 1.02 to the 30th is about 1.8 on x.
std::vector<Level> deepChain() {
  std::vector<Level> out;
  for (int i = 0; i < 30; ++i) {
    const float f = static_cast<float>(i);
    out.push_back(
        {{0.3f + 0.1f * f, -0.2f * f, 0.5f}, {7.0f + f, -11.0f + 2 * f, 3.0f * f}, {1.02f, 0.97f + 0.002f * f, 1.01f}});
  }
  return out;
}

const std::vector<Hierarchy>& hierarchies() {
  // The names become test name suffixes, so each must be unique and hold only letters, digits and
  // underscores.
  static const std::vector<Hierarchy> all{
      {"Root", {{{3, -2, 7}, {10, 20, 30}, {2, 0.5f, 1.5f}}}},
      {"TurnedParentNonUniformScale", {{{10, 0, 0}, {0, 90, 0}, {2, 1, 3}}, {{1, 2, 3}, {45, 0, -30}, {1, 4, 0.5f}}}},
      {"FourLevelsWithAMirror",
       {{{-4, 1, 2}, {15, -70, 5}, {1.5f, 1.5f, 1.5f}},
        {{0.5f, 0.25f, -1}, {0, 0, 90}, {-1, 2, 1}},
        {{2, 0, 0}, {-35, 12, 80}, {0.3f, 0.7f, 1.1f}},
        {{0, -1, 0.5f}, {170, 5, -45}, {1, 1, 2}}}},
      {"DeeperThanTheInlineWalk", deepChain()},
  };
  return all;
}

class TransformMath : public ql::test::EngineTest, public ::testing::WithParamInterface<Hierarchy> {
 protected:
  // Builds the chain and returns its leaf.
  Transform& build() {
    Transform* parent = nullptr;
    int i = 0;
    for (const Level& l : GetParam().levels) {
      Transform& t = engine().createObject("level" + std::to_string(i++)).transform();
      // Parenting comes before the local values are set, so whatever setParent leaves in them is
      // overwritten.
      if (parent) t.setParent(parent, false);
      t.localPosition = l.position;
      t.localRotation = eulerToQuat(l.euler);
      t.localScale = l.scale;
      chain.push_back(&t);
      parent = &t;
    }
    // Needs at least one level; with none, parent would still be null here.
    return *parent;
  }
  // Root first, in the order of the levels, and filled by build(). The pointers do not own the
  // transforms.
  std::vector<Transform*> chain;
};

// Within float rounding of the values' size.
void expectNear(const glm::vec3& got, const glm::vec3& want, const std::string& what) {
  // The tolerance is absolute up to 1 and relative above it: a wanted 50 allows 1e-4.
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(got[k], want[k], 2e-6f * std::max(1.0f, std::abs(want[k]))) << what << " [" << k << "]";
}

TEST_P(TransformMath, WorldQueriesMatchTheFullMatrixProducts) {
  emptyScene();
  build();
  const glm::vec3 probe(0.7f, -1.3f, 2.1f);
  for (Transform* t : chain) {
    const std::string at = t->gameObject().name();
    const glm::mat4 got = t->localToWorldMatrix(), want = refWorld(*t);
    for (int c = 0; c < 4; ++c)
      expectNear(glm::vec3(got[c]), glm::vec3(want[c]), at + " matrix column " + std::to_string(c));
    // Compared exactly: the bottom row of an affine matrix involves no rounding. glm indexes by
    // column first, hence got[c][3].
    EXPECT_EQ(glm::vec4(got[0][3], got[1][3], got[2][3], got[3][3]), glm::vec4(0, 0, 0, 1)) << at;
    const glm::mat4 local = t->localMatrix(), wantLocal = refLocal(*t);
    for (int c = 0; c < 4; ++c)
      expectNear(glm::vec3(local[c]), glm::vec3(wantLocal[c]), at + " local column " + std::to_string(c));
    expectNear(t->position(), refPosition(*t), at + " position");
    expectNear(t->lossyScale(), refScale(*t), at + " lossyScale");
    const glm::quat q = t->rotation(), wq = refRotation(*t);
    // q and -q are the same rotation, so the sign of the dot product is dropped.
    EXPECT_NEAR(std::abs(glm::dot(q, wq)), 1.0f, 1e-6f) << at << " rotation";
    expectNear(t->transformPoint(probe), glm::vec3(refWorld(*t) * glm::vec4(probe, 1.0f)), at + " transformPoint");
    const glm::vec3 world = t->transformPoint(probe);
    // A round trip through the transform's own two methods, while the line before the probe's
    // world point checks against the reference.
    expectNear(t->inverseTransformPoint(world), probe, at + " inverseTransformPoint");
    // Inverting magnifies rounding, so this check is looser than expectNear.
    const glm::mat4 inv = t->worldToLocalMatrix(), wantInv = glm::inverse(refWorld(*t));
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(inv[c][r], wantInv[c][r], 1e-4f * std::max(1.0f, std::abs(wantInv[c][r])))
            << at << " inverse " << c << r;
  }
}

TEST_P(TransformMath, SetPositionLandsWhereTheInverseMatrixPutsIt) {
  emptyScene();
  Transform& leaf = build();
  for (const glm::vec3& target : {glm::vec3(0), glm::vec3(5, -3, 12), glm::vec3(-40, 8, 0.25f)}) {
    // The wanted value depends on the parents alone, so the leaf need not be reset between
    // targets.
    const glm::vec3 want =
        leaf.parent() ? glm::vec3(glm::inverse(refWorld(*leaf.parent())) * glm::vec4(target, 1.0f)) : target;
    leaf.setPosition(target);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(leaf.localPosition[k], want[k], 1e-4f * std::max(1.0f, std::abs(want[k]))) << "local " << k;
    // the world position read back is the one set
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(leaf.position()[k], target[k], 1e-4f * std::max(1.0f, std::abs(target[k]))) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Hierarchies, TransformMath, ::testing::ValuesIn(hierarchies()),
                         [](const ::testing::TestParamInfo<Hierarchy>& i) { return i.param.name; });

}  // namespace
