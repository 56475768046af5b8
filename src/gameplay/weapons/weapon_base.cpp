// WeaponBase and DestroyAfterTime.
#include "gameplay/weapons/weapon_base.h"

#include <algorithm>
#include <cmath>

#include "gameplay/health/health_manager.h"
#include "gameplay/health/reaction_controller.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay/weapons/hud_behaviour.h"
#include "gameplay/weapons/impact_effects.h"
#include "platform/render.h"
#include "platform/runtime.h"

namespace quillon {

namespace {

// Seconds the weapon takes to come up from the hip before a shot.
constexpr double kRaiseTime = 0.25;
// Added to the spread factor per shot, up to the weapon's recoil.
constexpr float kRecoilPerShot = 0.02f;
// Applied once per ray that strikes something with health, so a weapon with 8 rays per shot can
// deal up to 40 in one shot.
constexpr float kHitscanDamage = 5.0f;

// Depth-first search that tests the descendants but not root itself. A match deep under an earlier
// child wins over a direct match on a later one, so names below a weapon's model should be unique.
// Gives nullptr when nothing matches.
ql::GameObject* findBelow(ql::Transform& root, std::string_view name) {
  for (ql::Transform* c : root.children()) {
    if (c->gameObject().name() == name) return &c->gameObject();
    if (ql::GameObject* deeper = findBelow(*c, name)) return deeper;
  }
  return nullptr;
}

// A random point inside the unit sphere, from the run's random source.
glm::vec3 insideUnitSphere() {
  // Draws points in the surrounding cube and keeps the first that lies in the sphere, which gives
  // an even spread over the volume. About 52% of draws pass, so 32 misses in a row are very
  // unlikely. The bound keeps the loop finite, and the fallback is the centre, meaning no spread.
  for (int tries = 0; tries < 32; ++tries) {
    glm::vec3 p{ql::random().range(-1.0f, 1.0f), ql::random().range(-1.0f, 1.0f), ql::random().range(-1.0f, 1.0f)};
    if (glm::dot(p, p) <= 1.0f) return p;
  }
  return glm::vec3(0.0f);
}

// Spherical interpolation of two vectors: direction turned, length blended.
glm::vec3 slerpVector(const glm::vec3& a, const glm::vec3& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const float la = glm::length(a), lb = glm::length(b);
  // A vector of almost no length has no direction to turn, and dividing by its length would give
  // unusable numbers, so these cases blend in a straight line.
  if (la < 1e-6f || lb < 1e-6f) return a + (b - a) * t;
  const glm::vec3 na = a / la, nb = b / lb;
  // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns NaN.
  const float d = std::clamp(glm::dot(na, nb), -1.0f, 1.0f);
  const float angle = std::acos(d);
  glm::vec3 dir;
  // For almost parallel directions sin(angle) is close to zero and the division below would lose
  // its precision. A normalised straight blend is practically the same there.
  if (angle < 1e-4f) {
    dir = glm::normalize(na + (nb - na) * t);
  } else {
    const float s = std::sin(angle);
    dir = na * (std::sin((1.0f - t) * angle) / s) + nb * (std::sin(t * angle) / s);
  }
  return dir * (la + (lb - la) * t);
}

}  // namespace

// The arguments come as x, y, z, w while the glm constructor takes w first. For example (0.5,
// -0.35, 0, 1) has length about 1.17, so its w ends up near 0.85.
glm::quat WeaponBase::components(float x, float y, float z, float w) { return glm::normalize(glm::quat(w, x, y, z)); }

WeaponBase::CurrentPositioning WeaponBase::preset(PositioningPresets p) {
  const glm::quat id(1, 0, 0, 0);
  switch (p) {
    case PositioningPresets::PistolPreset:
      return {{0.0f, -0.7f, 0.2f}, components(0.45f, -0.47f, 0.25f, 1.0f), {0.2f, -0.15f, 0.55f}, id};
    case PositioningPresets::RiflePreset:
      return {{0.0f, -0.45f, 0.2f}, components(0.35f, -0.7f, 0.25f, 1.0f), {0.2f, -0.15f, 0.35f}, id};
    case PositioningPresets::RPGPreset:
      // On the right shoulder, clear of the neck and head (the tube is 7 cm thick), its grips
      // within both arms' reach.
      return {{0.22f, 0.0f, 0.2f}, id, {0.2f, 0.0f, 0.28f}, id};
    case PositioningPresets::Custom: break;
  }
  return CurrentPositioning::defaultSettings();
}

void WeaponBase::awake() {
  bind("Shoot", &WeaponBase::Shoot);
  bind("Reload", &WeaponBase::Reload);
  bind("AimAudio", &WeaponBase::AimAudio);
  bind("PutInInventory", &WeaponBase::PutInInventory);
  bind("RemoveFromInventory", &WeaponBase::RemoveFromInventory);
}

// References already set for the animator, body, collider and sound source are kept. The named
// parts are looked up again whenever a model child exists, and a part that isn't found stays null,
// which the users of these references check for.
void WeaponBase::start() {
  usingLeftHand = useLeftHand == UseLeftHand::Yes;
  if (transform().childCount() > 0) {
    ql::Transform& model = *transform().child(0);
    if (!animator) animator = model.gameObject().getComponent<ql::Animator>();
    leftHand = findBelow(model, "LeftHand");
    rightHand = findBelow(model, "RightHand");
    mesh = findBelow(model, "Mesh");
    barrel = findBelow(model, "Barrel");
  }
  currentAmmo = maxInClipBullets;
  if (!rb) rb = getComponent<ql::Rigidbody>();
  if (!bc) bc = getComponent<ql::BoxCollider>();
  if (!audioS) audioS = getComponent<ql::AudioSource>();
  // The scene's tracers and impacts, made before the first shot (so shots create no objects).
  if (shootingMode == ShootingMode::Raycast && !effects) effects = &ImpactEffects::inScene();
  // Remembers the resting pose of both grips, index 0 left and 1 right, for resetGrips to restore
  // after each shot and reload.
  const std::array<ql::GameObject*, 2> grips{leftHand.get(), rightHand.get()};
  for (std::size_t i = 0; i < grips.size(); ++i)
    if (grips[i]) {
      startPos[i] = grips[i]->transform().localPosition;
      startRot[i] = grips[i]->transform().localRotation;
    }
}

// Acts once per request, since the flag is cleared at the end. Custom also clears the flag but
// leaves currentPositioning untouched, so poses given through SetDefaultPositioning survive.
void WeaponBase::update() {
  if (!updatePreset) return;
  if (PositioningPreset != PositioningPresets::Custom) {
    const CurrentPositioning p = preset(PositioningPreset);
    SetDefaultPositioning(p.defaultPosition, p.defaultRotation, p.aimingPosition, p.aimingRotation);
  }
  updatePreset = false;
}

bool WeaponBase::selected() const { return pB && pB->inventory().currentWeapon.get() == this; }

bool WeaponBase::ownerAiming() const { return pB && pB->aim; }

ql::QueryFilter WeaponBase::shotFilter() const {
  ql::QueryFilter f;
  f.triggers = ql::QueryTriggerInteraction::Ignore;
  // A weapon without an owner skips itself instead, so its own collider does not stop its queries.
  f.skip = pB ? &pB->gameObject() : &gameObject();
  return f;
}

// With a collider 0.5 deep the line runs from 1.0 behind the weapon to 0.5 in front. Starting well
// behind matters because a line does not meet a body it starts inside, and the barrel may already
// be pushed into a wall. Without a collider both ends fall on the weapon's position.
std::pair<glm::vec3, glm::vec3> WeaponBase::barrelLine() const {
  const float depth = bc ? bc->size.z : 0.0f;
  const glm::vec3 p = transform().position(), f = transform().forward();
  return {p - f * (2.0f * depth), p + f * depth};
}

void WeaponBase::fixedUpdate() {
  // Spread recovers by a fixed share of the remaining gap each physics step: 3% toward 0.025 for
  // multi-ray weapons, which therefore keep some scatter, and 2% toward 0 for the rest, so 1.0
  // becomes 0.98. This stands before the selection check, so holstered weapons recover too.
  if (raysPerShot > 1) currentRecoil += (0.025f - currentRecoil) * 0.03f;
  else currentRecoil += (0.0f - currentRecoil) * 0.02f;
  // Also covers a missing owner, which makes the use of pB on the next line valid.
  if (!selected()) return;
  // A one-handed weapon takes the left hand only while aiming. MoveTo turns it on again during a
  // reload.
  if (useLeftHand == UseLeftHand::No) usingLeftHand = pB->aim;
  const auto [from, to] = barrelLine();
  isColliding = ql::physics::linecast(from, to, nullptr, shotFilter());
}

void WeaponBase::playOnce(const ql::AudioClipPtr& clip) {
  if (audioS && clip) audioS->playOneShot(clip);
}

// The checks run in order: a barrel in a wall blocks even the empty click and the automatic
// reload, and a running shot or reload blocks a new one. That keeps a single shot cycle going
// however often this is called.
void WeaponBase::Shoot() {
  if (isColliding) return;
  if (shootProgress || reloadProgress) return;
  if (currentAmmo >= 1) {
    startRoutine(shotCycle());
  } else if (currentAmmo == 0) {
    // The click waits until the source is quiet, so repeated calls with an empty magazine do not
    // pile up sounds.
    if (audioS && !audioS->isPlaying()) playOnce(noAmmoAudio);
    Reload();
  }
}

// shootProgress stays true from the raise to the end of the fireRate wait, and that is what spaces
// the shots. A shot begun without aiming takes 0.25 + 0.2 = 0.45 s at the default rate, an aimed
// one 0.2 s. If the owner is still not aiming after the raise, the cycle ends with no round spent.
ql::Routine WeaponBase::shotCycle() {
  shootProgress = true;
  if (!ownerAiming()) {
    co_await ql::WaitForSeconds(kRaiseTime);
    // A reload started while the weapon came up takes its place: no shot in the middle of it.
    if (!ownerAiming() || reloadProgress) {
      // When a reload has taken over, reloadCycle has already cleared this flag, so it is only
      // cleared here for a shot that was simply abandoned.
      if (!reloadProgress) shootProgress = false;
      co_return;
    }
  }
  if (animator) animator->play("Shoot", -1, 0.0f);
  WeaponEffectsPlay.clear();
  for (ql::ParticleSystem* p : gameObject().getComponentsInChildren<ql::ParticleSystem>()) {
    WeaponEffectsPlay.emplace_back(p);
    p->play();
  }
  // The aimer's kick is random between one and two times the weapon's recoil, and is separate from
  // currentRecoil, which widens the rays.
  if (pB) pB->aimer().recoil = ql::random().range(recoil, 2.0f * recoil);
  playOnce(shotAudio);
  currentAmmo -= 1;
  if (pB && pB->getComponent<HUDBehaviour>())
    if (HUDBehaviour* hud = HUDBehaviour::instance.get()) hud->CountRound();
  if (shootingMode == ShootingMode::Projectile) projectileShot();
  else hitscanShot();
  // Raised after firing, so the round just shot used the earlier spread. The test comes before the
  // addition, so the factor can end slightly above the limit: with recoil 1.0, 0.99 becomes 1.01
  // and then stops growing.
  if (currentRecoil < recoil) currentRecoil += kRecoilPerShot;
  co_await ql::WaitForSeconds(fireRate);
  shootProgress = false;
  resetGrips();
}

ql::Transform* WeaponBase::shotCamera() const {
  if (pB && pB->cam) return &pB->cam->transform();
  if (ql::Camera* c = ql::Camera::main()) return &c->transform();
  return nullptr;
}

// Rays 0 and 1 share the same scale and later ones scatter wider. With currentRecoil at 0.025, ray
// 4 can be offset by up to 0.1 from the forward vector, roughly 6 degrees.
glm::vec3 WeaponBase::raySpread(int i) {
  glm::vec3 spread = insideUnitSphere() * currentRecoil;
  if (i >= 1) spread *= static_cast<float>(i);
  return spread;
}

namespace {
// Looks for the aimed collider among those touching a 1 cm sphere at the muzzle. Other colliders
// found there do not count.
bool muzzleInside(const glm::vec3& muzzle, const ql::Collider* aimed, const ql::QueryFilter& filter) {
  if (!aimed) return false;
  for (const ql::Collider* c : ql::physics::overlapSphere(muzzle, 0.01f, filter))
    if (c == aimed) return true;
  return false;
}
}  // namespace

// Each ray works in two steps: a query from the camera finds the point aimed at, then a line from
// the muzzle to that point decides what is really struck. Cover between the muzzle and the target
// therefore stops the round even when the camera sees past it.
void WeaponBase::hitscanShot() {
  ql::Transform* cam = shotCamera();
  if (!cam) return;
  const glm::vec3 origin = cam->position(), forward = cam->forward();
  const glm::vec3 muzzle = barrel ? barrel->transform().position() : transform().position();
  const ql::QueryFilter filter = shotFilter();
  for (int i = 0; i < raysPerShot; ++i) {
    ql::RaycastHit aimed;
    const glm::vec3 direction = forward + raySpread(i);
    if (!ql::physics::raycast(origin, direction, &aimed, std::numeric_limits<float>::infinity(), filter)) {
      // Into the sky: the tracer flies out to its range.
      if (effects && glm::length(direction) > 1e-6f)
        effects->tracer(muzzle, muzzle + glm::normalize(direction) * ImpactEffects::kTracerRange);
      continue;
    }
    ql::RaycastHit hit;
    // The bullet's own path from the muzzle to one past the aimed point; when it meets nothing
    // the rest of the shot goes too. A line never meets a body it starts inside, so a muzzle
    // inside the aimed body (an enemy at arm's length) strikes that body where the aim met it.
    if (!ql::physics::linecast(muzzle, aimed.point + forward, &hit, filter)) {
      if (!muzzleInside(muzzle, aimed.collider, filter)) {
        if (effects) effects->tracer(muzzle, aimed.point);
        break;
      }
      hit = aimed;
    }
    if (effects) effects->tracer(muzzle, hit.point);
    if (!hit.gameObject) continue;
    // Searches up the parents, so a hit on a limb's collider still reaches the health component of
    // the whole character.
    HealthManager* struck = hit.gameObject->getComponentInParent<HealthManager>();
    if (effects && !struck) {
      // A character bleeds (one with health bleeds through its own effect); anything else
      // throws up what its surface is made of.
      const std::string& t = hit.gameObject->tag();
      std::string_view surface;
      if (t == "Player" || t == "Enemy") surface = "flesh";
      else if (hit.collider) surface = hit.collider->surface;
      effects->impactOn(surface, hit.point, hit.normal);
    }
    if (HealthManager* h = struck) {
      // Taken before the damage is applied. Comparing it with the state afterwards lets the HUD
      // tell a killing hit from an ordinary one, and keeps rounds into a dead body from showing a
      // hit.
      const bool wasAlive = !h->CallDead();
      // The side struck plays its reaction (a dead body stays as it lies).
      if (wasAlive)
        if (auto* r = h->gameObject().getComponent<ReactionController>()) r->ReactFrom(hit.point - origin);
      h->ApplyDamage(kHitscanDamage);
      // The player's own rounds confirm the hit on the HUD.
      if (wasAlive && pB && pB->getComponent<HUDBehaviour>())
        if (HUDBehaviour* hud = HUDBehaviour::instance.get()) hud->ShowHit(h->CallDead());
    }
    const std::string& tag = hit.gameObject->tag();
    // Bullet holes go only on objects with a tag other than these three. Untagged objects get
    // none, so a surface needs a tag to be marked.
    if (tag.empty() || tag == "Weapon" || tag == "Player" || tag == "Enemy") continue;
    if (HUDBehaviour* hud = HUDBehaviour::instance.get()) hud->placeBulletHole(hit.point, hit.normal);
  }
}

void WeaponBase::projectileShot() {
  if (!projectile) return;
  ql::Transform* cam = shotCamera();
  ql::RaycastHit hit;
  const bool aimed = cam && ql::physics::raycast(cam->position(), cam->forward(), &hit,
                                                 std::numeric_limits<float>::infinity(), shotFilter());
  const ql::Transform& from = barrel ? barrel->transform() : transform();
  ql::GameObject& p = engine().instantiate(projectile, from.position(), from.rotation());
  // Only an aiming owner's projectile is turned to the point under the camera's centre; otherwise
  // it keeps the barrel's rotation. The distance check avoids a lookAt with no direction when the
  // target lies on the spawn point.
  if (aimed && ownerAiming() && glm::length(hit.point - p.transform().position()) > 1e-3f)
    p.transform().lookAt(hit.point);
}

// A running shot cycle is not checked here, so a reload can start while the weapon is still being
// raised and replaces that shot.
void WeaponBase::Reload() {
  if (currentAmmo >= maxInClipBullets || reloadBullets < 1 || reloadProgress) return;
  startRoutine(reloadCycle());
}

ql::Routine WeaponBase::reloadCycle() {
  // Measured before the wait. This holds because Shoot refuses to start while reloadProgress is
  // set.
  const int needed = maxInClipBullets - currentAmmo;
  shootProgress = false;
  reloadProgress = true;
  if (animator) animator->play("Reload", -1, 0.0f);
  playOnce(reloadAudio);
  co_await ql::WaitForSeconds(reloadTime);
  // The reserve is read after the wait, so rounds added meanwhile count. With a magazine of 10
  // holding 3, needed is 7: a reserve of 5 gives 8 and 0 left, a reserve of 30 gives 10 and 23
  // left.
  if (needed > reloadBullets) {
    currentAmmo += reloadBullets;
    reloadBullets = 0;
  } else {
    reloadBullets -= needed;
    currentAmmo += needed;
  }
  reloadProgress = false;
  resetGrips();
}

void WeaponBase::resetGrips() {
  const std::array<ql::GameObject*, 2> grips{leftHand.get(), rightHand.get()};
  for (std::size_t i = 0; i < grips.size(); ++i)
    if (grips[i]) {
      grips[i]->transform().localPosition = startPos[i];
      grips[i]->transform().localRotation = startRot[i];
    }
}

// Moves one step per call, so it has to be called continually for the weapon to arrive. The target
// is chosen first, from aim, reload and movement, and a weapon switch can then override it.
void WeaponBase::MoveTo(ql::Transform* /*reference*/) {
  if (!pB) return;
  const PlayerBehaviour& o = *pB;
  if (reloadProgress) usingLeftHand = true;
  glm::vec3 p;
  glm::quat r;
  if ((o.aim || reloadProgress) && (o.inventory().halfSwitchingWeapons || !o.inventory().switchingWeapons)) {
    p = currentPositioning.aimingPosition;
    r = currentPositioning.aimingRotation;
  } else {
    p = currentPositioning.defaultPosition;
    r = currentPositioning.defaultRotation;
    if (o.crouch) p.z -= 0.1f;
    if (!o.grounded) {
      p.y += 0.3f;
      p.z += 0.1f;
    }
  }
  // During the first half of a switch the holster pose replaces whatever was chosen above. Once
  // halfSwitchingWeapons is set, the weapon eases out to its hip or aim pose again.
  if (o.inventory().switchingWeapons && !o.inventory().halfSwitchingWeapons) {
    p = inventoryPos;
    r = inventoryRot;
  }
  p.z += o.inventory().bellyOffset;
  const float dt = static_cast<float>(ql::deltaTime());
  ql::Transform& t = transform();
  // The step is a share of what remains: at 60 frames per second 6 * dt is 0.1, so a tenth of the
  // way per call. slerpVector clamps the factor itself, so a long frame lands on the target
  // without overshooting.
  t.localPosition = slerpVector(t.localPosition, p, 6.0f * dt);
  t.localRotation = glm::slerp(t.localRotation, r, std::clamp(8.0f * dt, 0.0f, 1.0f));
}

void WeaponBase::AimAudio() { playOnce(aimAudio); }

void WeaponBase::PutInInventory() {
  if (audioS) playOnce(pickUpAudio);
  if (rb) {
    // The body is removed so that physics does not act on a weapon posed by its local transform.
    // The reference is emptied along with it, and RemoveFromInventory fills it with a new body.
    engine().destroy(*rb);
    rb.reset();
  }
  if (bc) bc->setEnabled(false);
  transform().localPosition = inventoryPos;
  transform().localRotation = inventoryRot;
}

// Expects PutInInventory to have run before, because it adds a body without looking for an
// existing one.
void WeaponBase::RemoveFromInventory() {
  rb = &gameObject().addComponent<ql::Rigidbody>();
  if (bc) bc->setEnabled(true);
}

void WeaponBase::ToggleRenderer(bool value) {
  if (mesh) mesh->setActive(value);
  if (value) {
    playOnce(switchAudio);
  } else {
    // Snapping while hidden means the next time the weapon is shown, MoveTo eases it out from the
    // holster and not from its last pose.
    transform().localPosition = inventoryPos;
    transform().localRotation = inventoryRot;
  }
}

void WeaponBase::SetDefaultPositioning(glm::vec3 defaultPos, glm::quat defaultRot, glm::vec3 aimPos, glm::quat aimRot) {
  currentPositioning = {defaultPos, defaultRot, aimPos, aimRot};
}

// ---------------------------------------------------------------------------------------------

void DestroyAfterTime::update() {
  // Nothing happens while the object still has a parent. The countdown starts on the first update
  // after it is detached, and the flag keeps the removal from being requested again on later
  // frames.
  if (scheduled_ || transform().parent()) return;
  scheduled_ = true;
  engine().destroy(gameObject(), time);
}

}  // namespace quillon
