// Weapons on the virtual clock, carried by a bare capsule player: reload arithmetic, spread per
// ray, the raise from the hip, hitscan damage and bullet holes by tag, the barrel in a wall,
// projectiles (damage over distance, pushes without harm), pick-up with merging and the bag
// limit, slot keys and the timed switch, toggle aim during a reload, the crosshair, the on-screen
// switch button and effect clean-up.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>

#include "gameplay/health/health_manager.h"
#include "gameplay/input/controller.h"
#include "gameplay/mannequin_player.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay/weapons/hud_behaviour.h"
#include "gameplay/weapons/impact_effects.h"
#include "gameplay/weapons/projectile_base.h"
#include "gameplay/weapons/weapon_base.h"
#include "platform/effects.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace {

using ql::KeyCode;

// Where a weapon lies that only give() hands over (out of the player's reach).
const glm::vec3 kAway{4.0f, 0.2f, 4.0f};

// Builds a small world around one player: ground, camera, bound controller and a HUD, with input
// and UI systems running on the engine's clock. Tests make weapons with weapon(), hand them over
// with give(), feed timed keys with keys(), and then either run frames or call a weapon's shot
// methods directly. Nothing else drives the scene, so magazine, recoil and hole counts can be
// compared with exact numbers. ProjectileTest and SwitchTest build on the same fixture.
class WeaponTest : public ql::test::EngineTest {
 protected:
  WeaponTest() {
    ql::Screen::setSize(1280, 720);
    input_ = std::make_unique<ql::InputSystem>(engine());
    ui_ = std::make_unique<ql::UiSystem>(engine());
    emptyScene();
    box("Ground", {0, -0.5f, 0}, {60, 1, 60});
    ql::GameObject& cam = engine().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.addComponent<ql::Camera>();
    // The camera stands at eye height and looks along +Z, which is why the targets in these tests
    // are centred at y = 1.6 and placed at z = 8.
    cam.transform().setPosition({0, 1.6f, -1.0f});
    ql::GameObject& o = ql::test::addPlayerBody(engine());
    o.setTag("Player");
    Controller& k = o.addComponent<Controller>();
    k.ShootKey = {KeyCode::Mouse0, "Fire"};
    k.AimKey = {KeyCode::Mouse1, "Aim"};
    k.ReloadKey = {KeyCode::R, "Reload"};
    k.PickUpWeaponKey = {KeyCode::E, "PickUp"};
    k.EquipWeaponKey = {KeyCode::F, "Equip"};
    k.keyCodes = {{KeyCode::Alpha1, "Weapon1"}, {KeyCode::Alpha2, "Weapon2"}, {KeyCode::Alpha3, "Weapon3"}};
    // Called after all the key fields are filled, so the bindings it applies are the ones set
    // above.
    k.applyBindings();
    engine().createObject("Model").transform().setParent(&o.transform(), false);
    player_ = &o.addComponent<PlayerBehaviour>();
    player_->cam = &cam;
    // The HUD: crosshair, ammunition, icon, the bullet-hole pool.
    ql::GameObject& canvas = ql::ui::createCanvas(*engine().activeScene(), "Hud");
    ql::GameObject& info = ql::ui::createPanel(canvas, "WeaponInfo");
    ql::GameObject& ammo = ql::ui::createText(info, "Ammo", "", 20, {1, 0}, {-100, 40}, {200, 40});
    ql::GameObject& cross = ql::ui::createImage(canvas, "Cross", {0.5f, 0.5f}, {0, 0}, {40, 40});
    HUDBehaviour& hud = o.addComponent<HUDBehaviour>();
    hud.weaponInfo = &info;
    hud.weaponAmmo = ammo.getComponent<ql::Text>();
    hud.centerCross = cross.getComponent<ql::UiImage>();
    hud_ = &hud;
    // Half a second or so of frames lets the components start and the body settle on the ground
    // before the test body begins.
    engine().runFrames(30);
  }
  ~WeaponTest() override {
    // The UI system goes before the input system, the reverse of the order they were made in, and
    // both go before the base class is torn down, since each was built on its engine.
    ui_.reset();
    input_.reset();
  }

  ql::GameObject& box(const char* name, glm::vec3 at, glm::vec3 size, const char* tag = nullptr) {
    return ql::test::addStaticBox(engine(), name, at, size, tag);
  }
  // A weapon lying at `at`: body, box, audio source, and the model child with its named parts.
  WeaponBase& weapon(const std::string& type, glm::vec3 at, int magazine = 30, int reserve = 10, int rays = 1) {
    ql::GameObject& w = engine().createObject(type);
    w.setTag("Weapon");
    w.transform().setPosition(at);
    // The helper never assigns barrel, mesh or the hands; WeaponBase picks them up from these
    // children, so the names must stay as they are.
    ql::GameObject& model = w.createChild("Model");
    model.createChild("Mesh");
    model.createChild("Barrel").transform().localPosition = {0, 0.05f, 0.4f};
    model.createChild("LeftHand").transform().localPosition = {0, 0, 0.2f};
    model.createChild("RightHand").transform().localPosition = {0, -0.05f, -0.05f};
    w.addComponent<ql::Rigidbody>();
    w.addComponent<ql::BoxCollider>().size = {0.1f, 0.2f, 0.6f};
    w.addComponent<ql::AudioSource>();
    WeaponBase& b = w.addComponent<WeaponBase>();
    b.weapon = type;
    b.maxInClipBullets = magazine;
    b.reloadBullets = reserve;
    b.raysPerShot = rays;
    b.fireRate = 0.1f;
    b.reloadTime = 1.0f;
    b.recoil = 0.5f;
    b.PositioningPreset = WeaponBase::PositioningPresets::RiflePreset;
    // Asks the weapon to load the poses of its preset; the flag is cleared once they are copied
    // into currentPositioning.
    b.updatePreset = true;
    return b;
  }
  // Touches a weapon and runs the frame that picks it up.
  WeaponBase& give(WeaponBase& w) {
    engine().runFrame();  // the weapon starts
    // Setting collidedWith stands in for the physical contact, and the next frame acts on it. The
    // weapon may still be refused or merged into one already carried. After a merge the returned
    // reference must not be used, because the pick-up is destroyed.
    player().inventory().collidedWith = &w.gameObject();
    engine().runFrame();
    return w;
  }
  // Script steps relative to now: "+0 press Alpha1" lines.
  void keys(const std::string& relative) {
    // Scripts carry absolute times, so the offsets are added to the present time. At 2.5 s the
    // line "0.1 hold Mouse1" becomes "2.6 hold Mouse1". Each line needs a number, one space and
    // the action; empty lines are skipped.
    const double now = engine().time().realtimeSinceStartup;
    std::string script;
    std::size_t pos = 0;
    while (pos < relative.size()) {
      std::size_t end = relative.find('\n', pos);
      // A last line without a line break runs to the end of the text; pos then lands past the end
      // and the loop stops.
      if (end == std::string::npos) end = relative.size();
      const std::string line = relative.substr(pos, end - pos);
      pos = end + 1;
      if (line.empty()) continue;
      const std::size_t space = line.find(' ');
      script += fmt::format("{} {}\n", now + std::stod(line.substr(0, space)), line.substr(space + 1));
    }
    input_->setScript(ql::InputScript::parse(script, "keys"));
  }
  int activeHoles() {
    int n = 0;
    // Each test result counts as 0 or 1, and the pointer is checked first, so an empty slot in the
    // pool adds nothing.
    for (const auto& h : hud_->bulletHoles) n += h && h->activeSelf();
    return n;
  }
  PlayerBehaviour& player() { return *player_; }

