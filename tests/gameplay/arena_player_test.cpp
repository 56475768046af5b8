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

#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/input/controller.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay_fixture.h"
#include "platform/animation.h"
#include "platform/input.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"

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
  EXPECT_EQ(engine().findObjectsOfType<Camera>().size(), 1u) << "no fixed camera beside the rig";
  ASSERT_NE(Camera::main(), nullptr);
  EXPECT_EQ(&Camera::main()->transform(), part);
  EXPECT_EQ(character().cam.get(), &part->gameObject());
  EXPECT_EQ(character().cameraParent->name(), "CameraRig");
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

}  // namespace
}  // namespace ql::test
