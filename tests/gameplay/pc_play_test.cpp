// The mission scene played as a PC game, headless on the virtual clock: Escape pausing and
// resuming through the pause panel's buttons, keys held under a panel doing nothing, a
// full-screen ad over the running mission holding time and sound, the on-screen controls shown
// only while touch drives the game, the hit marker and the enemies' hit reactions and ragdoll
// falls, the hurt flash with its arrow, and the body turning off the camera's line when aiming
// crouched from the left shoulder.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "content/enemies.h"
#include "content/hud_feedback.h"
#include "content/mission_input.h"
#include "content/missions.h"
#include "content/player_settings.h"
#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/health/health_manager.h"
#include "gameplay/health/reaction_controller.h"
#include "gameplay/input/controller.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay/weapons/hud_behaviour.h"
#include "gameplay/weapons/weapon_base.h"
#include "gameplay_fixture.h"
#include "platform/ads.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/model.h"
#include "platform/physics.h"
#include "platform/ragdoll.h"
#include "platform/render.h"
#include "platform/settings.h"

using namespace quillon;

namespace ql::test {
namespace {

glm::vec3 flat(glm::vec3 v) { return {v.x, 0.0f, v.z}; }

class PcPlayTest : public GameplayTest {
 protected:
  ~PcPlayTest() override { quillon::setEnemyDamageScale(1.0f); }