  std::unique_ptr<ql::InputSystem> input_;
  std::unique_ptr<ql::UiSystem> ui_;
  PlayerBehaviour* player_ = nullptr;
  HUDBehaviour* hud_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Reloading

TEST_F(WeaponTest, ReloadTakesWhatTheReserveHas) {
  struct Case {
    int magazine, reserve, left;
    int ammoAfter, reserveAfter;
  };
  // A reload moves the smaller of the free space and the reserve. With 5 of 30 left there is room
  // for 25: a reserve of 10 gives 15 and 0, a reserve of 100 gives 30 and 75, and a reserve of
  // exactly 25 gives 30 and 0.
  for (const Case c : {Case{30, 10, 5, 15, 0}, Case{30, 100, 5, 30, 75}, Case{30, 25, 5, 30, 0}, Case{8, 3, 0, 3, 0}}) {
    WeaponBase& w = weapon("rifle", {5, 0.2f, 5}, c.magazine, c.reserve);
    engine().runFrame();
    // Set after the frame in which the weapon starts, because starting fills the magazine.
    w.currentAmmo = c.left;
    w.Reload();
    EXPECT_TRUE(w.reloadProgress);
    engine().runFor(0.9);
    EXPECT_EQ(w.currentAmmo, c.left) << "nothing arrives before the reload time";
    // Brings the total to 1.1 s, just past the reload time of 1 s that weapon() sets.
    engine().runFor(0.2);
    EXPECT_FALSE(w.reloadProgress);
    EXPECT_EQ(w.currentAmmo, c.ammoAfter) << c.magazine << "/" << c.reserve << " with " << c.left;
    EXPECT_EQ(w.reloadBullets, c.reserveAfter);
    engine().destroy(w.gameObject());
  }
}

TEST_F(WeaponTest, NoReloadWithAFullMagazineOrAnEmptyReserve) {
  WeaponBase& full = weapon("rifle", {5, 0.2f, 5}, 30, 10);
  WeaponBase& dry = weapon("pistol", {6, 0.2f, 5}, 12, 0);
  engine().runFrame();
  full.Reload();
  // The magazine is emptied so that the empty reserve is the only thing left that can refuse the
  // reload.
  dry.currentAmmo = 0;
  dry.Reload();
  EXPECT_FALSE(full.reloadProgress);
  EXPECT_FALSE(dry.reloadProgress);
}

// ---------------------------------------------------------------------------------------------
// Shots

TEST_F(WeaponTest, RayIOfAShotSpreadsITimesAsFar) {
  WeaponBase& shotgun = weapon("shotgun", {5, 0.2f, 5}, 6, 12, 8);
  engine().runFrame();
  shotgun.currentRecoil = 0.1f;
  // The same seed before each call gives the same random draw, so the vectors differ only by the
  // ray's factor. Rays 0 and 1 both get the plain spread, ray 3 three times and ray 7 seven times
  // as much; at a recoil of 0.1 the last can therefore reach 0.7.
  ql::random().seed(77);
  const glm::vec3 plain = shotgun.raySpread(0);
  EXPECT_LE(glm::length(plain), 0.1f + 1e-6f);
  for (int i : {1, 3, 7}) {
    ql::random().seed(77);
    const glm::vec3 s = shotgun.raySpread(i);
    EXPECT_NEAR(glm::length(s - plain * static_cast<float>(i)), 0.0f, 1e-5f) << "ray " << i;
  }
}

TEST_F(WeaponTest, AHipShotNotFollowedByAimFiresNothing) {
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  ASSERT_TRUE(player().inventory().equippedWeapon);
  // From the hip, Shoot only starts an attempt: shootProgress is set while the weapon waits to be
  // raised. Without an aim the attempt lapses, and neither ammunition nor recoil changes.
  rifle.Shoot();
  EXPECT_TRUE(rifle.shootProgress);
  engine().runFor(0.3);
  EXPECT_FALSE(rifle.shootProgress);
  EXPECT_EQ(rifle.currentAmmo, 30);
  EXPECT_FLOAT_EQ(player().aimer().recoil, 0.0f);
}

TEST_F(WeaponTest, AHipShotFiresOnceTheWeaponIsRaised) {
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  rifle.Shoot();
  // Aim begins 0.1 s after the trigger. The round is still in the magazine at 0.2 s and gone by
  // 0.3 s, so the raise of about 0.25 s counts from Shoot.
  keys("0.1 hold Mouse1\n");
  engine().runFor(0.2);
  EXPECT_EQ(rifle.currentAmmo, 30) << "still coming up";
  engine().runFor(0.1);
  EXPECT_EQ(rifle.currentAmmo, 29);
  EXPECT_GE(player().aimer().recoil, 0.0f);
}

TEST_F(WeaponTest, HoldingFireAimsAndEmptiesTheMagazineAtTheFireRate) {
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}, 10, 0));
  keys("0 hold Mouse0\n");
  engine().runFor(0.6);
  EXPECT_TRUE(player().aim) << "holding fire aims in hold mode";
  // After 0.6 s, about 0.35 s is left once the weapon is up, which is room for some three shots at
  // 0.1 s each. The range of 2 to 4 allows for rounding to whole frames.
  const int fired = 10 - rifle.currentAmmo;
  EXPECT_GE(fired, 2);
  EXPECT_LE(fired, 4);  // 0.25 s to come up, then one shot every 0.1 s or a little more
  engine().runFor(2.0);
  EXPECT_EQ(rifle.currentAmmo, 0);
  EXPECT_FALSE(rifle.reloadProgress) << "no reserve: the empty weapon only clicks";
}

