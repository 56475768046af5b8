// HealthManager on the virtual clock: damage arithmetic, when "StartFollow" and "OnDeath" go
// out, the floating bar and the shared HUD bar, blood; ReactionController's choice by hit type
// and its death; HexagonCollider; an enemy of the mission scene killed by damage alone.
#include <gtest/gtest.h>

#include <cmath>

#include "content/enemies.h"

#include <memory>

#include "content/missions.h"
#include "gameplay/gameplay_fixture.h"
#include "gameplay/health/health_manager.h"
#include "gameplay/health/reaction_controller.h"
#include "platform/animation.h"
#include "platform/effects.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "support/engine_fixture.h"

using namespace quillon;

namespace {

// Counts the messages its object receives.
class MessageCounter : public ql::Behaviour {
 public:
  // Tallies, not flags, so that a test can tell a repeated message from a single one.
  int follow = 0, death = 0;
  void awake() override {
    // Bound by message name in awake, before any test sends damage. The payload is ignored, so a
    // message counts with or without an argument.
    bindFn("StartFollow", [this](const std::any&) { ++follow; });
    bindFn("OnDeath", [this](const std::any&) { ++death; });
  }
};

class HealthTest : public ql::test::EngineTest {
 protected:
  HealthTest() { emptyScene(); }

