// The player as the game's level builds it, for tests: a dynamic capsule with the controller
// (Space jump, LeftShift run, C crouch) and PlayerBehaviour, and under it the "Model" object
// holding the mannequin with the player's animator on the model's root. Also the pieces the
// player tests share: the bare capsule body and static boxes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gameplay/input/controller.h"
#include "gameplay/player/player_behaviour.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/model.h"
#include "platform/physics.h"

using namespace quillon;

namespace ql::test {

struct MannequinPlayer {
  PlayerBehaviour* player = nullptr;
  Animator* animator = nullptr;
};

// A static box: centre and size, and a tag when given.
inline GameObject& addStaticBox(Engine& engine, const char* name, glm::vec3 at, glm::vec3 size,
                                const char* tag = nullptr) {
  GameObject& b = engine.createObject(name);
  b.transform().setPosition(at);
  b.addComponent<BoxCollider>().size = size;
  if (tag) b.setTag(tag);
  return b;
}

// The "Player" object's body as the level makes it: a dynamic body that does not turn and the
// capsule (radius 0.3, height 1.8, centre 0.9 up); the caller adds the controller and
// PlayerBehaviour.
inline GameObject& addPlayerBody(Engine& engine) {
  GameObject& o = engine.createObject("Player");
  o.addComponent<Rigidbody>().constraints = kFreezeRotation;
  CapsuleCollider& c = o.addComponent<CapsuleCollider>();
  c.radius = 0.3f;
  c.height = 1.8f;
  c.center = {0, 0.9f, 0};
  return o;
}

// The controller with the movement keys: Space jump, LeftShift run, C crouch.
inline Controller& addMovementController(GameObject& player) {
  Controller& k = player.addComponent<Controller>();
  k.JumpKey = {KeyCode::Space, "Jump"};
  k.RunKey = {KeyCode::LeftShift, "Run"};
  k.CrouchKey = {KeyCode::C, "Crouch"};
  k.applyBindings();  // the component woke before it had bindings
  return k;
}

inline MannequinPlayer addMannequinPlayer(Engine& engine) {
  GameObject& o = addPlayerBody(engine);
  o.setTag("Player");
  addMovementController(o);
  GameObject& model = engine.createObject("Model");
  model.transform().setParent(&o.transform(), false);
  MannequinPlayer out;
  const ModelPtr mannequin = sharedModel("mannequin");
  EXPECT_TRUE(mannequin);
  if (!mannequin) return out;
  GameObject& holder = instantiateModel(*mannequin, model);
  Transform* root = holder.transform().childCount() > 0 ? holder.transform().child(0) : &holder.transform();
  out.animator = &root->gameObject().addComponent<Animator>();
  out.animator->setClips(mannequin->clips);
  std::string error;
  out.animator->setController(loadAnimatorController(animatorsFolder() + "/player.json", &error));
  EXPECT_EQ(error, "");
  out.player = &o.addComponent<PlayerBehaviour>();
  return out;
}

}  // namespace ql::test