TEST_F(WeaponTest, EveryRayThatReachesAnEnemyDealsFive) {
  // The target is 3 m square so that the scattered pellets still land on it: with a recoil of 0.02
  // the last of eight rays is spread seven times as far, up to 0.14.
  ql::GameObject& enemy = box("Enemy", {0, 1.6f, 8}, {3, 3, 0.5f}, "Enemy");
  HealthManager& h = enemy.addComponent<HealthManager>();
  // Health is the full value, and the running value, health, is filled from it when the component
  // starts. That is why it is set before any frame runs.
  h.Health = 100;
  struct Case {
    int rays;
    float recoil;
  };
  for (const Case c : {Case{1, 0.0f}, Case{8, 0.02f}}) {
    WeaponBase& w = give(weapon(c.rays > 1 ? "shotgun" : "rifle", {0, 0.2f, 0.5f}, 6, 0, c.rays));
    // Picking up a second weapon does not draw it, so the shotgun is made the current one by hand.
    player().inventory().currentWeapon = &w;
    engine().runFrame();
    const float before = h.health;
    w.currentRecoil = c.recoil;
    w.hitscanShot();
    EXPECT_FLOAT_EQ(before - h.health, 5.0f * static_cast<float>(c.rays)) << c.rays << " rays";
  }
}

TEST_F(WeaponTest, BulletHolesStayOffWeaponsPlayersAndEnemies) {
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  engine().runFrame();
  struct Case {
    const char* tag;
    int holes;
  };
  for (const Case c :
       {Case{"Untagged", 1}, Case{"Weapon", 0}, Case{"Player", 0}, Case{"Enemy", 0}, Case{"Climbable", 1}}) {
    ql::GameObject& wall = box("Wall", {0, 1.6f, 8}, {4, 4, 0.2f}, c.tag);
    const int before = activeHoles();
    const int next = hud_->nextBulletHole;
    rifle.currentRecoil = 0;
    rifle.hitscanShot();
    EXPECT_EQ(activeHoles() - before, c.holes) << c.tag;
    // The index moves only when a hole is placed, and wraps from 99 to 0 because the pool holds
    // 100.
    EXPECT_EQ(hud_->nextBulletHole, (next + c.holes) % 100);
    if (c.holes) {
      // The slot used is the one nextBulletHole pointed at before the shot.
      const ql::GameObject& hole = *hud_->bulletHoles[static_cast<std::size_t>(next)];
      // The wall is 0.2 m thick and centred at z = 8, so the face toward the shooter is at 7.9.
      EXPECT_NEAR(hole.transform().position().z, 7.9f, 1e-3f) << "on the wall's near face";
      EXPECT_GT(glm::dot(-hole.transform().forward(), glm::vec3(0, 0, -1)), 0.999f) << "its back along the normal";
    }
    // The wall is removed at once, so the next case's wall does not share its place.
    engine().destroyImmediate(wall);
  }
}

// The particles the scene's impact emitters hold now, by preset.
std::map<std::string, int> impactParticles() {
  // Presets without live particles get no entry, so the size of the map is the number of different
  // bursts. Tracers are not among the impact presets and never show up here, although each round
  // also draws one.
  std::map<std::string, int> out;
  ImpactEffects& fx = ImpactEffects::inScene();
  for (const std::string& name : ImpactEffects::impactPresets())
    for (ql::ParticleSystem* p : fx.emitters(name))
      if (p->particleCount() > 0) out[name] += p->particleCount();
  return out;
}
void clearImpacts() {
  // Particles live on after a shot and would be counted again for the next one, so tests that read
  // the emitters after several shots empty them first. The tracer emitter is cleared separately,
  // as it is not in the preset list.
  ImpactEffects& fx = ImpactEffects::inScene();
  for (const std::string& name : ImpactEffects::impactPresets())
    for (ql::ParticleSystem* p : fx.emitters(name)) p->clear();
  for (ql::ParticleSystem* p : fx.emitters(ImpactEffects::kTracerPreset)) p->clear();
}

TEST_F(WeaponTest, AHitThrowsUpWhatTheStruckSurfaceIsMadeOf) {
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  engine().runFrame();
  ASSERT_TRUE(rifle.effects);
  struct Case {
    const char* surface;
    const char* preset;
  };
  // Several surfaces share one burst, such as asphalt and concrete, and a name without a burst of
  // its own, such as marble, falls back to dust.
  for (const Case c :
       {Case{"painted_metal", "impact_metal"}, Case{"bare_metal", "impact_metal"}, Case{"concrete", "impact_concrete"},
        Case{"asphalt", "impact_concrete"}, Case{"brick", "impact_brick"}, Case{"wood", "impact_wood"},
        Case{"grass", "impact_dirt"}, Case{"dirt", "impact_dirt"}, Case{"fabric", "impact_sand"}, Case{"", "dust"},
        Case{"marble", "dust"}}) {
    SCOPED_TRACE(c.surface);
    ql::GameObject& wall = box("Wall", {0, 1.6f, 8}, {4, 4, 0.2f});
    wall.getComponent<ql::BoxCollider>()->surface = c.surface;
    clearImpacts();
    rifle.currentRecoil = 0;
    rifle.hitscanShot();
    const std::map<std::string, int> made = impactParticles();
    ASSERT_EQ(made.size(), 1u) << "one kind of burst";
    EXPECT_EQ(made.begin()->first, c.preset);
    // Thrown out of the wall's near face, toward the shooter.
    for (ql::ParticleSystem* p : rifle.effects->emitters(c.preset))
      for (const ql::Particle& q : p->particles()) {
        // The burst starts about 2 cm in front of the face at 7.9, and a z velocity of zero or
        // less means that nothing flies into the wall.
        EXPECT_NEAR(q.position.z, 7.88f, 0.05f);
        EXPECT_LE(q.velocity.z, 0.0f);
      }
    engine().destroyImmediate(wall);
  }
}

TEST_F(WeaponTest, ACharacterBleedsInsteadOfThrowingUpItsSurface) {
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  engine().runFrame();
  // An enemy with health bleeds through its own blood effect; a character without any gets
  // the shared spray.
  ql::GameObject& enemy = box("Enemy", {0, 1.6f, 8}, {3, 3, 0.5f}, "Enemy");
  // The metal surface is there to be ignored: with an enemy struck, its own blood must win over
  // the burst the surface would give.
  enemy.getComponent<ql::BoxCollider>()->surface = "painted_metal";
  ql::GameObject& blood = enemy.createChild("Blood");
  ql::ParticleSystem& own = blood.addComponent<ql::ParticleSystem>();
  // Without this the emitter could be playing from the start, and isPlaying would prove nothing
  // about the hit.
  own.settings.playOnAwake = false;
  own.settings.bursts = {{0.0f, 5}};
  enemy.addComponent<HealthManager>().Health = 100;
  engine().runFrame();
  clearImpacts();
  rifle.currentRecoil = 0;
  rifle.hitscanShot();
  EXPECT_TRUE(impactParticles().empty());
  EXPECT_TRUE(own.isPlaying());
  engine().destroyImmediate(enemy);
  // This target has no HealthManager and so no blood effect of its own, which sends the hit to the
  // shared emitter. The exact map also shows that no surface burst came with it.
  box("Pilot", {0, 1.6f, 8}, {3, 3, 0.5f}, "Player");
  rifle.hitscanShot();
  EXPECT_EQ(impactParticles(), (std::map<std::string, int>{{"blood_spray", 30}}));
}