  // Builds an object with a counter and a HealthManager. Health, the maximum, and the bar prefab
  // are set before the frame runs, because the start hook fills the current value, health, from
  // them and creates the bar. The two fields differ only in the case of their first letter.
  HealthManager& target(float maxHealth, bool withBar = false) {
    ql::GameObject& o = engine().createObject("Target");
    counter_ = &o.addComponent<MessageCounter>();
    HealthManager& h = o.addComponent<HealthManager>();
    h.Health = maxHealth;
    if (withBar) h.HealthBarPrefab = CharacterHealthBarUI::barTemplate();
    engine().runFrame();
    return h;
  }
  MessageCounter& messages() { return *counter_; }
  // Not owned. It points at the counter of the latest target() and goes stale once that object is
  // destroyed, until target() is called again.
  MessageCounter* counter_ = nullptr;
};

TEST_F(HealthTest, StartsFullAndChasesOnlyBelowAnAbsoluteHundred) {
  struct Case {
    float max;
    int hitsUntilFollow;  // hits of 10 before the first "StartFollow"
  };
  // The threshold is a fixed 100, not a share of the maximum. From 300, twenty hits of 10 leave
  // exactly 100, which is not below it; the twenty-first leaves 90 and sends the message. From 100
  // or 50 the first hit is enough.
  for (const Case c : {Case{50, 1}, Case{100, 1}, Case{300, 21}}) {
    HealthManager& h = target(c.max);
    EXPECT_FLOAT_EQ(h.health, c.max);
    int hits = 0;
    // The cap of 100 hits ends the loop even if the message never comes.
    while (messages().follow == 0 && hits < 100) {
      h.ApplyDamage(10.0f);
      ++hits;
    }
    EXPECT_EQ(hits, c.hitsUntilFollow) << "maximum " << c.max;
    engine().destroy(h.gameObject());
    engine().runFrame();
  }
}

TEST_F(HealthTest, DamageIsTruncatedTowardZero) {
  HealthManager& h = target(50);
  // 4.9 counts as 4, so 50 becomes 46. The 0.99 that follows counts as 0 and changes nothing, and
  // the packet of 6 then leaves 40.
  h.ApplyDamage(4.9f);
  EXPECT_FLOAT_EQ(h.health, 46.0f);
  h.ApplyDamage(0.99f);
  EXPECT_FLOAT_EQ(h.health, 46.0f);
  h.OnHit(HitPacket(6));
  EXPECT_FLOAT_EQ(h.health, 40.0f);
}

TEST_F(HealthTest, AHitToExactlyZeroKillsAndLaterHitsSendDeathAgain) {
  HealthManager& h = target(10);
  h.ApplyDamage(5.0f);
  // At 5 of 10 the object still lives. The next hit brings it to exactly 0, which already counts
  // as dead.
  EXPECT_FALSE(h.CallDead());
  EXPECT_EQ(messages().death, 0);
  h.ApplyDamage(5.0f);
  EXPECT_TRUE(h.CallDead());
  EXPECT_EQ(messages().death, 1);
  // HealthManager does not remember that it has sent "OnDeath", so every receiver has to cope with
  // repeats.
  h.ApplyDamage(5.0f);
  EXPECT_EQ(messages().death, 2) << "the receivers guard themselves";
}

TEST_F(HealthTest, TheFixedHitTakesTenAndLeavesTheBar) {
  HealthManager& h = target(20, true);
  ASSERT_TRUE(h.HealthBar);
  h.OnHit();
  EXPECT_FLOAT_EQ(h.health, 10.0f);
  // OnHit without a packet takes its 10 from health but does not refresh the bar, which stays full
  // at 10 of 20. ApplyDamage does refresh it.
  EXPECT_FLOAT_EQ(h.HealthBar->fillAmount, 1.0f);
  EXPECT_EQ(messages().follow, 1);
  h.OnHit();
  EXPECT_EQ(messages().death, 1);
}

TEST_F(HealthTest, FireBallHitChasesFirstEvenAboveAHundred) {
  HealthManager& h = target(500);
  // 470 is far above 100, where ApplyDamage would send no "StartFollow"; this kind of hit sends it
  // whatever health is left.
  h.FireBallHit(30);
  EXPECT_FLOAT_EQ(h.health, 470.0f);
  EXPECT_EQ(messages().follow, 1);
}

TEST_F(HealthTest, TheFloatingBarSitsTwoAboveFillsAndFacesTheCamera) {
  ql::GameObject& cam = engine().createObject("Camera");
  cam.setTag("MainCamera");
  cam.addComponent<ql::Camera>();
  cam.transform().setPosition({0, 2, -10});
  HealthManager& h = target(40, true);
  ASSERT_TRUE(h.HealthBar);
  CharacterHealthBarUI* bar = h.gameObject().getComponentInChildren<CharacterHealthBarUI>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->transform().parent(), &h.transform());
  EXPECT_EQ(bar->transform().localPosition, glm::vec3(0, 2, 0));
  h.ApplyDamage(10.0f);
  // 30 left of 40 is 0.75.
  EXPECT_FLOAT_EQ(h.HealthBar->fillAmount, 0.75f);
  ql::beginDrawnFrame();  // (as a window does: the bar turns only where frames are drawn)
  engine().runFrame();
  const glm::vec3 toCamera = glm::normalize(cam.transform().position() - bar->transform().position());
  // Both vectors have unit length, so their dot product is the cosine of the angle between them;
  // 0.999 allows about 2.5 degrees.
  EXPECT_GT(glm::dot(bar->transform().forward(), toCamera), 0.999f);
  // The visible part of the bar is scaled along x by the fill amount, so the drawn width has to
  // match the 0.75 above.
  EXPECT_NEAR(bar->fill->transform().localScale.x, 0.75f, 1e-5f);
}

