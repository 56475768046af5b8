// Pictures of the weapons in the mission scene under a real display (xvfb-run), kept in the
// build folder (artifacts/weapons/) for people to look at: aiming with each weapon, shotgun
// holes on a wall, a rocket's explosion and its debris, rounds striking each kind of surface with
// their tracers, an enemy's health bar and its death.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "build_config.h"
#include "content/enemies.h"
#include "content/missions.h"
#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/gameplay_fixture.h"
#include "gameplay/health/health_manager.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay/weapons/hud_behaviour.h"
#include "gameplay/weapons/weapon_base.h"
#include "platform/effects.h"
#include "platform/input.h"
#include "support/window.h"

using namespace quillon;

namespace ql::test {
namespace {

namespace fs = std::filesystem;
constexpr int kW = 1280, kH = 720;
constexpr int kAimSource = 91;

class WeaponsScreenshotTest : public GameplayTest {
 protected:
  void SetUp() override {
    openTestWindow(*frontend_, kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    window = frontend_->window();
    dir = fs::path(QUILLON_BINARY_DIR) / "artifacts" / "weapons";
    fs::create_directories(dir);
    toPlay();
    ASSERT_TRUE(engine().runUntil([&] { return behaviour().inventory().equippedWeapon; }, 1.0));
  }
  void TearDown() override { TouchControls::setButtonHeld("Aim", false, kAimSource); }

  Image shoot(const std::string& name) {
    engine().runFrames(2);
    const fs::path path = dir / name;
    std::string error;
    EXPECT_TRUE(window->screenshot(path.string(), &error)) << error;
    return window->readPixels();
  }
  GameObject& player() { return *engine().find(quillon::kPlayerObject); }
  PlayerBehaviour& behaviour() { return *player().getComponent<PlayerBehaviour>(); }
  CameraBehaviour& camera() { return *player().getComponent<CameraBehaviour>(); }
  // Picks up the weapon lying as object name (the player walks onto it) and draws it.
  WeaponBase& take(const char* name) {
    GameObject& o = *engine().find(name);
    WeaponBase& w = *o.getComponent<WeaponBase>();
    // Standing on it and touching it (a shin may shove a weapon off before the capsule meets it).
    player().transform().setPosition(o.transform().position() - glm::vec3(0, 0.1f, 0));
    EXPECT_TRUE(engine().runUntil(
        [&] {
          if (!w.pB) behaviour().inventory().collidedWith = &o;
          return w.pB.get() == &behaviour();
        },
        3.0))
        << name;
    draw(w);
    return w;
  }
  void draw(WeaponBase& w) {
    for (std::size_t i = 0; i < behaviour().inventory().weapons.size(); ++i)
      if (behaviour().inventory().weapons[i].get() == &w) behaviour().SwitchfromOther(static_cast<int>(i));
    engine().runFor(1.0);
    EXPECT_EQ(behaviour().inventory().currentWeapon.get(), &w);
  }
  // Turns the camera to look from the player toward a point.
  void face(glm::vec3 at, float down = 5.0f) {
    const glm::vec3 d = at - player().transform().position();
    camera().camAngleX = glm::degrees(std::atan2(d.x, d.z));
    camera().camAngleZ = down;
    engine().runFor(0.3);
  }
  void aim(bool on) {
    TouchControls::setButtonHeld("Aim", on, kAimSource);
    engine().runFor(0.8);
  }

  Window* window = nullptr;
  fs::path dir;
};

TEST_F(WeaponsScreenshotTest, AimingWithEachWeapon) {
  struct Case {
    const char* pickup;
    const char* file;
  };
  const Case cases[] = {{"PistolPickup", "aim_pistol.png"},
                        {"RiflePickup", "aim_rifle.png"},
                        {"ShotgunPickup", "aim_shotgun.png"},
                        {"LauncherPickup", "aim_rocket_launcher.png"}};
  for (const Case& c : cases) {
    const bool first = c.pickup == std::string("PistolPickup");
    WeaponBase& w = first ? *behaviour().inventory().currentWeapon : take(c.pickup);
    if (first) {
      EXPECT_EQ(w.weapon, "pistol") << "drawn at the start";
    }
    face({0, 1, 14});
    aim(true);
    ASSERT_TRUE(behaviour().aim);
    const Image img = shoot(c.file);
    // The crosshair at the centre of the screen (white over the level).
    const glm::ivec3 centre = pixel(img, kW / 2, kH / 2);
    EXPECT_GT(centre.x + centre.y + centre.z, 600) << c.file;
    EXPECT_TRUE(w.mesh->activeSelf()) << c.file;
    aim(false);
  }
}

TEST_F(WeaponsScreenshotTest, ShotgunHolesOnAWall) {
  WeaponBase& shotgun = take("ShotgunPickup");
  // The south wall, a few metres off.
  player().transform().setPosition({6, 0, -26});
  engine().runFor(0.3);
  face({6, 1.2f, -40}, 0.0f);
  aim(true);
  HUDBehaviour& hud = *HUDBehaviour::instance;
  for (int shot = 0; shot < 3; ++shot) {
    shotgun.currentRecoil = 0.06f;
    shotgun.hitscanShot();
  }
  EXPECT_GE(hud.nextBulletHole, 12) << "most of three blasts' rays land on the wall";
  shoot("shotgun_holes.png");
}

TEST_F(WeaponsScreenshotTest, ARocketsExplosion) {
  WeaponBase& launcher = take("LauncherPickup");
  player().transform().setPosition({6, 0, -18});
  engine().runFor(0.3);
  face({6, 1.2f, -40}, 0.0f);
  aim(true);
  launcher.projectileShot();
  ASSERT_TRUE(engine().runUntil([&] { return engine().find("Explosion(Clone)") != nullptr; }, 3.0));
  engine().runFor(0.15);
  shoot("rocket_explosion.png");
}

TEST_F(WeaponsScreenshotTest, RoundsStrikingWhatTheArenaIsMadeOf) {
  WeaponBase& rifle = take("RiflePickup");
  player().transform().setPosition({-2, 0, -17});
  engine().runFor(0.3);
  face({-4, 0.8f, -26}, 8.0f);
  aim(true);
  ASSERT_TRUE(rifle.effects);
  // Sandbags, the low ledge's concrete face, the container's paint, the brick wall above the
  // ledge and the grass: each round aimed at one, the camera put back after it.
  struct Target {
    glm::vec3 at;
    const char* preset;
  };
  const Target targets[] = {{{-3, 0.35f, -23.8f}, "impact_sand"},
                            {{1.5f, 1.2f, -24}, "impact_concrete"},
                            {{-11.5f, 1.4f, -27}, "impact_metal"},
                            {{-7, 2.8f, -30}, "impact_brick"},
                            {{-3.5f, 0, -20.5f}, "impact_dirt"}};
  Transform& cam = behaviour().cam->transform();
  for (int round = 0; round < 3; ++round)
    for (const Target& t : targets) {
      const glm::vec3 position = cam.position();
      const glm::quat rotation = cam.rotation();
      cam.lookAt(t.at);
      rifle.currentRecoil = 0;
      rifle.hitscanShot();
      cam.setPosition(position);
      cam.setRotation(rotation);
      engine().runFrames(round == 2 ? 1 : 6);
    }
  for (const Target& t : targets) {
    int particles = 0;
    for (ParticleSystem* p : rifle.effects->emitters(t.preset)) particles += p->particleCount();
    EXPECT_GT(particles, 0) << t.preset;
  }
  int tracers = 0;
  for (ParticleSystem* p : rifle.effects->emitters("tracer")) tracers += p->particleCount();
  EXPECT_GT(tracers, 0) << "the last rounds' tracers still in the air";
  const fs::path path = dir / "impacts.png";
  std::string error;
  EXPECT_TRUE(window->screenshot(path.string(), &error)) << error;
}

TEST_F(WeaponsScreenshotTest, AnExplosionsDebrisFalling) {
  WeaponBase& launcher = take("LauncherPickup");
  // Between the low ledge and the tunnel, facing the south wall 10 m off.
  player().transform().setPosition({8, 0, -20});
  engine().runFor(0.3);
  face({8, 1.2f, -40}, 2.0f);
  aim(true);
  launcher.projectileShot();
  ASSERT_TRUE(engine().runUntil([&] { return engine().find("Explosion(Clone)") != nullptr; }, 3.0));
  engine().runFor(0.4);
  shoot("explosion_debris.png");
}

TEST_F(WeaponsScreenshotTest, AnEnemysHealthBarAndItsDeath) {
  ASSERT_TRUE(engine().runUntil([&] { return !engine().findGameObjectsWithTag("Enemy").empty(); }, 2.0));
  GameObject& enemy = *engine().findGameObjectsWithTag("Enemy")[0];
  const glm::vec3 at = enemy.transform().position();
  // Six metres from the enemy, toward the arena's centre.
  const glm::vec3 away =
      glm::length(glm::vec3(at.x, 0, at.z)) > 1 ? glm::normalize(glm::vec3(-at.x, 0, -at.z)) : glm::vec3(0, 0, -1);
  player().transform().setPosition(at + away * 6.0f);
  engine().runFor(0.3);
  face(at + glm::vec3(0, 1.2f, 0), 0.0f);
  HealthManager& h = *enemy.getComponent<HealthManager>();
  h.ApplyDamage(15.0f);
  shoot("enemy_health_bar.png");
  EXPECT_NEAR(h.HealthBar->fillAmount, 25.0f / 40.0f, 1e-4f);
  h.ApplyDamage(25.0f);
  EXPECT_FALSE(quillon::isLiveEnemy(enemy));
  engine().runFor(0.5);
  shoot("enemy_death.png");
}

}  // namespace
}  // namespace ql::test