TEST_F(WeaponTest, EveryRoundDrawsATracerFromTheMuzzleToWhereItStruck) {
  WeaponBase& shotgun = give(weapon("shotgun", {0, 0.2f, 0.5f}, 6, 0, 8));
  keys("0 hold Mouse1\n");
  engine().runFor(1.0);  // raised into the aim pose
  box("Wall", {0, 1.6f, 8}, {8, 8, 0.2f});
  engine().runFrame();
  const std::vector<ql::ParticleSystem*> tracers = shotgun.effects->emitters(ImpactEffects::kTracerPreset);
  ASSERT_EQ(tracers.size(), 1u);
  clearImpacts();
  shotgun.currentRecoil = 0.02f;
  // Read before the shot, because every path below is measured from here and recoil may move the
  // weapon.
  const glm::vec3 muzzle = shotgun.barrel->transform().position();
  shotgun.hitscanShot();
  ASSERT_EQ(tracers[0]->particleCount(), 8) << "one per pellet";
  for (const ql::Particle& q : tracers[0]->particles()) {
    // Along the line from the muzzle, ending on the wall's face.
    const glm::vec3 dir = glm::normalize(q.velocity);
    // The distance along the path from the muzzle to the wall's near face: the z still to cover,
    // divided by how much of each metre goes along z.
    const float t = (7.9f - muzzle.z) / dir.z;
    const glm::vec3 end = muzzle + dir * t;
    // With a unit direction, the length of the cross product is the particle's distance from the
    // line through the muzzle.
    EXPECT_NEAR(glm::length(glm::cross(q.position - muzzle, dir)), 0.0f, 1e-3f) << "on the round's path";
    EXPECT_LT(std::fabs(end.x), 4.0f);
    EXPECT_LT(std::fabs(end.y - 1.6f), 4.0f);
    // Where the particle's flight ends, as a distance from the muzzle: its starting offset plus
    // speed times lifetime. It must not exceed the distance to the wall by more than 1 cm.
    const float head = glm::distance(muzzle, q.position) + glm::length(q.velocity) * q.lifetime;
    EXPECT_LT(head, t + 1e-2f) << "gone before it passes the wall";
  }
  engine().runFor(0.1);
  EXPECT_EQ(tracers[0]->particleCount(), 0) << "fast: gone within a tenth of a second";
  // Into the open sky the tracer flies out to its range.
  for (ql::GameObject* w = engine().find("Wall"); w; w = engine().find("Wall")) engine().destroyImmediate(*w);
  // With a single ray and no recoil there is exactly one tracer to measure.
  shotgun.raysPerShot = 1;
  shotgun.currentRecoil = 0;
  shotgun.hitscanShot();
  ASSERT_EQ(tracers[0]->particleCount(), 1);
  const ql::Particle& far = tracers[0]->particles()[0];
  // The starting offset is added twice on purpose: the particle begins that far out from the
  // muzzle, and its flight ends the same distance short of kTracerRange.
  EXPECT_NEAR(glm::distance(muzzle, far.position) + glm::length(far.velocity) * far.lifetime +
                  glm::distance(muzzle, far.position),
              ImpactEffects::kTracerRange, 0.5f);
}

TEST_F(WeaponTest, ImpactsAndTracersComeFromOnePerSceneEmitterAndAMissingPresetOnlyLosesItsLook) {
  // Two weapons share the scene's emitters.
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  WeaponBase& pistol = weapon("pistol", {5, 0.2f, 5});
  engine().runFrame();
  // The pistol was never picked up, yet it holds the same emitters, so sharing goes by scene and
  // not by player.
  EXPECT_EQ(rifle.effects.get(), pistol.effects.get());
  EXPECT_EQ(engine().findObjectsOfType<ImpactEffects>().size(), 1u);
  // A scene whose effect files are missing: a warning, and shots that still hit.
  ql::test::TempDir dir("no-effects");
  ql::setEffectsDirectory(dir.string());
  // The emitters in use were built from the real effect files. Destroying them makes the next
  // inScene() build a new set, which finds the empty directory.
  engine().destroyImmediate(rifle.effects->gameObject());
  ImpactEffects& bare = ImpactEffects::inScene();
  ql::setEffectsDirectory("");
  EXPECT_TRUE(bare.emitters("impact_metal").empty());
  EXPECT_TRUE(logs().containsSubstring("impact effects:"));
  // The rifle's old emitters have just been destroyed, so it is pointed at the bare set before it
  // fires.
  rifle.effects = &bare;
  ql::GameObject& enemy = box("Enemy", {0, 1.6f, 8}, {3, 3, 0.5f}, "Enemy");
  HealthManager& h = enemy.addComponent<HealthManager>();
  h.Health = 100;
  engine().runFrame();
  rifle.currentRecoil = 0;
  rifle.hitscanShot();
  EXPECT_FLOAT_EQ(h.health, 95.0f);
}

TEST_F(WeaponTest, TheBulletHolePoolIsMadeOnceAndReusedInARing) {
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  box("Wall", {0, 1.6f, 8}, {4, 4, 0.2f});
  engine().runFrame();
  ASSERT_EQ(hud_->bulletHoles.size(), 100u);
  EXPECT_NE(engine().findIncludingInactive("Bullet Hole Repository"), nullptr);
  // Taken after the pool exists; an equal count at the end shows that the shots reuse its holes
  // instead of creating objects.
  const std::size_t objects = engine().allObjects().size();
  for (int i = 0; i < 103; ++i) rifle.hitscanShot();
  // 103 shots into 100 slots: the last three overwrite holes 0, 1 and 2, leaving the index at 103
  // - 100 = 3 with all 100 holes showing.
  EXPECT_EQ(hud_->nextBulletHole, 3);
  EXPECT_EQ(activeHoles(), 100);
  EXPECT_EQ(engine().allObjects().size(), objects);
}

TEST_F(WeaponTest, AShotWhoseBarrelLineMeetsNothingDropsTheRestOfItsRays) {
  // The aimed point is hit from the camera, but the wall is only a sliver the barrel's line
  // passes beside: no damage, no hole, and no more rays.
  WeaponBase& shotgun = give(weapon("shotgun", {0, 0.2f, 0.5f}, 6, 0, 8));
  engine().runFrame();
  box("Sliver", {0, 1.6f, 8}, {0.05f, 0.05f, 0.05f});
  shotgun.currentRecoil = 0;
  ql::RaycastHit aimed;
  // Shows that the camera's ray does strike the sliver, so the missing hole can only come from the
  // barrel's line.
  ASSERT_TRUE(ql::physics::raycast({0, 1.6f, -1}, {0, 0, 1}, &aimed));
  shotgun.hitscanShot();
  EXPECT_EQ(activeHoles(), 0);
}