TEST_F(HealthTest, ANearBarNeverLooksWiderThanItsShareOfTheScreenAndHidesAtArmsLength) {
  ql::GameObject& cam = engine().createObject("Camera");
  cam.setTag("MainCamera");
  ql::Camera& camera = cam.addComponent<ql::Camera>();
  HealthManager& h = target(40, true);
  CharacterHealthBarUI* bar = h.gameObject().getComponentInChildren<CharacterHealthBarUI>();
  ASSERT_NE(bar, nullptr);
  // The pixels one metre covers when seen from one metre away; dividing by the distance gives the
  // size further off. For a height of 720 and a 60 degree view this is 360 / tan(30°), about 624.
  const float pixelsPerMetre =
      static_cast<float>(ql::Screen::height()) * 0.5f / std::tan(glm::radians(camera.fieldOfView) * 0.5f);
  // Puts the camera at the given distance, draws a frame so the bar can adjust, and returns the
  // bar's width as a share of the screen height and whether it is shown. lossyScale takes in the
  // parents' scale as well as the bar's own.
  const auto lookFrom = [&](float distance) {
    cam.transform().setPosition(bar->transform().position() + glm::vec3(0, 0, -distance));
    ql::beginDrawnFrame();
    engine().runFrame();
    const float widthPx = bar->width * bar->transform().lossyScale().x * pixelsPerMetre / distance;
    const bool shown = bar->gameObject().getComponentInChildren<ql::MeshRenderer>()->enabled();
    return std::pair{widthPx / static_cast<float>(ql::Screen::height()), shown};
  };
  // The distances come closer and then go back to 30, so the shrinking and the hiding must both
  // undo themselves. At 0.5 the renderer is off but the width still obeys the cap.
  const struct {
    float distance;
    float share;  // of the screen's height, as seen
    bool shown;
  } cases[] = {
      {30.0f, bar->width * pixelsPerMetre / 30.0f / static_cast<float>(ql::Screen::height()), true},  // far: as built
      {4.0f, CharacterHealthBarUI::kMaxScreenShare, true},
      {1.5f, CharacterHealthBarUI::kMaxScreenShare, true},
      {0.5f, CharacterHealthBarUI::kMaxScreenShare, false},
      {30.0f, bar->width * pixelsPerMetre / 30.0f / static_cast<float>(ql::Screen::height()), true},  // back again
  };
  for (const auto& c : cases) {
    const auto [share, shown] = lookFrom(c.distance);
    EXPECT_NEAR(share, c.share, 1e-3f) << c.distance << " m";
    EXPECT_EQ(shown, c.shown) << c.distance << " m";
  }
}

TEST_F(HealthTest, WithoutItsOwnBarTheSharedHudBarIsFoundOnceItExists) {
  HealthManager& h = target(40);
  EXPECT_FALSE(h.HealthBar);
  ql::GameObject& shared = engine().createObject("EnemyBar");
  ql::UiImage& image = shared.addComponent<ql::UiImage>();
  shared.setTag("EnemyHealthBar");
  // Sent before any frame has run since the bar appeared, so the manager has not looked for it
  // yet. Health still drops to 20.
  h.ApplyDamage(20.0f);  // no bar yet: nothing is filled
  EXPECT_FLOAT_EQ(image.fillAmount, 1.0f);
  engine().runFrame();
  ASSERT_EQ(h.HealthBar.get(), &image);
  h.ApplyDamage(10.0f);
  // The 20 lost before the bar was found counts too: 40 - 20 - 10 leaves 10, a quarter.
  EXPECT_FLOAT_EQ(image.fillAmount, 0.25f);
}

TEST_F(HealthTest, EveryParticleSystemUnderTheObjectPlaysOnAHit) {
  ql::GameObject& o = engine().createObject("Target");
  ql::GameObject& blood = o.createChild("Blood");
  ql::ParticleSystem& p = blood.addComponent<ql::ParticleSystem>();
  // Off, so that playing can only come from the hit; the burst of 10 at time 0 then yields
  // particles by the next frame.
  p.settings.playOnAwake = false;
  p.settings.bursts = {{0.0f, 10}};
  HealthManager& h = o.addComponent<HealthManager>();
  engine().runFrame();
  ASSERT_EQ(h.bloodParticlePlay.size(), 1u);
  EXPECT_FALSE(p.isPlaying());
  h.ApplyDamage(5);
  EXPECT_TRUE(p.isPlaying());
  engine().runFrame();
  EXPECT_GT(p.particleCount(), 0);
}

