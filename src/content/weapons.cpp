// The weapon kinds and the weapon, rocket and explosion templates.
#include "content/weapons.h"

#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "content/level/level_loader.h"
#include "gameplay/weapons/projectile_base.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/effects.h"
#include "platform/log.h"
#include "platform/model.h"
#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "platform/web.h"

namespace quillon {

namespace {

// Reads the weapon kinds from data and turns them into templates that fill a fresh object. The
// list is loaded on first use and kept behind one shared pointer until the static reset deletes
// it, so a WeaponKind pointer must not be held past that. weaponTemplate therefore stores a name
// and looks the kind up again at each spawn. A projectile weapon carries the rocket template, and
// the rocket carries the explosion template. Templates, icons and the animator live in function
// statics, which the reset leaves alone.
std::vector<WeaponKind>*& cachedKinds() {
  static std::vector<WeaponKind>* kinds = nullptr;
  return kinds;
}
// Setting the pointer back to null matters as much as the delete: weaponKinds takes null as the
// sign to read the file again, and would otherwise return freed memory.
const ql::StaticReset kReset([] {
  delete cachedKinds();
  cachedKinds() = nullptr;
});

// Ties a preset's text in the data file to its enum value. The error message in readWeaponKinds
// spells the same names out, so a new preset has to be added there too.
struct PresetName {
  const char* name;
  WeaponBase::PositioningPresets preset;
};
constexpr PresetName kPresets[] = {{"pistol", WeaponBase::PositioningPresets::PistolPreset},
                                   {"rifle", WeaponBase::PositioningPresets::RiflePreset},
                                   {"rpg", WeaponBase::PositioningPresets::RPGPreset},
                                   {"custom", WeaponBase::PositioningPresets::Custom}};

ql::ControllerPtr weaponAnimator() {
  // The result of the first load is kept even when it failed: the warning appears once, and later
  // weapons are built without an animator.
  static const ql::ControllerPtr c = [] {
    std::string error;
    ql::ControllerPtr loaded = ql::loadAnimatorController(ql::animatorsFolder() + "/weapon.json", &error);
    if (!loaded) ql::log::warning("weapons: no animator: " + error);
    return loaded;
  }();
  return c;
}

// The HUD icon of a kind (tools/gen_pictures: pictures/weapon_KIND.png), read once; an empty
// sprite when there is none. Kept for the whole process (never freed at exit, when the
// renderer's queues may already be gone), as the shared meshes are.
ql::Sprite weaponIcon(const std::string& kind) {
  static auto& icons = *new std::map<std::string, ql::Sprite, std::less<>>;
  if (auto it = icons.find(kind); it != icons.end()) return it->second;
  ql::Sprite sprite;
  std::string bytes;
  ql::Image image;
  // Decoding is tried only when the file could be read; if either step fails the sprite stays
  // empty.
  if (ql::readFile(ql::contentPath() + "/pictures/weapon_" + kind + ".png", bytes) && ql::decodeImage(bytes, image))
    sprite = ql::Sprite::create(ql::Texture::fromImage(std::move(image)));
  // The empty sprite is stored as well, so a kind without a picture costs one attempt to read the
  // file, not one per weapon built.
  return icons.emplace(kind, sprite).first->second;
}

// The height of the level's static ground under a point (a blast's), within 40 m below it;
// NaN when there is none.
float groundBelow(const glm::vec3& at) {
  ql::QueryFilter filter;
  filter.triggers = ql::QueryTriggerInteraction::Ignore;
  // The ray starts 0.3 above the blast, so that one lying right on the floor still finds it, and
  // is 0.3 longer to make up for it. Hits on colliders with a rigidbody are passed over, and the
  // height returned is 0.03 above the surface: a blast at y = 2 over ground at y = 0 gives 0.03.
  for (const ql::RaycastHit& hit : ql::physics::raycastAll(at + glm::vec3(0, 0.3f, 0), {0, -1, 0}, 40.3f, filter))
    if (hit.collider && !hit.collider->attachedRigidbody()) return hit.point.y + 0.03f;
  return std::numeric_limits<float>::quiet_NaN();
}

}  // namespace

std::vector<WeaponKind> readWeaponKinds(const ql::DataTable& file) {
  std::vector<WeaponKind> kinds;
  for (const ql::DataTable& w : file.tables("weapon")) {
    WeaponKind k;
    k.name = w.requiredText("name");
    // The model falls back to the weapon's name, which is why the name is read first.
    k.model = w.text("model", k.name);
    const std::string preset = w.text("preset", "rifle");
    const PresetName* known = nullptr;
    for (const PresetName& p : kPresets)
      if (preset == p.name) known = &p;
    // fail throws, so known is not null when it is dereferenced below.
    if (!known) w.fail("preset", fmt::format("no preset \"{}\" (pistol, rifle, rpg, custom)", preset));
    k.preset = known->preset;
    // Each optional number passes the field's own default as the fallback: a weapon with no
    // magazine entry gets 10, and the last two arguments are the limits, here 1 to 1000.
    k.magazine = w.integer("magazine", k.magazine, 1, 1000);
    k.reserve = w.integer("reserve", k.reserve, 0, 100000);
    k.fireRate = static_cast<float>(w.number("fire_rate", k.fireRate, 0.01, 60));
    k.recoil = static_cast<float>(w.number("recoil", k.recoil, 0, 100));
    k.reloadTime = static_cast<float>(w.number("reload_time", k.reloadTime, 0, 60));
    k.rays = w.integer("rays", k.rays, 1, 64);
    const std::string mode = w.text("mode", "raycast");
    if (mode == "raycast") k.mode = WeaponBase::ShootingMode::Raycast;
    else if (mode == "projectile") k.mode = WeaponBase::ShootingMode::Projectile;
    else w.fail("mode", fmt::format("no mode \"{}\" (raycast, projectile)", mode));
    k.projectile = w.text("projectile", "");
    // buildWeapon gives every projectile weapon the rocket template without looking at this text,
    // so another name is refused here instead of quietly firing rockets.
    if (k.mode == WeaponBase::ShootingMode::Projectile && k.projectile != "rocket")
      w.fail("projectile", "a projectile weapon fires \"rocket\"");
    k.leftHand = w.flag("left_hand", true);
    k.collider = w.vec3("collider", k.collider);
    k.shot = w.text("shot", "");
    // Has to come after the last read of this table: a new field must be read above this line, or
    // it counts as unread.
    w.rejectUnread();
    // Names must be unique because weaponKind returns the first match and weaponTemplate keeps one
    // template per name. The check runs before k is moved into the list.
    for (const WeaponKind& other : kinds)
      if (other.name == k.name) w.fail("name", fmt::format("a second weapon \"{}\"", k.name));
    kinds.push_back(std::move(k));
  }
  if (kinds.empty()) file.fail("weapon", "the file has no weapon");
  file.rejectUnread();
  return kinds;
}

const std::vector<WeaponKind>& weaponKinds() {
  // If reading throws, the pointer is not assigned, so the next call tries the file again.
  if (!cachedKinds())
    cachedKinds() = new std::vector<WeaponKind>(readWeaponKinds(ql::loadDataFile(dataFile("weapons.toml"))));
  return *cachedKinds();
}

const WeaponKind* weaponKind(std::string_view name) {
  // The pointer returned points into the cached list and is good only until the static reset.
  for (const WeaponKind& k : weaponKinds())
    if (k.name == name) return &k;
  return nullptr;
}

WeaponBase& buildWeapon(ql::GameObject& o, const WeaponKind& kind) {
  o.setTag("Weapon");
  // The model first: the weapon's first child is the part it animates.
  std::string error;
  // A model that fails to load costs only a warning: the body, box, sounds and WeaponBase below
  // are still added, without animator or muzzle flash.
  if (ql::ModelPtr model = ql::sharedModel(kind.model, &error)) {
    ql::GameObject& holder = ql::instantiateModel(*model, o);
    if (holder.transform().childCount() > 0) {
      // The animator goes on the model's first child, not on the holder, and "Barrel" is looked up
      // from there as well.
      ql::GameObject& root = holder.transform().child(0)->gameObject();
      if (ql::ControllerPtr c = weaponAnimator()) {
        ql::Animator& a = root.addComponent<ql::Animator>();
        a.setClips(model->clips);
        a.setController(c);
      }
      if (ql::Transform* barrel = root.transform().find("Barrel")) {
        ql::GameObject& flash = barrel->gameObject().createChild("MuzzleFlash");
        ql::addEffect(flash, "muzzle_flash");
        // Keeps the flash from going off when the weapon is spawned.
        for (ql::ParticleSystem* p : flash.getComponents<ql::ParticleSystem>()) p->settings.playOnAwake = false;
      }
    }
  } else {
    ql::log::warning(fmt::format("weapon {}: {}", kind.name, error));
  }
  ql::Rigidbody& rb = o.addComponent<ql::Rigidbody>();
  rb.mass = 3.0f;
  // Lying where the level puts it: a player walking into it takes it (or is shown the pick-up
  // key) instead of shoving it across the floor.
  rb.isKinematic = true;
  ql::BoxCollider& box = o.addComponent<ql::BoxCollider>();
  box.surface = "bare_metal";  // a round striking a weapon lying about strikes sparks
  box.size = kind.collider;
  // The box is pushed forward by a quarter of its length, leaving a quarter behind the origin: a
  // length of 0.9 gives a centre at 0.225 and a span from -0.225 to 0.675.
  box.center = {0.0f, 0.0f, kind.collider.z * 0.25f};
  o.addComponent<ql::AudioSource>();
  WeaponBase& w = o.addComponent<WeaponBase>();
  w.weapon = kind.name;
  w.raysPerShot = kind.rays;
  w.shootingMode = kind.mode;
  if (kind.mode == WeaponBase::ShootingMode::Projectile) w.projectile = rocketTemplate();
  w.maxInClipBullets = kind.magazine;
  w.reloadBullets = kind.reserve;
  w.fireRate = kind.fireRate;
  w.recoil = kind.recoil;
  w.reloadTime = kind.reloadTime;
  w.useLeftHand = kind.leftHand ? WeaponBase::UseLeftHand::Yes : WeaponBase::UseLeftHand::No;
  w.PositioningPreset = kind.preset;
  w.updatePreset = true;
  // A kind without a shot sound leaves shotAudio as WeaponBase has it.
  if (!kind.shot.empty()) w.shotAudio = ql::AudioClip::load(kind.shot);
  w.noAmmoAudio = ql::AudioClip::load("empty_click");
  w.reloadAudio = ql::AudioClip::load("reload");
  w.pickUpAudio = ql::AudioClip::load("pickup");
  w.aimAudio = ql::AudioClip::load("click");
  w.switchAudio = ql::AudioClip::load("click");
  w.icon = weaponIcon(kind.name);
  return w;
}

const ql::Template& weaponTemplate(std::string_view kind) {
  // Each template sits behind its own pointer, so references handed out earlier stay good as more
  // kinds are added. The transparent comparison lets a string_view be looked up without making a
  // string.
  static std::map<std::string, std::unique_ptr<ql::Template>, std::less<>> made;
  if (auto it = made.find(kind); it != made.end()) return *it->second;
  const WeaponKind* k = weaponKind(kind);
  if (!k) throw std::out_of_range(fmt::format("no weapon kind \"{}\"", kind));
  // The name is copied because k points into the list that the static reset deletes. The lambda
  // searches for the kind at each spawn, picking up reloaded values, and leaves the object empty
  // if the name has gone.
  const std::string name = k->name;
  auto t = std::make_unique<ql::Template>(ql::Template{name, [name](ql::GameObject& o) {
                                                         if (const WeaponKind* w = weaponKind(name)) buildWeapon(o, *w);
                                                       }});
  return *made.emplace(name, std::move(t)).first->second;
}

const ql::Template& explosionTemplate() {
  static const ql::Template t{"Explosion", [](ql::GameObject& o) {
                                ql::addEffect(o, "explosion");
                                // The picture jolts with a blast near by: 1.5 degrees at the blast, none past 30 m.
                                if (ql::Camera* cam = ql::Camera::main()) {
                                  const float d = glm::distance(cam->transform().position(), o.transform().position());
                                  // The jolt falls off in a straight line: at 15 m it is 1.5 * 0.5
                                  // = 0.75 degrees, and beyond 30 m the negative factor is clamped
                                  // to 0.
                                  ql::shakeCamera(1.5f * std::clamp(1.0f - d / 30.0f, 0.0f, 1.0f), 0.45f);
                                }
                                // Reaches only the systems on the object itself; those on the
                                // debris child are set further down.
                                for (ql::ParticleSystem* p : o.getComponents<ql::ParticleSystem>())
                                  p->destroyWhenDone = true;
                                // Chunks thrown up and out that fall back and come to rest on
                                // the level's ground below the blast (loose bodies are no floor).
                                ql::GameObject& debris = o.createChild("Debris");
                                // Points the child's forward axis straight up. The up hint is z
                                // because y would be parallel to the new forward and leave the
                                // roll undefined.
                                debris.transform().setRotation(ql::lookRotation({0, 1, 0}, {0, 0, 1}));
                                ql::addEffect(debris, "debris");
                                // Measured once at the spawn and shared by all the debris systems;
                                // without ground below, the NaN is passed on as it is.
                                const float floor = groundBelow(o.transform().position());
                                for (ql::ParticleSystem* p : debris.getComponents<ql::ParticleSystem>()) {
                                  p->destroyWhenDone = true;
                                  p->floorHeight = floor;
                                }
                                ql::AudioSource::playClipAtPoint(ql::AudioClip::load("explosion"),
                                                                 o.transform().position());
                              }};
  return t;
}

const ql::Template& rocketTemplate() {
  static const ql::Template t{"Rocket", [](ql::GameObject& o) {
                                std::string error;
                                // Without its model the rocket is still complete in body, trail
                                // and ProjectileBase, so it flies and strikes unseen.
                                if (ql::ModelPtr model = ql::sharedModel("rocket", &error))
                                  ql::instantiateModel(*model, o);
                                ql::Rigidbody& rb = o.addComponent<ql::Rigidbody>();
                                rb.useGravity = false;
                                rb.mass = 2.0f;
                                ql::CapsuleCollider& c = o.addComponent<ql::CapsuleCollider>();
                                // 2 picks the z axis, so the capsule lies along the rocket's
                                // length.
                                c.direction = 2;
                                c.radius = 0.06f;
                                c.height = 0.5f;
                                ql::GameObject& smoke = o.createChild("Smoke");
                                // Half the capsule's height of 0.5 behind the centre, which is the
                                // rocket's tail.
                                smoke.transform().localPosition = {0.0f, 0.0f, -0.25f};
                                ql::TrailRenderer& trail = smoke.addComponent<ql::TrailRenderer>();
                                trail.time = 0.8f;
                                trail.startWidth = 0.25f;
                                trail.endWidth = 0.6f;
                                trail.startColor = ql::Color(0.85f, 0.85f, 0.85f, 0.7f);
                                trail.endColor = ql::Color(0.6f, 0.6f, 0.6f, 0.0f);
                                ql::addEffect(smoke, "rocket_smoke");
                                smoke.addComponent<DestroyAfterTime>().time = 2.0f;
                                ProjectileBase& p = o.addComponent<ProjectileBase>();
                                p.explosionRadius = 8.0f;
                                p.particle = explosionTemplate();
                                p.trail = &smoke;
                              }};
  return t;
}

}  // namespace quillon