TEST_F(WeaponTest, AMuzzleInsideTheAimedEnemyStrikesIt) {
  // At arm's length the whole barrel is inside a big enemy: its line meets nothing on the way out
  // of the body, yet the camera's ray struck the body, so the round does.
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  player().inventory().currentWeapon = &rifle;
  engine().runFrame();
  const glm::vec3 muzzle = rifle.barrel ? rifle.barrel->transform().position() : rifle.transform().position();
  // A body round the barrel's whole line and the muzzle, a quarter metre to spare, with the
  // camera outside it.
  const auto [from, to] = rifle.barrelLine();
  // The body is the box around both ends of the barrel's line and the muzzle, grown by 0.25 m on
  // each side; its centre and size are then taken from the two corners.
  const glm::vec3 lo = glm::min(glm::min(from, to), muzzle) - 0.25f;
  const glm::vec3 hi = glm::max(glm::max(from, to), muzzle) + 0.25f;
  const glm::vec3 eye = rifle.shotCamera()->position();
  // If the camera were inside as well, its ray would start within the body and the case would no
  // longer be the one under test.
  ASSERT_FALSE(glm::all(glm::greaterThan(eye, lo)) && glm::all(glm::lessThan(eye, hi)));
  ql::GameObject& enemy = box("Enemy", (lo + hi) * 0.5f, hi - lo, "Enemy");
  HealthManager& h = enemy.addComponent<HealthManager>();
  h.Health = 100;
  engine().runFrame();
  EXPECT_FALSE(rifle.isColliding) << "the barrel's line lies inside the body, so it meets nothing";
  const float before = h.health;
  rifle.currentRecoil = 0;
  rifle.hitscanShot();
  EXPECT_FLOAT_EQ(before - h.health, 5.0f);
}

TEST_F(WeaponTest, ABarrelInsideAWallDoesNotShoot) {
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  keys("0 hold Mouse1\n");
  engine().runFor(1.0);  // raised into the aim pose
  // Only 0.1 m thick and placed at the weapon itself, so the raised barrel's line crosses a face
  // of the wall. The two frames after it let the weapon notice.
  box("Wall", rifle.transform().position(), {2, 2, 0.1f});
  engine().runFrames(2);
  EXPECT_TRUE(rifle.isColliding);
  rifle.Shoot();
  // Longer than the 0.25 s raise, so a shot that was going to happen would have been fired by now.
  engine().runFor(0.3);
  EXPECT_EQ(rifle.currentAmmo, 30);
}

TEST_F(WeaponTest, RecoilDecaysInThePhysicsStepTowardItsRestingSpread) {
  WeaponBase& rifle = weapon("rifle", {5, 0.2f, 5});
  WeaponBase& shotgun = weapon("shotgun", {6, 0.2f, 5}, 6, 0, 8);
  engine().runFrame();
  rifle.currentRecoil = shotgun.currentRecoil = 0.5f;
  engine().runFor(10.0);
  EXPECT_NEAR(rifle.currentRecoil, 0.0f, 1e-3f);
  // The shotgun settles at 0.025 and not at zero, so its pellets keep some spread however long it
  // rests. Both weapons start from the same 0.5, and ten seconds is ample for either to settle.
  EXPECT_NEAR(shotgun.currentRecoil, 0.025f, 1e-3f);
}

TEST_F(WeaponTest, PresetsGiveTheHipAndAimPoses) {
  using P = WeaponBase::PositioningPresets;
  EXPECT_EQ(WeaponBase::preset(P::PistolPreset).defaultPosition, glm::vec3(0, -0.7f, 0.2f));
  EXPECT_EQ(WeaponBase::preset(P::RiflePreset).aimingPosition, glm::vec3(0.2f, -0.15f, 0.35f));
  // The launcher rides on the right shoulder: its tube (7 cm thick) clears the neck and head
  // (10 cm either side of the body's middle) at the hip and aiming.
  for (const auto& p :
       {WeaponBase::preset(P::RPGPreset).defaultPosition, WeaponBase::preset(P::RPGPreset).aimingPosition})
    EXPECT_GE(p.x, 0.17f);
  // Custom carries no pose of its own, only zeros.
  EXPECT_EQ(WeaponBase::preset(P::Custom).aimingPosition, glm::vec3(0.0f));
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  EXPECT_FALSE(rifle.updatePreset);
  EXPECT_EQ(rifle.currentPositioning.aimingPosition, glm::vec3(0.2f, -0.15f, 0.35f));
  keys("0 hold Mouse1\n");
  engine().runFor(2.0);
  // The pose is eased toward its target and not set at once, so the test allows two seconds in
  // each direction before comparing.
  EXPECT_NEAR(glm::length(rifle.transform().localPosition - glm::vec3(0.2f, -0.15f, 0.35f)), 0.0f, 1e-3f);
  keys("0 release Mouse1\n");
  engine().runFor(2.0);
  EXPECT_NEAR(glm::length(rifle.transform().localPosition - glm::vec3(0.0f, -0.45f, 0.2f)), 0.0f, 1e-3f);
}

// ---------------------------------------------------------------------------------------------
// Projectiles

class ProjectileTest : public WeaponTest {
 protected:
  // Places a rocket without a launcher. Gravity is off so that it does not drop from the given
  // point, and a test may set it off directly with Explode() before it has run a single frame.
  ProjectileBase& rocket(glm::vec3 at, float damage = 20, float radius = 30) {
    ql::GameObject& r = engine().createObject("Rocket");
    r.transform().setPosition(at);
    ql::Rigidbody& rb = r.addComponent<ql::Rigidbody>();
    rb.useGravity = false;
    r.addComponent<ql::SphereCollider>().radius = 0.1f;
    ProjectileBase& p = r.addComponent<ProjectileBase>();
    p.damage = damage;
    p.explosionRadius = radius;
    return p;
  }
};

TEST_F(ProjectileTest, DamageIsDividedByTheDistanceToThePlayer) {
  struct Case {
    float distance, damage;
  };
  // Damage is the rocket's 20 divided by the distance: 20 / 0.5 = 40, 20 / 2 = 10, 20 / 4 = 5.
  // Closer than one metre, the player loses more than the nominal value.
  for (const Case c : {Case{0.5f, 40.0f}, Case{2.0f, 10.0f}, Case{4.0f, 5.0f}}) {
    // Each blast shoves the player: stand it back in place first.
    player().life().life = 100;
    player().transform().setPosition({0, 0, 0});
    player().rb->setVelocity({0, 0, 0});
    // Lets the player settle again, so the distance is measured from where it really stands.
    engine().runFrames(20);
    ProjectileBase& p = rocket(player().transform().position() + glm::vec3(0, 0, c.distance));
    p.Explode();
    EXPECT_NEAR(100.0f - player().life().life, c.damage, 1e-3f) << "at " << c.distance;
    engine().runFrame();
  }
}