// ---------------------------------------------------------------------------------------------

class ReactionTest : public ql::test::EngineTest {
 protected:
  // The animation system is created before the animator that depends on it. "Flinch" plays the
  // clip "Half", matched by name, while "Dead" can be entered from any state through the "Die"
  // trigger with no blend, so the change shows within a frame.
  ReactionTest() : animation_(std::make_unique<ql::AnimationSystem>(engine())) {
    emptyScene();
    ql::GameObject& o = engine().createObject("Fighter");
    animator_ = &o.addComponent<ql::Animator>();
    animator_->setController(std::make_shared<ql::AnimatorController>(ql::parseAnimatorController(R"({
      "parameters": [{"name": "Die", "type": "trigger"}],
      "layers": [{"name": "Base", "states": [
        {"name": "Idle"}, {"name": "Flinch", "motion": "Half", "loop": false}, {"name": "Kicked", "loop": false},
        {"name": "Dead", "loop": false}],
        "anyState": [{"to": "Dead", "conditions": [{"parameter": "Die"}], "duration": 0}]}]})",
                                                                                                  "reactions")));
    auto half = std::make_shared<ql::AnimationClip>();
    half->name = "Half";
    half->duration = 0.5f;
    animator_->setClips({half});
    reactions_ = &o.addComponent<ReactionController>();
    Reaction flinch;
    flinch.State = "Flinch";
    flinch.TransDuration = 0;
    reactions_->Default = flinch;
    // A copy of flinch with another state and hit type. It is the only entry in AllReactions;
    // flinch itself is reachable only as Default.
    Reaction kicked = flinch;
    kicked.State = "Kicked";
    kicked.Type = HitType::LeftKick;
    reactions_->AllReactions = {kicked};
    engine().runFrame();
  }
  // The system was built on the base fixture's engine, so it is released while that engine still
  // exists.
  ~ReactionTest() override { animation_.reset(); }
  std::unique_ptr<ql::AnimationSystem> animation_;
  ql::Animator* animator_ = nullptr;
  ReactionController* reactions_ = nullptr;
};

TEST_F(ReactionTest, AReactionIsChosenByHitTypeOrFallsBackToDefault) {
  struct Case {
    HitType hit;
    const char* state;
  };
  for (const Case c :
       {Case{HitType::LeftKick, "Kicked"}, Case{HitType::RightKick, "Flinch"}, Case{HitType::None, "Flinch"}}) {
    // LeftKick has an entry of its own; RightKick and None have none and fall back to "Flinch".
    // The cases follow one frame apart without waiting for Reacting to clear, so a new reaction
    // must replace a running one.
    reactions_->React(c.hit);
    EXPECT_TRUE(reactions_->Reacting);
    EXPECT_EQ(reactions_->LastReaction.State, c.state);
    engine().runFrame();
    EXPECT_EQ(animator_->currentStateInfo(0).name, c.state);
  }
}

TEST_F(ReactionTest, ReactingEndsNearTheEndOfTheReactionState) {
  reactions_->React();
  ASSERT_TRUE(reactions_->Reacting);
  // 0.4 of the clip's 0.5 seconds is 80 percent, still reacting. The flag then has until 0.6 to
  // clear.
  engine().runFor(0.4);
  EXPECT_TRUE(reactions_->Reacting) << "most of the half-second reaction is still to play";
  EXPECT_TRUE(engine().runUntil([&] { return !reactions_->Reacting; }, 0.2));
}

TEST_F(ReactionTest, DeathOnceRemovesTheAgentAndTheControllerAndIgnoresReactions) {
  // Taken first because death removes the ReactionController: after the next frame reactions_ is
  // stale and only the object may be used.
  ql::GameObject& o = reactions_->gameObject();
  o.sendMessage("OnDeath");
  EXPECT_TRUE(reactions_->isdead);
  // Uses a hit type that has its own entry, so only the death flag can be what stops it.
  reactions_->React(HitType::LeftKick);
  EXPECT_FALSE(reactions_->Reacting);
  engine().runFrame();
  EXPECT_EQ(animator_->currentStateInfo(0).name, "Dead");
  EXPECT_EQ(o.getComponent<ReactionController>(), nullptr);
}

