// The shipped models: they load, carry the bone and child names the game looks up and the
// clips the controllers name, and their skins bind to the rig; broken files fail with a message.
#include <gtest/gtest.h>

#include <fstream>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/model.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

// Loads model files and checks their nodes, skins and clips against the names and shapes listed
// here. A failed load is recorded as a non-fatal failure with the loader's message and the empty
// pointer is still returned, so callers assert on it before reading the model. Nodes sit in one
// flat array and refer to parents, children and meshes by index, so world poses are found by
// climbing parent indices until one is negative. The last two tests turn a model into engine
// transforms and give the loader unusable paths.
ModelPtr load(const std::string& name) {
  std::string error;
  ModelPtr m = loadModel(modelPath(name), &error);
  EXPECT_TRUE(m) << error;
  return m;
}

// These 19 names also set the exact number of bones the instantiated mannequin's skin must have,
// so a name added here needs a joint in that model too.
const char* const kBones[] = {"Hips",          "Spine",         "Chest",        "Neck",          "Head",
                              "LeftUpperArm",  "LeftLowerArm",  "LeftHand",     "RightUpperArm", "RightLowerArm",
                              "RightHand",     "LeftUpperLeg",  "LeftLowerLeg", "LeftFoot",      "LeftToes",
                              "RightUpperLeg", "RightLowerLeg", "RightFoot",    "RightToes"};

class CharacterModel : public ::testing::TestWithParam<const char*> {};