TEST_F(ProjectileTest, AnExplosionPushesAnEnemysBodyButTakesNoHealth) {
  ql::GameObject& enemy = engine().createObject("Enemy");
  enemy.setTag("Enemy");
  enemy.transform().setPosition({20, 0.05f, 0});
  ql::Rigidbody& body = enemy.addComponent<ql::Rigidbody>();
  body.mass = 70;
  body.constraints = ql::kFreezeRotation;
  ql::CapsuleCollider& c = enemy.addComponent<ql::CapsuleCollider>();
  c.center = {0, 0.9f, 0};
  HealthManager& h = enemy.addComponent<HealthManager>();
  h.Health = 40;
  // The blast is about two metres from the enemy and 18 m from the player at the origin, so a
  // radius of 5 m reaches only the enemy.
  ProjectileBase& p = rocket({18, 1, 0}, 70, 5);
  p.explosionForce = 20000;
  engine().runFrames(3);
  p.Explode();
  // The push shows up in the body's velocity once a physics step has run.
  engine().runFrame();
  EXPECT_GT(body.velocity().x, 0.1f) << "shoved away from the blast";
  EXPECT_FLOAT_EQ(h.health, 40.0f);
  EXPECT_FLOAT_EQ(player().life().life, 100.0f) << "the player stood outside the radius";
}

TEST_F(ProjectileTest, FirstContactExplodesOnceSpawnsTheEffectAndLeavesTheTrail) {
  // The effect tags its own object, so the number of explosions can be counted by tag.
  static const ql::Template blast{"Blast", [](ql::GameObject& o) { o.setTag("Respawn"); }};
  ProjectileBase& p = rocket({0, 3, 10});
  p.particle = blast;
  ql::GameObject& smoke = p.gameObject().createChild("Smoke");
  smoke.addComponent<ql::TrailRenderer>();
  p.trail = &smoke;
  // With no thrust and gravity switched on, the rocket simply drops from 3 m, and the ground is
  // the first thing it touches.
  p.force = 0;
  p.gameObject().getComponent<ql::Rigidbody>()->useGravity = true;
  ASSERT_TRUE(engine().runUntil([&] { return engine().find("Rocket") == nullptr; }, 3.0)) << "falls onto the ground";
  EXPECT_EQ(engine().findGameObjectsWithTag("Respawn").size(), 1u);
  ASSERT_NE(engine().find("Smoke"), nullptr);
  // The trail must be detached before the rocket is destroyed, or it would vanish together with
  // its parent.
  EXPECT_EQ(engine().find("Smoke")->transform().parent(), nullptr);
}

TEST_F(ProjectileTest, AFiredRocketFliesFromTheBarrelTowardTheAimedPoint) {
  static const ql::Template shell{"Shell", [](ql::GameObject& o) {
                                    o.addComponent<ql::Rigidbody>().useGravity = false;
                                    o.addComponent<ql::SphereCollider>().radius = 0.1f;
                                    o.addComponent<ProjectileBase>().damage = 0;
                                  }};
  WeaponBase& launcher = give(weapon("rpg", {0, 0.2f, 0.5f}, 1, 2));
  launcher.shootingMode = WeaponBase::ShootingMode::Projectile;
  launcher.projectile = shell;
  box("Wall", {0, 1.6f, 30}, {10, 10, 0.2f});
  keys("0 hold Mouse1\n");
  engine().runFor(1.0);
  launcher.projectileShot();
  // Looked up before any frame runs, so the shell has not moved and its position can be compared
  // with the muzzle.
  ql::GameObject* s = engine().find("Shell(Clone)");
  ASSERT_NE(s, nullptr);
  EXPECT_NEAR(glm::length(s->transform().position() - launcher.barrel->transform().position()), 0.0f, 1e-4f);
  // The wall's near face is at 30 - 0.1 = 29.9, which makes this the point the camera aims at. The
  // shell must face it from the barrel, not run parallel to the camera's view.
  const glm::vec3 toAim = glm::normalize(glm::vec3(0, 1.6f, 29.9f) - s->transform().position());
  EXPECT_GT(glm::dot(s->transform().forward(), toAim), 0.999f);
  engine().runFor(0.2);
  ASSERT_NE(engine().find("Shell(Clone)"), nullptr);
  EXPECT_GT(engine().find("Shell(Clone)")->transform().position().z, 3.0f) << "pushed forward at start";
}

// ---------------------------------------------------------------------------------------------
// Inventory

TEST_F(WeaponTest, TouchingAWeaponPicksItUpHolsteredAndDrawsIt) {
  // Close enough for the capsule to touch, so this pick-up goes through real contact and not
  // through give().
  WeaponBase& rifle = weapon("rifle", {0, 0.3f, 0.35f});
  ASSERT_TRUE(engine().runUntil([&] { return !player().inventory().weapons.empty(); }, 2.0)) << "picked up by touch";
  EXPECT_EQ(rifle.pB.get(), &player());
  // A carried weapon loses its body and its collider is switched off, so it follows the holder
  // without pushing the player or falling.
  EXPECT_EQ(rifle.getComponent<ql::Rigidbody>(), nullptr);
  EXPECT_FALSE(rifle.getComponent<ql::BoxCollider>()->enabled());
  EXPECT_EQ(rifle.transform().parent(), &player().aimer().aimHelper->transform());
  EXPECT_TRUE(player().inventory().equippedWeapon) << "a carried weapon is drawn at once";
  EXPECT_EQ(player().inventory().currentWeapon.get(), &rifle);
  EXPECT_EQ(player().inventory().rightHandInWeapon, rifle.rightHand);
  EXPECT_TRUE(rifle.mesh->activeSelf());
}

TEST_F(WeaponTest, ASecondWeaponOfTheSameTypeMergesItsAmmunition) {
  WeaponBase& first = give(weapon("rifle", kAway, 30, 10));
  WeaponBase& second = weapon("rifle", kAway + glm::vec3(1, 0, 0), 30, 20);
  give(second);
  EXPECT_EQ(player().inventory().weapons.size(), 1u);
  // The first weapon's reserve takes the second one's reserve and its full magazine: 10 + 20 + 30
  // = 60.
  EXPECT_EQ(first.reloadBullets, 10 + 20 + 30);
  engine().runFrame();
  EXPECT_EQ(engine().find("rifle"), &first.gameObject()) << "the pick-up is gone";
}

