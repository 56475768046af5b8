// The player character in the mission scene, headless on the virtual clock: its parts and the
// camera rig, the keyboard and mouse controls the README lists (moves relative to the camera,
// run, jump, crouch, shoulder swap, look with the right button held, the look pad), the life
// bar, and the arena's moves played with the real body: every climb height, the tunnel to
// crouch through, a ramp up to the lookout and the fall from it, and spawn points all reachable
// on the navigation mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/level/level_loader.h"
#include "content/player_settings.h"
#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/input/controller.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay_fixture.h"
#include "platform/animation.h"
#include "platform/input.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"

using namespace quillon;

namespace ql::test {
namespace {

glm::vec3 flat(glm::vec3 v) { return {v.x, 0.0f, v.z}; }
glm::vec3 flatUnit(glm::vec3 v) { return glm::normalize(flat(v)); }

class ArenaPlayerTest : public GameplayTest {
 protected:
  // Into play with the player standing at a free spot of the arena.
  void play(glm::vec3 at = {-4, 0, -10}) {
    toPlay();
    engine().runFrame();
    place(at);
  }
  void place(glm::vec3 at) {
    player().transform().setPosition(at);
    body().setVelocity(glm::vec3(0.0f));
    engine().runFor(0.5);
  }
  GameObject& player() { return *engine().find(quillon::kPlayerObject); }
  Rigidbody& body() { return *player().getComponent<Rigidbody>(); }
  PlayerBehaviour& character() { return *player().getComponent<PlayerBehaviour>(); }
  CameraBehaviour& cameraBehaviour() { return *player().getComponent<CameraBehaviour>(); }
  Transform& camera() { return Camera::main()->transform(); }
  Transform& yawPivot() { return engine().find("CameraYaw")->transform(); }
  glm::vec3 at() { return player().transform().position(); }
  void keys(const std::vector<KeyCode>& held, bool down) {
    for (KeyCode k : held) Input::feedKey(k, down);
  }
  // Holds the keys for the time and returns the ground velocity over its last half second.
  glm::vec3 holdAndMeasure(const std::vector<KeyCode>& held, double seconds) {
    keys(held, true);
    engine().runFor(seconds - 0.5);
    const glm::vec3 from = at();
    engine().runFor(0.5);
    const glm::vec3 velocity = flat(at() - from) / 0.5f;
    keys(held, false);
    engine().runFor(0.5);
    return velocity;
  }
  // Turns the camera with the mouse (right button held), as a desktop player looks around.
  void look(float pixels) {
    Input::feedMouseButton(1, true);
    engine().runFrame();
    Input::feedMouseMotion({640 + pixels, 360}, {pixels, 0});
    engine().runFrame();
    Input::feedMouseButton(1, false);
    engine().runFrames(2);
  }
};

TEST_F(ArenaPlayerTest, ThePlayerIsTheCharacterWithItsModelAndItsCameraRig) {
  openGameplay();
  GameObject& p = player();
  EXPECT_TRUE(p.compareTag("Player"));
  ASSERT_NE(p.getComponent<Rigidbody>(), nullptr);
  EXPECT_FALSE(body().isKinematic);
  EXPECT_EQ(body().constraints & kFreezeRotation, kFreezeRotation);
  const CapsuleCollider* capsule = p.getComponent<CapsuleCollider>();
  ASSERT_NE(capsule, nullptr);
  EXPECT_FLOAT_EQ(capsule->radius, 0.3f);
  EXPECT_FLOAT_EQ(capsule->height, 1.8f);
  EXPECT_FLOAT_EQ(capsule->center.y, 0.9f);
  ASSERT_NE(p.getComponent<Controller>(), nullptr);
  ASSERT_NE(p.getComponent<PlayerBehaviour>(), nullptr);
  ASSERT_NE(p.getComponent<CameraBehaviour>(), nullptr);

  // The first child is the model that turns, with its animator running the player controller.
  ASSERT_GT(p.transform().childCount(), 1);
  GameObject& model = p.transform().child(0)->gameObject();
  EXPECT_EQ(model.name(), "PlayerModel");
  EXPECT_EQ(character().transformToRotate.get(), &model);
  ASSERT_NE(character().playerAnimator.get(), nullptr);
  const Transform* up = &character().playerAnimator->transform();
  while (up && up != &model.transform()) up = up->parent();
  EXPECT_EQ(up, &model.transform()) << "the animator sits on the model";

  // The rig, each part the first child of the one before, ends in the only camera: the main one.
  const char* rig[] = {"CameraRig", "CameraYaw", "CameraPitch", "Main Camera"};
  Transform* part = &p.transform();
  for (const char* name : rig) {
    Transform* next = part->find(name);
    ASSERT_NE(next, nullptr) << name;
    EXPECT_EQ(part == &p.transform() ? next : part->child(0), next) << name;
    part = next;
  }
  int screenCameras = 0;  // the radar's map camera draws into a texture
  for (const Camera* c : engine().findObjectsOfType<Camera>()) screenCameras += c->targetTexture == nullptr;
  EXPECT_EQ(screenCameras, 1) << "no fixed camera beside the rig";
  ASSERT_NE(Camera::main(), nullptr);
  EXPECT_EQ(&Camera::main()->transform(), part);
  EXPECT_EQ(character().cam.get(), &part->gameObject());
  EXPECT_EQ(character().cameraParent->name(), "CameraRig");
}

// The stride ("Move") and the facing after a move starts: the keys follow input.keyboard_response
// (snappy by default), an on-screen stick keeps the animation's own 10 per second.
TEST_F(ArenaPlayerTest, TheStrideAndFacingFollowTheKeysAsFastAsTheKeyboardResponseSays) {
  struct Case {
    const char* what;
    float response;          // input.keyboard_response
    bool stick;              // the move comes from an on-screen stick instead of D
    float minMove, maxMove;  // "Move" 0.1 s after the start
  };
  const Case cases[] = {
      {"keys, default 0.1 s", 0.1f, false, 0.93f, 1.01f},
      {"keys, 0.3 s (the animation's own)", 0.3f, false, 0.55f, 0.75f},
      {"keys, at once", 0.0f, false, 0.99f, 1.01f},
      {"stick, whatever the setting", 0.1f, true, 0.55f, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quillon::PlayerSettings s;
    s.keyboardResponse = c.response;
    quillon::applyPlayerSettings(s);
    play();
    place({-6, 0, -16});
    PlayerBehaviour& p = character();
    EXPECT_FLOAT_EQ(p.controller->keyboardResponse, c.response) << "the setting reaches the controller";
    const glm::vec3 right = flatUnit(camera().right());
    if (c.stick) TouchControls::setAxis("Horizontal", 1.0f, 77);
    else Input::feedKey(KeyCode::D, true);
    engine().runFor(0.1);
    const float move = p.playerAnimator->getFloat("Move");
    EXPECT_GE(move, c.minMove);
    EXPECT_LE(move, c.maxMove);
    EXPECT_EQ(p.controller->keyboardMove, !c.stick);
    // Facing: the model has turned most of the way toward the move (right of the camera) when snappy.
    const float facing = glm::dot(flatUnit(p.turnedTransform().forward()), right);
    if (c.minMove > 0.9f) EXPECT_GT(facing, 0.95f);
    else EXPECT_LT(facing, 0.95f);
    if (c.stick) TouchControls::releaseAxis("Horizontal", 77);
    else Input::feedKey(KeyCode::D, false);
    engine().runFor(0.5);
    engine().loadSceneNow(4);
    engine().runFrame();
  }
  quillon::applyPlayerSettings(quillon::PlayerSettings());
}

TEST_F(ArenaPlayerTest, MoveKeysWalkAndRunAlongTheCamerasFlattenedAxes) {
  play();
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    float forward, right;  // expected direction in the camera's flattened frame
    float speed;
  };
  const Case cases[] = {
      {"W", {KeyCode::W}, 1, 0, 2.3f},
      {"S", {KeyCode::S}, -1, 0, 2.3f},
      {"D", {KeyCode::D}, 0, 1, 2.3f},
      {"A", {KeyCode::A}, 0, -1, 2.3f},
      {"up arrow", {KeyCode::UpArrow}, 1, 0, 2.3f},
      {"W with the run key", {KeyCode::W, KeyCode::LeftShift}, 1, 0, 4.6f},
      {"W and D", {KeyCode::W, KeyCode::D}, 0.7071f, 0.7071f, 2.3f},
  };
  for (const float yaw : {0.0f, 120.0f}) {
    if (yaw != 0.0f) look(yaw);
    const glm::vec3 forward = flatUnit(camera().forward()), right = flatUnit(camera().right());
    if (yaw != 0.0f) {
      EXPECT_LT(glm::dot(forward, glm::vec3(0, 0, 1)), 0.9f) << "the mouse turned the camera";
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", after looking " + std::to_string(yaw) + " px");
      place({-6, 0, -16});  // open ground for 8 m every way
      const glm::vec3 v = holdAndMeasure(c.keys, 2.0);
      EXPECT_NEAR(glm::length(v), c.speed, 0.35f);
      const glm::vec3 want = forward * c.forward + right * c.right;
      EXPECT_GT(glm::dot(glm::normalize(v), want), 0.97f);
    }
  }
  // The model turned to face the last movement.
  EXPECT_GT(glm::dot(flatUnit(character().transformToRotate->transform().forward()),
                     glm::normalize(flatUnit(camera().forward()) + flatUnit(camera().right()))),
            0.9f);
}

TEST_F(ArenaPlayerTest, SpaceJumpsCCrouchesAndQSwapsTheShoulder) {
  play({-6, 0, -16});
  // Space: up off the ground and back down.
  Input::feedKey(KeyCode::Space, true);
  engine().runFrame();
  Input::feedKey(KeyCode::Space, false);
  float highest = 0.0f;
  for (int i = 0; i < 60; ++i) {
    engine().runFrame();
    highest = std::max(highest, at().y);
  }
  EXPECT_GT(highest, 0.8f);
  engine().runFor(1.0);
  EXPECT_NEAR(at().y, 0.0f, 0.05f);
  EXPECT_TRUE(character().grounded);

  // C: the capsule shrinks to the crouched size; C again: it stands up.
  const CapsuleCollider& capsule = *player().getComponent<CapsuleCollider>();
  for (const bool crouched : {true, false}) {
    Input::feedKey(KeyCode::C, true);
    engine().runFrame();
    Input::feedKey(KeyCode::C, false);
    engine().runFor(2.0);
    EXPECT_EQ(character().crouch, crouched);
    EXPECT_NEAR(capsule.height, crouched ? 1.35f : 1.8f, 0.03f);
  }

  // Q: the camera goes over the other shoulder and back.
  const float side = camera().localPosition.x;
  EXPECT_NEAR(side, 0.5f, 0.02f) << "the right shoulder first";
  for (const float expected : {-side, side}) {
    Input::feedKey(KeyCode::Q, true);
    engine().runFrame();
    Input::feedKey(KeyCode::Q, false);
    engine().runFor(1.0);
    EXPECT_NEAR(camera().localPosition.x, expected, 0.02f);
  }
}

TEST_F(ArenaPlayerTest, TheMouseLooksOnlyWithTheRightButtonHeldAndTheLookPadFeedsTheSameAxes) {
  play({-6, 0, -16});
  const auto yaw = [&] { return cameraBehaviour().camAngleX; };
  const auto pitch = [&] { return cameraBehaviour().camAngleZ; };
  const float yaw0 = yaw(), pitch0 = pitch();
  // Motion alone does not look.
  Input::feedMouseMotion({700, 300}, {60, -60});
  engine().runFrames(2);
  EXPECT_EQ(yaw(), yaw0);
  EXPECT_EQ(pitch(), pitch0);
  // With the right button held: right turns right, up looks up.
  Input::feedMouseButton(1, true);
  engine().runFrame();
  Input::feedMouseMotion({760, 240}, {60, -60});
  engine().runFrames(2);
  Input::feedMouseButton(1, false);
  engine().runFrame();
  EXPECT_GT(yaw(), yaw0);
  EXPECT_LT(pitch(), pitch0);
  EXPECT_NEAR(yawPivot().eulerAngles().y, std::fmod(yaw() + 360.0f, 360.0f), 0.1f);
  // The on-screen look pad drives the same named axes.
  const float yaw1 = yaw();
  TouchControls::addAxisDelta("Mouse X", -5.0f);
  engine().runFrames(2);
  EXPECT_LT(yaw(), yaw1);
}

TEST_F(ArenaPlayerTest, DamageShortensTheHudsLifeBar) {
  play();
  GameObject* bar = engine().findIncludingInactive("LifeBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(character().life().LifeBar.get(), bar->getComponent<UiImage>());
  EXPECT_TRUE(visible("LifeBar")) << "on the HUD during play";
  EXPECT_FLOAT_EQ(bar->getComponent<UiImage>()->fillAmount, 1.0f);
  character().Damage(25.0f);
  EXPECT_FLOAT_EQ(bar->getComponent<UiImage>()->fillAmount, 0.75f);
}

// ---------------------------------------------------------------------------------------------
// The arena's moves with the real body

// The top of whatever lies under (x, z), by a ray from high above.
float topAt(float x, float z) {
  RaycastHit hit;
  QueryFilter f;
  f.triggers = QueryTriggerInteraction::Ignore;
  if (!physics::raycast({x, 30.0f, z}, {0, -1, 0}, &hit, 40.0f, f)) return -1.0f;
  return hit.point.y;
}

TEST_F(ArenaPlayerTest, ClimbableLedgesStandAtEveryHeightTheClimbCheckSees) {
  play();
  struct Case {
    const char* name;
    float top;
  };
  // The climb check sees tops 0.3 to 2.1 above the feet; a climb needs more than 1.0, so the
  // 1.0 ledge is the one that must not be climbed.
  const Case cases[] = {{"Ledge5", 1.0f}, {"Ledge6", 1.2f}, {"Ledge4", 1.5f}, {"Ledge2", 2.0f}};
  // What the check sees, not the climb: the arena's automatic climbing would carry the player up
  // the first ledge above 1.0 and on while it is placed at the next.
  character().controller->automaticClimb = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* ledge = engine().find(c.name);
    ASSERT_NE(ledge, nullptr);
    EXPECT_TRUE(ledge->compareTag("Climbable"));
    const glm::vec3 centre = ledge->transform().position();
    EXPECT_NEAR(topAt(centre.x, centre.z), c.top, 1e-3f);
    // Standing 0.6 in front of its south face, facing it: the player sees a climbable height
    // ahead, which also keeps it from jumping.
    const float south = centre.z - ledge->getComponent<BoxCollider>()->size.z / 2;
    place({centre.x, 0, south - 0.6f});
    Input::feedKey(KeyCode::W, true);
    engine().runFor(0.3);
    Input::feedKey(KeyCode::W, false);
    engine().runFrame();
    EXPECT_TRUE(character().climber().climbHit);
  }
}

TEST_F(ArenaPlayerTest, TheTunnelIsPassedCrouchedAndKeepsThePlayerCrouchedInside) {
  play({12.0f, 0, -24.5f});  // south of the tunnel, on its axis
  GameObject* roof = engine().find("TunnelRoof");
  ASSERT_NE(roof, nullptr);
  const float roofSouth = roof->transform().position().z - roof->getComponent<BoxCollider>()->size.z / 2;
  // Standing, the capsule's top meets the roof's edge: the player stays out.
  holdAndMeasure({KeyCode::W}, 2.0);
  EXPECT_LT(at().z, roofSouth);
  EXPECT_FALSE(character().crouch);
  // Crouched it walks in, and neither C nor Space stands it up under the roof.
  Input::feedKey(KeyCode::C, true);
  engine().runFrame();
  Input::feedKey(KeyCode::C, false);
  engine().runFor(1.5);
  const glm::vec3 v = holdAndMeasure({KeyCode::W}, 1.5);
  EXPECT_NEAR(glm::length(v), 1.0f, 0.2f) << "crouch speed";
  EXPECT_GT(at().z, roofSouth + 0.5f);
  EXPECT_LT(at().z, roofSouth + 2.0f) << "still under the roof";
  for (const KeyCode k : {KeyCode::C, KeyCode::Space}) {
    Input::feedKey(k, true);
    engine().runFrame();
    Input::feedKey(k, false);
    engine().runFor(1.0);
    EXPECT_TRUE(character().crouch);
  }
  EXPECT_LT(player().getComponent<CapsuleCollider>()->height, 1.45f);
  EXPECT_NEAR(at().y, 0.0f, 0.05f);
}

TEST_F(ArenaPlayerTest, TheRampCarriesThePlayerUpToTheLookoutAndTheFallFromItPassesFifteenMetresASecond) {
  GameObject* ramp = nullptr;
  play({-28.25f, 0, -15.0f});  // at the foot of the lookout's ramp
  ramp = engine().find("LookoutRamp");
  ASSERT_NE(ramp, nullptr);
  Input::feedKey(KeyCode::W, true);
  Input::feedKey(KeyCode::LeftShift, true);
  ASSERT_TRUE(engine().runUntil([&] { return at().z > 9.0f; }, 12)) << "stuck at " << at().x << ", " << at().z;
  Input::feedKey(KeyCode::W, false);
  Input::feedKey(KeyCode::LeftShift, false);
  engine().runFor(0.5);
  EXPECT_NEAR(at().y, 7.0f, 0.05f) << "on the platform";
  // Off its east edge: the fall is fast enough to ragdoll.
  float slowest = 0.0f;
  Input::feedKey(KeyCode::D, true);
  for (int i = 0; i < 240 && !(at().y < 0.05f && i > 10); ++i) {
    engine().runFrame();
    slowest = std::min(slowest, body().velocity().y);
  }
  Input::feedKey(KeyCode::D, false);
  EXPECT_LT(slowest, -15.0f);
  EXPECT_TRUE(character().ragdolled());
  EXPECT_NEAR(at().y, 0.0f, 0.3f) << "lying in the arena (the player follows the ragdoll's hips)";
  EXPECT_GT(at().x, -25.0f);
}

TEST_F(ArenaPlayerTest, TheMiddleRampIsWalkedOntoFromItsLowEdge) {
  GameObject* ramp = nullptr;
  play({0, 0, -7.0f});  // before the low edge of the ramp in the middle, facing up it
  ramp = engine().find("Ramp2");
  ASSERT_NE(ramp, nullptr);
  Input::feedKey(KeyCode::W, true);
  const bool up = engine().runUntil([&] { return at().z > 1.0f; }, 6);
  Input::feedKey(KeyCode::W, false);
  ASSERT_TRUE(up) << "stopped at " << at().x << ", " << at().y << ", " << at().z;
  EXPECT_GT(at().y, 1.0f) << "on the ramp, not beside it";
}

TEST_F(ArenaPlayerTest, TheStairsCarryThePlayerUpOntoTheLowLedgeWithoutAClimb) {
  play({1.0f, 0, 26.5f});  // before the foot of the stairs at the 1.2 ledge's west side
  ASSERT_NE(engine().find("LedgeStairs"), nullptr);
  character().controller->automaticClimb = false;  // walked up, not climbed
  Input::feedKey(KeyCode::D, true);                // the camera looks along +Z: right is up the stairs
  const bool up = engine().runUntil([&] { return at().x > 5.6f; }, 8);
  Input::feedKey(KeyCode::D, false);
  ASSERT_TRUE(up) << "stopped at " << at().x << ", " << at().y << ", " << at().z;
  engine().runFor(0.5);
  EXPECT_NEAR(at().y, 1.2f, 0.05f) << "standing on the ledge";
  EXPECT_FALSE(character().ragdolled());
  // The navigation mesh goes up them too: from their foot to the ledge's far end.
  openGameplay();
  std::vector<glm::vec3> corners;
  EXPECT_EQ(NavigationSystem::of(engine()).calculatePath({1.0f, 0, 26.5f}, {10.0f, 1.2f, 26.5f}, corners),
            NavMeshPathStatus::Complete);
  ASSERT_FALSE(corners.empty());
  EXPECT_NEAR(corners.back().y, 1.2f, 0.2f);
}

TEST_F(ArenaPlayerTest, EverySpawnPointIsReachableOnTheNavigationMeshFromThePlayersSpawn) {
  openGameplay();
  const glm::vec3 from = engine().find(quillon::kPlayerSpawnObject)->transform().position();
  NavigationSystem& nav = NavigationSystem::of(engine());
  for (const quillon::SpawnPoint* point : engine().findObjectsOfType<quillon::SpawnPoint>()) {
    std::vector<glm::vec3> corners;
    const glm::vec3 to = point->transform().position();
    EXPECT_EQ(nav.calculatePath(from, to, corners), NavMeshPathStatus::Complete) << point->name();
    ASSERT_FALSE(corners.empty()) << point->name();
    EXPECT_LT(glm::distance(corners.back(), to), 0.2f) << point->name();
  }
}

}  // namespace
}  // namespace ql::test