TEST_P(CharacterModel, HasTheRigTheSkinAndTheClips) {
  ModelPtr m = load(GetParam());
  ASSERT_TRUE(m);
  for (const char* bone : kBones) EXPECT_GE(m->findNode(bone), 0) << bone;
  ASSERT_EQ(m->skins.size(), 1u);
  // The bind pose: every joint's inverse bind undoes its world matrix.
  const ModelSkin& skin = m->skins[0];
  for (std::size_t j = 0; j < skin.joints.size(); ++j) {
    glm::mat4 world(1.0f);
    // Climbs from the joint to the root, putting each parent's matrix on the left so that the
    // joint's own transform applies first. A joint at y 1 under an unrotated parent at y 2 ends at
    // y 3.
    for (int n = skin.joints[j]; n >= 0; n = m->nodes[static_cast<std::size_t>(n)].parent) {
      const BonePose& p = m->nodes[static_cast<std::size_t>(n)].pose;
      world = glm::translate(glm::mat4(1.0f), p.position) * glm::mat4_cast(p.rotation) * world;
    }
    const glm::mat4 id = world * skin.inverseBind[j];
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(id[c][r], c == r ? 1.0f : 0.0f, 1e-4f);
  }
  // The engine's axes: the left hand on -X, the head up, the toes forward.
  auto worldPos = [&](const char* name) {
    // Carries the node's origin up the tree, rotating by each pose before adding its position. For
    // a name that isn't found the loop doesn't run and the zero vector comes back, which fails all
    // four limits below.
    glm::vec3 p(0.0f);
    for (int n = m->findNode(name); n >= 0; n = m->nodes[static_cast<std::size_t>(n)].parent)
      p = m->nodes[static_cast<std::size_t>(n)].pose.rotation * p + m->nodes[static_cast<std::size_t>(n)].pose.position;
    return p;
  };
  EXPECT_LT(worldPos("LeftHand").x, -0.1f);
  EXPECT_GT(worldPos("RightHand").x, 0.1f);
  EXPECT_GT(worldPos("Head").y, 1.5f);
  EXPECT_GT(worldPos("LeftToes").z, 0.05f);
  // Skinned primitives with four weights a vertex that sum to one.
  std::size_t skinned = 0;
  for (const auto& mesh : m->meshes)
    for (const ModelPrimitive& p : mesh) {
      if (!p.skin) continue;
      ++skinned;
      ASSERT_EQ(p.skin->weights.size(), p.mesh->vertices.size());
      for (const glm::vec4& w : p.skin->weights) EXPECT_NEAR(w.x + w.y + w.z + w.w, 1.0f, 1e-4f);
      for (const glm::u16vec4& j : p.skin->joints) EXPECT_LT(j.x, skin.joints.size());
    }
  EXPECT_GE(skinned, 3u);  // shirt, trousers, skin, shoes: colours of their own
  for (const char* clip :
       {"Idle",        "Walk_F",        "Walk_BL",        "Run_R",        "CrouchIdle", "CrouchWalk_F", "AimIdle",
        "AimWalk_B",   "Jump",          "Fall",           "Climb",        "GetUpFront", "GetUpBack",    "Shoot_Pistol",
        "Shoot_Rifle", "Shoot_Shotgun", "Shoot_Launcher", "Reload_Rifle", "HitFront",   "HitBack",      "DeathBack",
        "DeathFront",  "Punch",         "Kick",           "Throw"}) {
    ClipPtr c = m->clip(clip);
    ASSERT_TRUE(c) << clip;
    EXPECT_GT(c->duration, 0.2f) << clip;
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, CharacterModel, ::testing::Values("mannequin", "enemy", "brute", "thrower", "pilot"));

class WeaponModel : public ::testing::TestWithParam<const char*> {};

TEST_P(WeaponModel, HasMeshBarrelAndGripsUnderItsFirstChild) {
  ModelPtr m = load(GetParam());
  ASSERT_TRUE(m);
  ASSERT_EQ(m->roots.size(), 1u);
  const ModelNode& root = m->nodes[static_cast<std::size_t>(m->roots[0])];
  std::vector<std::string> names;
  // Only direct children count, so a Barrel nested deeper fails. As siblings they share a parent
  // frame, which lets their local positions be compared without climbing the tree.
  for (int c : root.children) names.push_back(m->nodes[static_cast<std::size_t>(c)].name);
  for (const char* child : {"Mesh", "Barrel", "LeftHand", "RightHand"})
    EXPECT_NE(std::find(names.begin(), names.end(), child), names.end()) << child;
  // The muzzle is in front of the grip.
  EXPECT_GT(m->nodes[static_cast<std::size_t>(m->findNode("Barrel"))].pose.position.z,
            m->nodes[static_cast<std::size_t>(m->findNode("RightHand"))].pose.position.z + 0.1f);
  // The node's mesh is an index; at() throws when it is out of range, as a negative one is after
  // the cast, and gtest reports the throw as a failure.
  EXPECT_FALSE(
      m->meshes.at(static_cast<std::size_t>(m->nodes[static_cast<std::size_t>(m->findNode("Mesh"))].mesh)).empty());
  for (const char* clip : {"Idle", "Shoot", "Reload"}) EXPECT_TRUE(m->clip(clip)) << clip;
}

INSTANTIATE_TEST_SUITE_P(Shipped, WeaponModel, ::testing::Values("pistol", "rifle", "shotgun", "rocket_launcher"));

TEST(Model, RocketAndBulletHoleLoad) {
  ModelPtr rocket = load("rocket");
  ASSERT_TRUE(rocket);
  EXPECT_GE(rocket->findNode("Mesh"), 0);
  ModelPtr hole = load("bullet_hole");
  ASSERT_TRUE(hole);
  const auto& prim = hole->meshes.at(0).at(0);
  ASSERT_TRUE(prim.material.texture);
  EXPECT_EQ(prim.material.texture->width(), 64);
}

TEST(Model, InstantiatedBonesAreTransformsFoundByName) {
  Engine engine;
  ModelPtr m = load("mannequin");
  ASSERT_TRUE(m);
  GameObject& holder = engine.createObject("Player");
  instantiateModel(*m, holder);
  Transform* rig = holder.transform().find("Mannequin");
  ASSERT_TRUE(rig);
  // The slash-separated path also checks the parent order, since each bone has to be the child of
  // the one before it.
  Transform* hand = rig->find("Hips/Spine/Chest/LeftUpperArm/LeftLowerArm/LeftHand");
  ASSERT_TRUE(hand);
  EXPECT_NEAR(hand->position().y, 0.92f, 0.02f);
  auto* skinned = holder.getComponentInChildren<SkinnedMeshRenderer>();
  ASSERT_TRUE(skinned);
  EXPECT_EQ(skinned->bones.size(), std::size(kBones));
  std::vector<glm::mat4> mats;
  skinned->skinMatrices(mats);
  // A bone's world matrix cancels its inverse bind here, so the height offset, held in column 3,
  // row 1, must be 0.
  for (const glm::mat4& k : mats) EXPECT_NEAR(k[3][1], 0.0f, 1e-4f);  // bind pose: no movement
}

TEST(Model, BrokenFilesFailWithTheirName) {
  test::TempDir dir("model");
  const std::string garbage = (dir / "garbage.glb").string();
  // The temporary stream closes at the end of the statement, so the text is written out before the
  // loader opens the file.
  std::ofstream(garbage) << "not a model at all";
  const std::string missing = (dir / "missing.glb").string();
  for (const std::string& path : {garbage, missing}) {
    // A fresh string for each path keeps the first message from satisfying the second check.
    std::string error;
    EXPECT_FALSE(loadModel(path, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace ql