TEST_F(WeaponTest, ASixthWeaponIsRefusedEvenOfACarriedType) {
  for (const char* t : {"pistol", "rifle", "shotgun", "rpg", "smg"}) give(weapon(t, kAway));
  ASSERT_EQ(player().inventory().weapons.size(), 5u);
  WeaponBase& sixth = give(weapon("sniper", kAway));
  // The bag limit is checked before merging, so even a carried type is turned away. Merging would
  // have raised the rifle's reserve to 10 + 50 + 30 = 90; it stays at 10.
  WeaponBase& moreRifle = give(weapon("rifle", kAway + glm::vec3(1, 0, 0), 30, 50));
  EXPECT_EQ(player().inventory().weapons.size(), 5u);
  EXPECT_FALSE(sixth.pB);
  EXPECT_FALSE(moreRifle.pB);
  EXPECT_EQ(player().inventory().weapons[1]->reloadBullets, 10) << "no ammunition taken at the limit";
}

TEST_F(WeaponTest, AnObjectNotTaggedWeaponIsIgnored) {
  WeaponBase& w = weapon("rifle", {0, 0.2f, 0.5f});
  // The object still has a WeaponBase and everything else a weapon needs, so only the tag can be
  // the reason it is left alone.
  w.gameObject().setTag("Untagged");
  give(w);
  EXPECT_TRUE(player().inventory().weapons.empty());
}

// ---------------------------------------------------------------------------------------------
// Switching

class SwitchTest : public WeaponTest {
 protected:
  void SetUp() override {
    // The first weapon is drawn as it is picked up and the later ones are only carried, so each
    // switching test starts with slot 0 in hand.
    for (const char* t : {"pistol", "rifle", "shotgun"}) give(weapon(t, {0, 0.2f, 0.5f}));
    ASSERT_EQ(player().inventory().weapons.size(), 3u);
    ASSERT_EQ(player().inventory().currentWeaponID, 0);
  }
};

TEST_F(SwitchTest, TheHigherOfTwoSlotKeysInOneFrameWins) {
  keys("0 press Alpha1\n0 press Alpha3\n");
  engine().runFrame();
  EXPECT_TRUE(player().inventory().switchingWeapons);
  engine().runFor(0.8);
  // Slots count from zero, so Alpha3 means slot 2.
  EXPECT_EQ(player().inventory().currentWeaponID, 2);
  EXPECT_EQ(player().inventory().currentWeapon.get(), player().inventory().weapons[2].get());
}

TEST_F(SwitchTest, TheMouseWheelStepsThroughTheCarriedWeaponsAndWrapsRound) {
  struct Case {
    float notches;
    int slot;
  };
  // Each case starts from the slot the last one ended in, so their order matters: 0 to 1, 1 to 2,
  // 2 round to 0, then one notch back from 0 to 2.
  for (const Case c : {Case{1.0f, 1}, Case{1.0f, 2}, Case{1.0f, 0}, Case{-1.0f, 2}}) {
    ql::Input::feedMouseWheel(c.notches);
    engine().runFrame();
    EXPECT_TRUE(player().inventory().switchingWeapons) << c.notches;
    // Long enough for a whole switch; a notch fed earlier would arrive while the last switch is
    // still running and be ignored.
    engine().runFor(0.8);
    EXPECT_EQ(player().inventory().currentWeaponID, c.slot);
  }
}

TEST_F(SwitchTest, ASwitchHolstersForHalfItsTimeThenDrawsAndLastsOneAndAHalf) {
  int raised = 0;
  player().inventory().OnWeaponSwitch.push_back([&] { ++raised; });
  WeaponBase* old = player().inventory().currentWeapon.get();
  player().SwitchfromOther(1);
  EXPECT_TRUE(player().inventory().switchingWeapons);
  EXPECT_FALSE(player().inventory().halfSwitchingWeapons);
  engine().runFor(0.2);
  EXPECT_EQ(player().inventory().currentWeapon.get(), old) << "before the half-way point";
  player().SwitchfromOther(2);  // ignored while a switch runs
  // Now 0.3 s in, past the half-way point: the old weapon is hidden, the new one shown, and the
  // callback has run once. The slot is 1 and not 2, so the second request was dropped and not
  // queued.
  engine().runFor(0.1);
  EXPECT_TRUE(player().inventory().halfSwitchingWeapons);
  EXPECT_EQ(player().inventory().currentWeaponID, 1);
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(old->mesh->activeSelf());
  EXPECT_TRUE(player().inventory().weapons[1]->mesh->activeSelf());
  // Brings the time to 0.7 s, with the switch still running although the new weapon has long been
  // out; at 0.8 s it is over.
  engine().runFor(0.4);
  EXPECT_TRUE(player().inventory().switchingWeapons);
  engine().runFor(0.1);
  EXPECT_FALSE(player().inventory().switchingWeapons);
  EXPECT_EQ(player().inventory().currentWeaponID, 1);
}

TEST_F(SwitchTest, SlotsBeyondTheCarriedOnesAndSwitchesDuringAReloadAreIgnored) {
  // Three weapons fill slots 0 to 2, so slot 4 does not exist and no switch starts.
  player().SwitchfromOther(4);
  EXPECT_FALSE(player().inventory().switchingWeapons);
  // A full magazine would refuse the reload, and the key press would then not meet one in
  // progress.
  player().inventory().currentWeapon->currentAmmo = 1;
  player().inventory().currentWeapon->Reload();
  keys("0 press Alpha2\n");
  engine().runFrame();
  EXPECT_FALSE(player().inventory().switchingWeapons);
}

TEST_F(SwitchTest, TheSwitchButtonCyclesSlotsAndShowsOnlyItsButton) {
  ql::GameObject& holder = engine().createObject("SwitchButtons");
  SwitchWeapon& s = holder.addComponent<SwitchWeapon>();
  for (int i = 0; i < 3; ++i) s.Buttons.emplace_back(&holder.createChild(fmt::format("Slot{}", i)));
  s.pbset = &player();
  engine().runFrame();
  EXPECT_TRUE(s.Buttons[0]->activeSelf());
  EXPECT_FALSE(s.Buttons[1]->activeSelf());
  // Reaches Swapit by its name, so renaming the method would break this call without a compile
  // error.
  holder.sendMessage("Swapit");
  EXPECT_EQ(s.CurrentIndex, 1);
  EXPECT_TRUE(s.Buttons[1]->activeSelf());
  EXPECT_FALSE(s.Buttons[0]->activeSelf());
  engine().runFor(1.0);
  EXPECT_EQ(player().inventory().currentWeaponID, 1);
  // From index 1 the two calls go to 2 and back to 0. No frame runs between them, so the index
  // moves with each call and does not wait for a switch to finish.
  s.Swapit();
  s.Swapit();
  EXPECT_EQ(s.CurrentIndex, 0) << "wraps";
}

