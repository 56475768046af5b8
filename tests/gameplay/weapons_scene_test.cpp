// The weapons of the mission scene: the kinds of weapons.toml and their mistakes, the weapons
// lying in the arena, the pistol at the player's feet drawn in the first frames with the HUD
// showing its ammunition, the rifle firing at a wall leaving holes from the pool, the rocket
// launcher's rocket exploding, and the aim-toggle setting reaching the player's controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/player_settings.h"
#include "content/weapons.h"
#include "gameplay/gameplay_fixture.h"
#include "gameplay/input/controller.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay/weapons/hud_behaviour.h"
#include "gameplay/weapons/projectile_base.h"
#include "platform/data.h"
#include "platform/effects.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/settings.h"

using namespace quillon;

namespace ql::test {
namespace {

// Runs the real mission scene and checks weapons from their data file through to their effects in
// the level. The helpers look the player up by name on each call instead of keeping a pointer, so
// they still find the right object after a test opens the scene again. player() dereferences the
// result of find, so the scene must be open before either helper is used.
class WeaponsSceneTest : public GameplayTest {
 protected:
  GameObject& player() { return *engine().find(quillon::kPlayerObject); }
  PlayerBehaviour& behaviour() { return *player().getComponent<PlayerBehaviour>(); }
};

TEST_F(WeaponsSceneTest, TheKindsDifferInMagazineRateAndRecoil) {
  const auto& kinds = quillon::weaponKinds();
  ASSERT_EQ(kinds.size(), 4u);
  const quillon::WeaponKind* pistol = quillon::weaponKind("pistol");
  const quillon::WeaponKind* rifle = quillon::weaponKind("rifle");
  const quillon::WeaponKind* shotgun = quillon::weaponKind("shotgun");
  const quillon::WeaponKind* launcher = quillon::weaponKind("rocket_launcher");
  // Stops the test if a kind is missing, since the lines below dereference all four pointers.
  ASSERT_TRUE(pistol && rifle && shotgun && launcher);
  // fireRate is the pause between shots, so the smaller value is the faster weapon.
  EXPECT_LT(rifle->fireRate, pistol->fireRate);
  EXPECT_GT(shotgun->rays, 1);
  EXPECT_EQ(launcher->mode, WeaponBase::ShootingMode::Projectile);
  EXPECT_GT(launcher->recoil, shotgun->recoil);
  EXPECT_EQ(quillon::weaponKind("bow"), nullptr);
}

TEST_F(WeaponsSceneTest, MistakesInTheWeaponsFileNameTheField) {
  struct Case {
    const char* text;
    const char* field;
  };
  // Each text holds one mistake, and the error must carry the path of the field, with entries
  // counted from zero. A repeated name is reported at the second entry, weapon[1], not at the
  // first.
  for (const Case c :
       {Case{"[[weapon]]\nname = \"a\"\npreset = \"sniper\"\n", "weapon[0].preset"},
        Case{"[[weapon]]\nname = \"a\"\nmode = \"laser\"\n", "weapon[0].mode"},
        Case{"[[weapon]]\nname = \"a\"\nmode = \"projectile\"\n", "weapon[0].projectile"},
        Case{"[[weapon]]\nname = \"a\"\nmagazine = 0\n", "weapon[0].magazine"},
        Case{"[[weapon]]\nname = \"a\"\nrays = 2.5\n", "weapon[0].rays"},
        Case{"[[weapon]]\nname = \"a\"\ncolour = 1\n", "weapon[0].colour"},
        Case{"[[weapon]]\nname = \"a\"\n[[weapon]]\nname = \"a\"\n", "weapon[1].name"}, Case{"", "weapon"}}) {
    try {
      quillon::readWeaponKinds(parseData(c.text, "weapons.toml"));
      // Reached only when the reader returns normally, so a mistake that is silently accepted
      // fails the test and prints the text that got through.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
    }
  }
}

TEST_F(WeaponsSceneTest, TheArenaHoldsEachKindAndThePlayerDrawsThePistolAtItsFeet) {
  toPlay();
  for (const char* name : {"PistolPickup", "RiflePickup", "ShotgunPickup", "LauncherPickup"}) {
    GameObject* w = engine().find(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_TRUE(w->compareTag("Weapon"));
    WeaponBase* b = w->getComponent<WeaponBase>();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->barrel) << name << ": the model's muzzle";
    EXPECT_TRUE(b->mesh && b->leftHand && b->rightHand);
  }
  ASSERT_TRUE(engine().runUntil([&] { return behaviour().inventory().equippedWeapon; }, 1.0));
  EXPECT_EQ(behaviour().inventory().currentWeapon->weapon, "pistol");
  // One more frame after the draw lets the HUD show the weapon that has just become current.
  engine().runFrame();
  EXPECT_TRUE(visible("WeaponInfo"));
  // Rounds in the magazine, then rounds in the reserve.
  EXPECT_EQ(ui::findText("WeaponAmmo")->text, "12 / 96");
  // The pistol's generated icon in the HUD.
  const UiImage* icon = engine().find("WeaponIcon")->getComponent<UiImage>();
  ASSERT_TRUE(icon->enabled());
  ASSERT_TRUE(icon->sprite.texture);
  EXPECT_EQ(icon->sprite.texture, behaviour().inventory().currentWeapon->icon.texture);
  // The on-screen controls wait for a touch while the keyboard plays; then the aim button and
  // the current slot's switch show.
  EXPECT_FALSE(visible("AimButton"));
  Input::feedTouch(0, Touch::Phase::Began, {900, 300});
  engine().runFrames(2);
  EXPECT_TRUE(visible("AimButton"));
  EXPECT_TRUE(visible("SwitchWeapon1"));
  EXPECT_FALSE(visible("SwitchWeapon2"));
}

TEST_F(WeaponsSceneTest, TheRifleLeavesHolesWhereItsRayLandsAndTheLauncherBlowsUp) {
  toPlay();
  ASSERT_TRUE(engine().runUntil([&] { return behaviour().inventory().equippedWeapon; }, 1.0));
  HUDBehaviour& hud = *HUDBehaviour::instance;
  ASSERT_EQ(hud.bulletHoles.size(), 100u);
  // Looking south from the player's place: a hole where the camera's ray meets the level.
  TouchControls::addAxisDelta("Mouse X", 60.0f);
  engine().runFor(0.5);
  WeaponBase& pistol = *behaviour().inventory().currentWeapon;
  const Transform& cam = behaviour().cam->transform();
  RaycastHit aimed;
  // The expected point comes from the same camera ray and the same filter that the pistol uses.
  // The hole may lie up to half a metre from it, because the round itself travels along the
  // barrel's line and not the camera's.
  ASSERT_TRUE(physics::raycast(cam.position(), cam.forward(), &aimed, 100.0f, pistol.shotFilter()));
  // Zero recoil takes away the random spread, so the hole can be compared with the aimed point.
  pistol.currentRecoil = 0;
  pistol.hitscanShot();
  EXPECT_EQ(hud.nextBulletHole, 1);
  EXPECT_TRUE(hud.bulletHoles[0]->activeSelf());
  EXPECT_LT(glm::distance(hud.bulletHoles[0]->transform().position(), aimed.point), 0.5f);
  // The launcher, picked up and drawn: its rocket leaves the muzzle and explodes on the level.
  GameObject& launcher = *engine().find("LauncherPickup");
  WeaponBase& l = *launcher.getComponent<WeaponBase>();
  player().transform().setPosition(launcher.transform().position() - glm::vec3(0, 0.1f, 0));
  // Setting collidedWith by hand makes the pick-up independent of how the capsule happens to touch
  // the launcher; pB pointing at the player shows that it has been taken.
  behaviour().inventory().collidedWith = &launcher;
  ASSERT_TRUE(engine().runUntil([&] { return l.pB.get() == &behaviour(); }, 3.0));
  // The newest weapon sits in the last slot, hence size minus one. The second that follows is
  // longer than a whole switch, so the launcher is in hand before aiming starts.
  behaviour().SwitchfromOther(static_cast<int>(behaviour().inventory().weapons.size()) - 1);
  engine().runFor(1.0);
  ASSERT_EQ(behaviour().inventory().currentWeapon.get(), &l);
  TouchControls::setButtonHeld("Aim", true, 77);
  engine().runFor(0.5);
  ASSERT_TRUE(behaviour().aim);
  const float lifeBefore = behaviour().life().life;
  l.projectileShot();
  ASSERT_NE(engine().find("Rocket(Clone)"), nullptr);
  ASSERT_TRUE(engine().runUntil([&] { return engine().find("Explosion(Clone)") != nullptr; }, 3.0));
  EXPECT_EQ(engine().find("Rocket(Clone)"), nullptr);
  EXPECT_LE(behaviour().life().life, lifeBefore) << "the player stood within the blast";
  // Released under the same source number, 77, that pressed it, so the hold does not outlast the
  // test.
  TouchControls::setButtonHeld("Aim", false, 77);
}

TEST_F(WeaponsSceneTest, AnExplosionThrowsDebrisThatFallsAndComesToRestOnTheGround) {
  toPlay();
  const glm::vec3 at = player().transform().position() + glm::vec3(0, 0.2f, 0);
  RaycastHit ground;
  QueryFilter filter;
  // The ray starts inside the space the player stands in, so the player's own body is left out and
  // the ray can reach the ground.
  filter.skip = &player();
  ASSERT_TRUE(physics::raycast(at, {0, -1, 0}, &ground, 5.0f, filter));
  GameObject& blast = engine().instantiate(quillon::explosionTemplate(), at);
  GameObject* debris = blast.transform().find("Debris") ? &blast.transform().find("Debris")->gameObject() : nullptr;
  ASSERT_NE(debris, nullptr);
  const std::vector<ParticleSystem*> layers = debris->getComponents<ParticleSystem>();
  ASSERT_FALSE(layers.empty());
  ParticleSystem& chunks = *layers[0];
  EXPECT_NEAR(chunks.floorHeight, ground.point.y, 0.05f) << "the level's ground under the blast";
  engine().runFrame();
  ASSERT_GE(chunks.particleCount(), 8);
  // The Ref turns false once the blast object is destroyed, which lets the end of the test ask
  // about it without touching a dead object.
  const Ref<GameObject> alive(&blast);
  // Thrown up and out...
  engine().runFor(0.3);
  float highest = 0, spread = 0;
  for (const Particle& p : chunks.particles()) {
    highest = std::max(highest, p.position.y - at.y);
    spread = std::max(spread, glm::length(glm::vec2(p.position.x - at.x, p.position.z - at.z)));
  }
  EXPECT_GT(highest, 1.0f);
  EXPECT_GT(spread, 1.0f);
  // ... and down again, lying on the ground, before the smoke has gone.
  engine().runFor(1.6);
  ASSERT_GT(chunks.particleCount(), 0);
  int resting = 0;
  for (const Particle& p : chunks.particles()) {
    EXPECT_GE(p.position.y, chunks.floorHeight - 1e-4f);
    // Adds one for a chunk that lies within 1 cm of the floor and has exactly zero velocity; one
    // that is merely passing the floor is not counted. The check below then needs at least half: 5
    // resting of 10 gives 5 * 2 >= 10.
    resting += p.position.y < chunks.floorHeight + 0.01f && p.velocity == glm::vec3(0.0f);
  }
  EXPECT_GE(resting * 2, chunks.particleCount()) << "most have come to rest";
  EXPECT_TRUE(alive);
  engine().runFor(3.0);
  EXPECT_FALSE(alive) << "the explosion with its debris cleans itself up";
}

TEST_F(WeaponsSceneTest, TheAimToggleSettingPutsThePlayersControllerInToggleMode) {
  for (const bool toggle : {false, true}) {
    quillon::PlayerSettings s;
    s.aimToggle = toggle;
    // The settings go in before the scene is opened, because the controller's mode is read
    // straight after openGameplay with no further call in between. Both values are tried, so a
    // controller that ignores the setting fails one round.
    quillon::applyPlayerSettings(s);
    openGameplay();
    EXPECT_EQ(player().getComponent<Controller>()->aimMode,
              toggle ? Controller::AimMode::Toggle : Controller::AimMode::Hold);
  }
}

}  // namespace
}  // namespace ql::test