  // Into play with a mission whose one objective never ends (a hostage nobody reaches, far
  // off), so nothing but the test's own enemies comes near.
  void play() {
    toStatement();
    GameObject& far = engine().createObject("FarAway");
    far.transform().setPosition({40, 0, 40});
    objectives().AllMissions = {mission({{ObjectiveTypes::rescue, 1}}, Ref<GameObject>(&far))};
    ASSERT_TRUE(ui::click("StartGamePlay"));
    ASSERT_TRUE(engine().runUntil([&] { return character().inventory().equippedWeapon; }, 2.0))
        << "the pistol at the feet";
    engine().runFor(1.0);  // drawn and settled
  }
  GameObject& player() { return *engine().find(quillon::kPlayerObject); }
  PlayerBehaviour& character() { return *player().getComponent<PlayerBehaviour>(); }
  CameraBehaviour& cameraBehaviour() { return *player().getComponent<CameraBehaviour>(); }
  Transform& camera() { return Camera::main()->transform(); }
  quillon::MissionInput& pc() { return quillon::MissionInput::instance.checked(); }
  void tapKey(KeyCode k) {
    Input::feedKey(k, true);
    engine().runFrame();
    Input::feedKey(k, false);
    engine().runFrame();
  }
  std::string ammo() { return ui::findText("WeaponAmmo")->text; }
  // A hunting enemy of the mission file's first kind, standing on the camera's line dist ahead.
  GameObject& enemyAhead(float dist) {
    quillon::setEnemyDamageScale(0.0f);  // it may come close: it must not hurt
    const glm::vec3 at = player().transform().position() + glm::normalize(flat(camera().forward())) * dist;
    GameObject& e = engine().instantiate(quillon::enemyTemplate(quillon::enemyKinds().front(), 1), at);
    engine().runFrames(2);
    return e;
  }
};

TEST_F(PcPlayTest, EscapePausesAndResumesThroughThePausePanelsButtons) {
  play();
  const auto pauseEvents = [&] {
    int n = 0;
    for (const std::string& e : firebase()) n += e.rfind("level_started_Pausepanel", 0) == 0 ? 1 : 0;
    return n;
  };
  const int before = pauseEvents();
  tapKey(KeyCode::Escape);
  EXPECT_TRUE(visible("Pausedpanel"));
  EXPECT_EQ(engine().timeScale(), 0.0);
  EXPECT_FALSE(pc().playing());
  tapKey(KeyCode::Escape);
  EXPECT_FALSE(visible("Pausedpanel"));
  EXPECT_TRUE(visible("InGameUI"));
  EXPECT_EQ(engine().timeScale(), 1.0);
  EXPECT_TRUE(pc().playing());
  // The panel's own flow ran both ways (a level event at the pause and one at the resume).
  EXPECT_EQ(pauseEvents(), before + 2);

  // Escape means nothing on the statement, failure or success panels.
  manager().OnFailed();
  engine().runFrame();
  tapKey(KeyCode::Escape);
  EXPECT_TRUE(visible("Failedpanel"));
  EXPECT_FALSE(visible("Pausedpanel"));
}

TEST_F(PcPlayTest, KeysHeldUnderThePausePanelFireNothing) {
  play();
  ASSERT_EQ(ammo(), "12 / 96");
  tapKey(KeyCode::Escape);
  ASSERT_TRUE(visible("Pausedpanel"));
  // Aim and fire held over the panel, let go before the resume.
  Input::feedKey(KeyCode::Mouse1, true);
  Input::feedKey(KeyCode::Mouse0, true);
  engine().runFor(1.0);
  EXPECT_FALSE(character().aim);
  Input::feedKey(KeyCode::Mouse0, false);
  Input::feedKey(KeyCode::Mouse1, false);
  engine().runFrame();
  tapKey(KeyCode::Escape);
  engine().runFor(1.0);
  EXPECT_EQ(ammo(), "12 / 96") << "a round went off under the pause panel";

  // In play the same keys fire, so the panel is what held them.
  Input::feedKey(KeyCode::Mouse1, true);
  Input::feedKey(KeyCode::Mouse0, true);
  engine().runFor(1.0);
  Input::feedKey(KeyCode::Mouse0, false);
  Input::feedKey(KeyCode::Mouse1, false);
  engine().runFrame();
  EXPECT_NE(ammo(), "12 / 96");
}

TEST_F(PcPlayTest, AFullScreenAdOverTheRunningMissionHoldsTimeAndSoundUntilItCloses) {
  settings().set("ads.profile", "default");
  settings().set("ads.admob.interstitial.fill_rate", "1");
  ads::configure();
  play();
  auto ad = std::make_shared<ads::admob::InterstitialAd>("ca-app-pub-3940256099942544/1033173712");
  ad->LoadAd(ads::admob::AdRequest::Builder().Build());
  ASSERT_TRUE(engine().runUntil(
      [&] {
        ads::waitForEvents();
        return ad->IsLoaded();
      },
      5.0));
  const double before = engine().time().time;
  ad->Show();
  engine().runFor(1.0);
  EXPECT_TRUE(pc().heldByAd());
  EXPECT_EQ(engine().timeScale(), 0.0);
  EXPECT_NEAR(engine().time().time, before, 0.05) << "game time went on under the ad";
  EXPECT_TRUE(AudioListener::pause());
  EXPECT_FALSE(pc().playing()) << "the pointer is free over the ad";
  // The ad covers the controls: the fire key under it fires nothing.
  const std::string rounds = ammo();
  Input::feedKey(KeyCode::Mouse0, true);
  engine().runFor(0.5);
  Input::feedKey(KeyCode::Mouse0, false);
  engine().runFrame();
  EXPECT_EQ(ammo(), rounds);
  ASSERT_TRUE(ui::click(ads::kCreativeClose));
  engine().runFrames(2);
  EXPECT_FALSE(pc().heldByAd());
  EXPECT_EQ(engine().timeScale(), 1.0);
  EXPECT_FALSE(AudioListener::pause());
  EXPECT_TRUE(pc().playing());

  // An ad over the pause panel leaves the panel's freeze alone when it closes.
  tapKey(KeyCode::Escape);
  ad = std::make_shared<ads::admob::InterstitialAd>("ca-app-pub-3940256099942544/1033173712");
  ad->LoadAd(ads::admob::AdRequest::Builder().Build());
  ASSERT_TRUE(engine().runUntil(
      [&] {
        ads::waitForEvents();
        return ad->IsLoaded();
      },
      5.0));
  ad->Show();
  engine().runFrames(3);
  EXPECT_FALSE(pc().heldByAd());
  ASSERT_TRUE(ui::click(ads::kCreativeClose));
  engine().runFrames(2);
  EXPECT_EQ(engine().timeScale(), 0.0);
  EXPECT_TRUE(visible("Pausedpanel"));
  for (const std::string& k : settings().keysWithPrefix("ads.")) settings().erase(k);
}

TEST_F(PcPlayTest, OnScreenControlsShowOnlyWhileTouchDrivesTheGame) {
  struct Case {
    const char* mode;
    bool atStart, afterTouch, afterKey;
  };
  for (const Case c :
       {Case{"auto", false, true, false}, Case{"always", true, true, true}, Case{"never", false, false, false}}) {
    SCOPED_TRACE(c.mode);
    quillon::PlayerSettings s;
    s.touchControls = c.mode;
    quillon::applyPlayerSettings(s);
    play();
    EXPECT_EQ(visible("Joystick"), c.atStart);
    Input::feedTouch(0, Touch::Phase::Began, {900, 300});
    engine().runFrames(2);
    EXPECT_EQ(visible("Joystick"), c.afterTouch);
    Input::feedTouch(0, Touch::Phase::Ended, {900, 300});
    engine().runFrame();
    tapKey(KeyCode::W);
    EXPECT_EQ(visible("Joystick"), c.afterKey);
    engine().loadSceneNow(4);
    engine().runFrame();
  }
  // With keys not standing in (a phone's controls only) the controls show from the start.
  TouchControls::setDesktopFallback(false);
  quillon::applyPlayerSettings(quillon::PlayerSettings());
  play();
  EXPECT_TRUE(visible("Joystick"));
  TouchControls::setDesktopFallback(true);
}

TEST_F(PcPlayTest, ShotsPlayTheSideStruckThenTheKillDropsTheBodyAsARagdoll) {
  play();
  GameObject& enemy = enemyAhead(7.0f);
  HealthManager& health = *enemy.getComponent<HealthManager>();
  ReactionController& reactions = *enemy.getComponent<ReactionController>();
  Animator& animator = *enemy.getComponentInChildren<Animator>();
  HUDBehaviour& hud = HUDBehaviour::instance.checked();
  const float full = health.health;
  // Aim and fire until the first hit lands.
  TouchControls::setButtonHeld("Aim", true, 77);
  ASSERT_TRUE(engine().runUntil(
      [&] {
        TouchControls::setButtonHeld("Fire", character().aim, 77);
        return health.health < full;
      },
      5.0))
      << "no round reached the enemy";
  TouchControls::setButtonHeld("Fire", false, 77);
  engine().runFrame();
  const auto shown = [&](const char* name) { return engine().find(name)->getComponent<UiImage>()->enabled(); };
  EXPECT_TRUE(shown("HitMarker"));
  EXPECT_TRUE(reactions.Reacting);
  // The side struck: a round flying the way the enemy faces hits its back.
  const float facing = glm::dot(flat(enemy.transform().forward()), glm::normalize(flat(camera().forward())));
  ASSERT_GT(std::abs(facing), 0.8f) << "the enemy stands square to the shot";
  const char* side = facing > 0 ? "HitBack" : "HitFront";
  EXPECT_EQ(reactions.LastReaction.State, side);
  engine().runFor(0.15);  // past the cross-fade
  EXPECT_TRUE(animator.currentStateInfo(reactions.ReactionLayer).isName(side));
  EXPECT_GE(hud.hitsShown, 1);
  EXPECT_EQ(hud.killsShown, 0);
  engine().runFor(0.5);
  EXPECT_FALSE(shown("HitMarker")) << "the marker is brief";

  // On until it falls: one kill marker, and the body drops on its rig.
  const Ref<GameObject> alive(&enemy);
  ASSERT_TRUE(engine().runUntil(
      [&] {
        TouchControls::setButtonHeld("Fire", character().aim, 77);
        return health.CallDead();
      },
      15.0));
  TouchControls::setButtonHeld("Fire", false, 77);
  TouchControls::setButtonHeld("Aim", false, 77);
  EXPECT_EQ(hud.killsShown, 1);
  RagdollRig* rig = animator.gameObject().getComponent<RagdollRig>();
  ASSERT_NE(rig, nullptr);
  EXPECT_TRUE(rig->simulated());
  EXPECT_FALSE(animator.enabled());
  const float hipsAt = rig->bodies().front()->transform().position().y;
  engine().runFor(1.5);
  ASSERT_TRUE(alive);
  EXPECT_LT(rig->bodies().front()->transform().position().y, hipsAt - 0.4f) << "the body fell";
  // The limbs pass through the player, who stays on its feet.
  EXPECT_FALSE(character().ragdolled());
}

TEST_F(PcPlayTest, TheResultPanelsShowKillsAccuracyAndTimeInPlay) {
  play();
  GameObject& enemy = enemyAhead(7.0f);
  HealthManager& health = *enemy.getComponent<HealthManager>();
  TouchControls::setButtonHeld("Aim", true, 77);
  ASSERT_TRUE(engine().runUntil(
      [&] {
        TouchControls::setButtonHeld("Fire", character().aim, 77);
        return health.CallDead();
      },
      15.0));
  TouchControls::setButtonHeld("Fire", false, 77);
  TouchControls::setButtonHeld("Aim", false, 77);
  // A pause does not count as time in play.
  tapKey(KeyCode::Escape);
  engine().runFor(30.0);
  tapKey(KeyCode::Escape);
  const HUDBehaviour& hud = HUDBehaviour::instance.checked();
  ASSERT_GT(hud.roundsFired, 0);
  EXPECT_GE(hud.roundsHit, 8) << "40 health at 5 a round";
  EXPECT_LE(hud.roundsHit, hud.roundsFired);
  manager().OnSucess();
  engine().runFrame();
  const std::string text = ui::findText("SucesspanelStats")->text;
  const int accuracy = static_cast<int>(std::lround(100.0 * hud.roundsHit / hud.roundsFired));
  EXPECT_NE(text.find("Kills 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Accuracy " + std::to_string(accuracy) + "% (" + std::to_string(hud.roundsHit) + " of " +
                      std::to_string(hud.roundsFired) + ")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Time 0:"), std::string::npos) << text << ": the 30 s paused must not count";
}

TEST_F(PcPlayTest, AWeaponInReachIsNamedWithThePickUpKeyWhichTakesItAndWalkingIntoOneLeavesItLying) {
  play();
  Controller& input = *player().getComponent<Controller>();
  input.automaticPickUp = false;  // the key alone takes weapons here
  GameObject& rifle = *engine().find("RiflePickup");
  GameObject& shotgun = *engine().find("ShotgunPickup");
  const glm::vec3 shotgunAt = shotgun.transform().position();
  // Walk into the shotgun: it is touched, not shoved along.
  player().transform().setPosition(shotgunAt + glm::vec3(0, 0, -2.5f));
  engine().runFor(0.3);
  Input::feedKey(KeyCode::W, true);
  engine().runFor(2.0);
  Input::feedKey(KeyCode::W, false);
  engine().runFor(0.5);
  EXPECT_LT(glm::distance(shotgun.transform().position(), shotgunAt), 0.01f) << "the shotgun slid away";
  // Beside the rifle, a metre off: the prompt names it and the key takes it.
  player().transform().setPosition(rifle.transform().position() + glm::vec3(1.0f, -0.1f, 0));
  engine().runFor(0.3);
  ASSERT_TRUE(visible("PickUpPrompt"));
  EXPECT_EQ(ui::findText("PickUpPrompt")->text, "E: pick up rifle");
  const std::size_t carried = character().inventory().weapons.size();
  tapKey(KeyCode::E);
  EXPECT_EQ(character().inventory().weapons.size(), carried + 1);
  EXPECT_EQ(rifle.getComponent<WeaponBase>()->pB.get(), &character());
  // Far from any: no prompt.
  player().transform().setPosition({-20, 0, 10});
  engine().runFor(0.3);
  EXPECT_FALSE(visible("PickUpPrompt"));
}

TEST_F(PcPlayTest, HurtFlashesTheEdgeAndPointsTowardTheAttacker) {
  play();
  quillon::DamageIndicator& hurt = *engine().find("InGameUI")->getComponent<quillon::DamageIndicator>();
  const auto shown = [&](const char* name) { return engine().find(name)->getComponent<UiImage>()->enabled(); };
  EXPECT_FALSE(shown("DamageEdge"));
  const glm::vec3 right = glm::normalize(flat(camera().right()));
  const glm::vec3 ahead = glm::normalize(flat(camera().forward()));
  struct Case {
    glm::vec3 direction;
    float angle;  // degrees, positive to the right
  };
  for (const Case c : {Case{right, 90}, Case{-ahead, 180}, Case{ahead, 0}, Case{-right, -90}}) {
    character().DamageFrom(1.0f, player().transform().position() + c.direction * 5.0f);
    engine().runFrame();
    EXPECT_TRUE(shown("DamageEdge"));
    EXPECT_TRUE(shown("DamageArrow"));
    float deg = glm::degrees(hurt.arrowAngle());
    if (c.angle == 180) deg = std::abs(deg);
    EXPECT_NEAR(deg, c.angle, 3.0f);
  }
  engine().runFor(2.0);
  EXPECT_FALSE(shown("DamageEdge")) << "the flash fades";
  EXPECT_FALSE(shown("DamageArrow"));
}

bool bodyShownOf(GameObject& player) {
  bool any = false;
  for (SkinnedMeshRenderer* r : player.getComponentsInChildren<SkinnedMeshRenderer>(true)) any = any || r->enabled();
  return any;
}

// A wall right behind the player's head (and, with a ceiling, a low roof 0.3 above the pivot).
GameObject& wallBehind(Engine& engine, GameObject& player, const Transform& camera, bool ceiling) {
  const glm::vec3 back = -glm::normalize(flat(camera.forward()));
  GameObject& wall = engine.createObject("WallBehind");
  wall.transform().setPosition(player.transform().position() + back * 0.45f + glm::vec3(0, 1.5f, 0));
  wall.transform().setRotation(glm::quatLookAt(back, glm::vec3(0, 1, 0)));
  wall.addComponent<BoxCollider>().size = {6, 4, 0.2f};
  if (ceiling) {
    GameObject& roof = engine.createObject("Roof");
    roof.transform().setParent(&wall.transform(), false);
    const float pivotHeight = player.getComponent<PlayerBehaviour>()->camPivot[0]->transform().position().y;
    roof.transform().setPosition(
        {player.transform().position().x, pivotHeight + 0.3f + 0.1f, player.transform().position().z});
    roof.addComponent<BoxCollider>().size = {2, 0.2f, 2};
  }
  return wall;
}

TEST_F(PcPlayTest, ACameraPushedIntoTheHeadByAWallUnderALowRoofHidesTheBodyUntilItBacksOff) {
  play();
  EXPECT_TRUE(bodyShownOf(player()));
  EXPECT_FALSE(cameraBehaviour().characterHidden());
  GameObject& wall = wallBehind(engine(), player(), camera(), true);
  engine().runFor(1.0);
  EXPECT_TRUE(cameraBehaviour().characterHidden()) << "no room to rise: the last resort";
  EXPECT_FALSE(bodyShownOf(player()));
  engine().destroy(wall);
  engine().runFor(1.0);
  EXPECT_FALSE(cameraBehaviour().characterHidden());
  EXPECT_TRUE(bodyShownOf(player()));
}

TEST_F(PcPlayTest, ACameraPushedInByAWallRisesOverTheHeadAndKeepsItOutOfView) {
  play();
  Transform* head = nullptr;
  std::vector<Transform*> stack{&player().transform()};
  while (!stack.empty() && !head) {
    Transform* t = stack.back();
    stack.pop_back();
    if (t->gameObject().name() == "Head") head = t;
    for (Transform* c : t->children()) stack.push_back(c);
  }
  ASSERT_NE(head, nullptr);
  GameObject& wall = wallBehind(engine(), player(), camera(), false);
  engine().runFor(1.0);
  EXPECT_FALSE(cameraBehaviour().characterHidden());
  EXPECT_TRUE(bodyShownOf(player()));
  EXPECT_LT(cameraBehaviour().currentCamDistance, cameraBehaviour().minDistance) << "the wall pulled it in";
  // The head lies outside the picture: further below the view's axis than half the field of view.
  const glm::vec3 toHead = head->position() - camera().position();
  const float below =
      glm::degrees(std::asin(std::clamp(-glm::dot(glm::normalize(toHead), camera().up()), -1.0f, 1.0f)));
  const float ahead = glm::dot(toHead, camera().forward());
  EXPECT_TRUE(ahead <= 0.0f || below > 0.5f * Camera::main()->fieldOfView + 5.0f)
      << "head " << below << " degrees below the view, " << ahead << " ahead";
  engine().destroy(wall);
  engine().runFor(1.0);
  EXPECT_NEAR(camera().localPosition.y, 0.0f, 0.01f) << "back at its height behind the shoulder";
}

TEST_F(PcPlayTest, AimingCrouchedFromTheLeftShoulderTurnsTheBodyOffTheCamerasLine) {
  play();
  struct Case {
    bool crouched, leftShoulder;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << "crouched " << c.crouched << ", left " << c.leftShoulder);
    if (character().crouch != c.crouched) tapKey(KeyCode::C);
    if (cameraBehaviour().aimIsRightSide == c.leftShoulder) tapKey(KeyCode::Q);
    engine().runFor(1.0);
    ASSERT_EQ(character().crouch, c.crouched);
    ASSERT_EQ(cameraBehaviour().aimIsRightSide, !c.leftShoulder);
    Input::feedKey(KeyCode::Mouse1, true);
    engine().runFor(0.5);
    ASSERT_TRUE(character().aim);
    const glm::vec3 facing = character().rotationAux * glm::vec3(0, 0, 1);
    glm::vec3 expected = flat(camera().forward());
    if (c.crouched && c.leftShoulder) expected = flat(camera().forward() - camera().right() * 0.5f);
    expected = glm::normalize(expected);
    EXPECT_GT(glm::dot(glm::normalize(flat(facing)), expected), 0.9995f);
    Input::feedKey(KeyCode::Mouse1, false);
    engine().runFor(0.3);
  }
}

}  // namespace
}  // namespace ql::test