TEST_F(SwitchTest, EquipKeyHolstersForOneFrameOnly) {
  keys("0 press F\n");
  engine().runFrame();
  // The frame's movement holstered it and the same frame's auto-draw drew it again.
  EXPECT_TRUE(player().inventory().equippedWeapon);
  EXPECT_TRUE(player().inventory().currentWeapon->mesh->activeSelf());
}

// ---------------------------------------------------------------------------------------------
// Aim modes and the HUD

TEST_F(WeaponTest, ToggleAimIsForcedOnDuringAReloadAndStaysOnAfterIt) {
  player().controller->aimMode = Controller::AimMode::Toggle;
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  EXPECT_FALSE(player().aim);
  // Some rounds must be missing, or the R key would start no reload.
  rifle.currentAmmo = 3;
  keys("0 press R\n");
  engine().runFor(0.5);
  EXPECT_TRUE(rifle.reloadProgress);
  EXPECT_TRUE(player().aim);
  // 1.5 s in total, past the 1 s reload. Nothing has pressed the aim key so far, so the aim that
  // remains was switched on by the reload alone.
  engine().runFor(1.0);
  EXPECT_FALSE(rifle.reloadProgress);
  EXPECT_TRUE(player().aim) << "stays on after the reload";
  keys("0 press Mouse1\n");
  engine().runFrames(2);
  EXPECT_FALSE(player().aim);
  keys("0 press Mouse1\n");
  engine().runFrames(2);
  EXPECT_TRUE(player().aim);
}

TEST_F(WeaponTest, AimingLeansAtACoverEdgeAndTurnsTheHolderAlongTheCamera) {
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  // Cover ahead on the left of the aim, open to the right: the probe's left ray meets it, the
  // ray from further right passes.
  struct Case {
    bool wall, aiming, reloading;
    float lean;
  };
  // Only the second case leans: it needs cover, aim and no reload all at once, and each of the
  // others takes one of these away.
  for (const Case c : {Case{false, true, false, 0.0f}, Case{true, true, false, -0.2f}, Case{true, true, true, 0.0f},
                       Case{true, false, false, 0.0f}}) {
    // The wall is 2.2 m wide around x = -0.9, so it covers x from -2.0 to 0.2: the rays on the
    // left are blocked, while those further right pass its edge.
    ql::GameObject* wall = c.wall ? &box("Cover", {-0.9f, 1, 1.5f}, {2.2f, 2, 0.1f}) : nullptr;
    if (c.reloading) {
      rifle.currentAmmo = 1;
      rifle.Reload();
    }
    keys(c.aiming ? "0 hold Mouse1\n" : "0 release Mouse1\n");
    engine().runFor(0.3);
    EXPECT_FLOAT_EQ(player().aimer().lean, c.lean) << c.wall << c.aiming << c.reloading;
    if (wall) engine().destroyImmediate(*wall);
    engine().runFor(1.5);  // any reload ends
  }
  keys("0 hold Mouse1\n");
  player().aimer().recoil = 1.0f;
  engine().runFor(1.0);
  EXPECT_LT(player().aimer().recoil, 0.01f) << "recoil settles after animation every frame";
  const glm::vec3 holder = player().aimer().aimHelper->transform().forward();
  EXPECT_GT(glm::dot(holder, player().cam->transform().forward()), 0.999f) << "the weapon holder aims along the camera";
  EXPECT_FALSE(player().aimer().SomethingInFrontAim(2.0f));
}

TEST_F(WeaponTest, TheCrosshairGrowsWithRecoilAndShowsOnlyWhileAiming) {
  WeaponBase& rifle = give(weapon("rifle", {0, 0.2f, 0.5f}));
  ql::UiImage& cross = *hud_->centerCross;
  engine().runFrame();
  EXPECT_FALSE(cross.enabled()) << "not aiming";
  EXPECT_TRUE(hud_->weaponInfo->activeSelf());
  EXPECT_EQ(hud_->weaponAmmo->text, "30 / 10");
  keys("0 hold Mouse1\n");
  engine().runFrames(2);
  EXPECT_TRUE(cross.enabled());
  struct Case {
    float recoil;
  };
  float last = 0;
  for (const Case c : {Case{0.0f}, Case{0.1f}, Case{0.4f}}) {
    // The recoil is set and WeaponInfo called directly, with no frame between them in which it
    // could decay.
    rifle.currentRecoil = c.recoil;
    hud_->WeaponInfo();
    const float s = cross.transform().localScale.x;
    // The scale is 0.3 plus four times the recoil: 0 gives 0.3, 0.1 gives 0.7 and 0.4 gives 1.9.
    // It never reaches zero, so the crosshair stays visible at rest.
    EXPECT_NEAR(s, c.recoil * 4 + 0.3f, 1e-5f);
    EXPECT_GT(s, last);
    last = s;
  }
  keys("0 release Mouse1\n");
  engine().runFrames(2);
  EXPECT_FALSE(cross.enabled());
}

TEST_F(WeaponTest, TheHudTakesTheIconAndCrosshairOfTheDrawnWeapon) {
  WeaponBase& w = weapon("rifle", {0, 0.2f, 0.5f});
  ql::GameObject& iconObject = ql::ui::createImage(*engine().find("Hud"), "Icon", {0, 0}, {60, 40}, {80, 40});
  hud_->weaponIcon = iconObject.getComponent<ql::UiImage>();
  // Stands in for a real icon; the check only compares which texture the HUD ends up showing.
  w.icon = ql::Sprite::create(ql::Decal::bulletHoleTexture());
  give(w);
  EXPECT_EQ(hud_->currentWeapon.get(), &w);
  EXPECT_TRUE(hud_->weaponIcon->enabled());
  EXPECT_EQ(hud_->weaponIcon->sprite.texture, w.icon.texture);
}

// ---------------------------------------------------------------------------------------------

TEST_F(WeaponTest, ADetachedEffectGoesAfterItsTime) {
  ql::GameObject& parent = engine().createObject("Rocket");
  ql::GameObject& smoke = parent.createChild("Smoke");
  smoke.addComponent<DestroyAfterTime>().time = 1.0f;
  // Twice the effect's own time passes while it is still a child, so the countdown must not run
  // until it is detached.
  engine().runFor(2.0);
  ASSERT_NE(engine().find("Smoke"), nullptr) << "still attached";
  smoke.transform().setParent(nullptr, true);
  // Measured from the moment of detaching: still there at 0.9 s, gone by 1.1 s.
  engine().runFor(0.9);
  EXPECT_NE(engine().find("Smoke"), nullptr);
  engine().runFor(0.2);
  EXPECT_EQ(engine().find("Smoke"), nullptr);
}

}  // namespace