TEST_F(ReactionTest, DeathDestroysTheNavigationAgent) {
  ql::GameObject& o = reactions_->gameObject();
  o.addComponent<ql::NavMeshAgent>();
  o.sendMessage("OnDeath");
  engine().runFrame();
  EXPECT_EQ(o.getComponent<ql::NavMeshAgent>(), nullptr);
}

// ---------------------------------------------------------------------------------------------

TEST_F(HealthTest, AHexagonGoesWhenThePlayerTouchesItAndOnlyThen) {
  ql::GameObject& hex = engine().createObject("Hexagon");
  hex.addComponent<ql::SphereCollider>().isTrigger = true;
  hex.addComponent<HexagonCollider>();
  // Makes a body that starts 5 units away, clear of the hexagon, so that touching it is an entry
  // and not an overlap from the start. Being kinematic, it moves only where the test puts it.
  const auto visitor = [&](const char* tag) -> ql::GameObject& {
    ql::GameObject& o = engine().createObject(tag);
    o.setTag(tag);
    o.transform().setPosition({0, 0, 5});
    ql::Rigidbody& rb = o.addComponent<ql::Rigidbody>();
    rb.isKinematic = true;
    o.addComponent<ql::SphereCollider>().radius = 0.3f;
    return o;
  };
  ql::GameObject& crate = visitor("Untagged");
  // These frames run with the visitor still outside, before it is moved onto the hexagon.
  engine().runFrames(2);
  crate.transform().setPosition({0, 0, 0});
  engine().runFrames(3);
  ASSERT_NE(engine().find("Hexagon"), nullptr) << "touched by something other than the player";
  ql::GameObject& player = visitor("Player");
  engine().runFrames(2);
  // The crate is still inside, so the hexagon's removal can only come from the player's arrival.
  player.transform().setPosition({0, 0, 0});
  EXPECT_TRUE(engine().runUntil([&] { return engine().find("Hexagon") == nullptr; }, 0.5));
}

// ---------------------------------------------------------------------------------------------

class EnemyHealthTest : public ql::test::GameplayTest {};

TEST_F(EnemyHealthTest, AnEnemyKilledByDamageReportsToTheObjectivesAndLiesDown) {
  toPlay();
  ASSERT_TRUE(engine().runUntil([&] { return objectives().enemies > 0; }, 5));
  const int before = objectives().enemies;
  auto enemies = engine().findGameObjectsWithTag("Enemy");
  ASSERT_FALSE(enemies.empty());
  HealthManager* h = enemies[0]->getComponent<HealthManager>();
  ASSERT_NE(h, nullptr);
  EXPECT_FLOAT_EQ(h->health, quillon::kEnemyHealth);
  ASSERT_TRUE(h->HealthBar) << "the floating bar";
  // Eight hits of 5 make 40, which has to use up kEnemyHealth; raising that constant means more
  // shots here.
  for (int shot = 0; shot < 8; ++shot) h->ApplyDamage(5.0f);
  EXPECT_FALSE(quillon::isLiveEnemy(*enemies[0]));
  EXPECT_EQ(objectives().enemies, before - 1);
  // No frame has run since the death, so h is still valid. It sends "OnDeath" again, and the
  // enemy's own guard keeps the count from dropping twice.
  h->ApplyDamage(5.0f);
  EXPECT_EQ(objectives().enemies, before - 1) << "a second death message counts nothing";
  EXPECT_FALSE(enemies[0]->getComponent<ql::CapsuleCollider>()->enabled());
}

}  // namespace
