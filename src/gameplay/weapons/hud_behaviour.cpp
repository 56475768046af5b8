// HUDBehaviour: the weapon HUD and the bullet-hole pool.
#include "gameplay/weapons/hud_behaviour.h"

#include <algorithm>

#include <fmt/format.h>

#include "gameplay/input/controller.h"

#include <string>

#include "gameplay/player/player_behaviour.h"
#include "gameplay/weapons/weapon_base.h"
#include "platform/effects.h"

namespace quillon {

// Keeps the weapon display in step with the inventory, gives hit feedback with accuracy counts,
// and hands out bullet holes from a fixed pool. start builds the pool and subscribes to weapon
// switches, which refresh currentWeapon and its sprites; update then reads that weapon for
// ammunition and crosshair size. For accuracy, CountRound has to come before the ShowHit calls of
// the same round, since they share roundHit_.
ql::Instance<HUDBehaviour> HUDBehaviour::instance;

const ql::Template& HUDBehaviour::defaultBulletHole() {
  static const ql::Template t{"BulletHole", [](ql::GameObject& o) { o.addComponent<ql::Decal>().size = 0.12f; }};
  return t;
}

void HUDBehaviour::awake() { instance = this; }

void HUDBehaviour::start() {
  instance = this;
  ql::GameObject& repository = engine().createObject("Bullet Hole Repository");
  repository.transform().setPosition(transform().position());
  const ql::Template& hole = bulletHoleTemplate ? bulletHoleTemplate : defaultBulletHole();
  bulletHoles.clear();
  for (int i = 0; i < maxBulletHolesInScene; ++i) {
    ql::GameObject& h =
        engine().instantiate(hole, repository.transform().position(), glm::quat(1, 0, 0, 0), &repository.transform());
    h.setActive(false);
    bulletHoles.emplace_back(&h);
  }
  nextBulletHole = 0;
  if (!pB) pB = getComponent<PlayerBehaviour>();
  if (pB) {
    ql::Ref<HUDBehaviour> self(this);
    // The callback holds a reference and tests it, so a switch does nothing here once that
    // reference is empty.
    pB->inventory().OnWeaponSwitch.push_back([self] {
      if (self) self->GetWeaponSprites();
    });
  }
}

void HUDBehaviour::update() {
  WeaponInfo();
  fadeHitMarker();
  if (ql::Text* prompt = pickUpPrompt.get()) {
    const PlayerBehaviour* p = pB.get();
    // The controller is tested here because the prompt text below reads its pick-up key.
    const WeaponBase* w = p && !p->dead() && p->controller ? p->inventory().weaponInReach() : nullptr;
    prompt->gameObject().setActive(w != nullptr);
    if (w) prompt->text = fmt::format("{}: pick up {}", ql::keyName(p->controller->PickUpWeaponKey.key), w->weapon);
  }
}

void HUDBehaviour::CountRound() {
  ++roundsFired;
  roundHit_ = false;
}

void HUDBehaviour::ShowHit(bool killed) {
  ++(killed ? killsShown : hitsShown);
  // One round may report several hits: three non-fatal ones add 3 to hitsShown but 1 to roundsHit.
  // roundHit_ starts true, so a hit before the first CountRound leaves roundsHit alone.
  if (!roundHit_) {
    roundHit_ = true;
    ++roundsHit;
  }
  const double now = engine().time().realtimeSinceStartup;
  markerShownAt_ = now;
  markerUntil_ = now + (killed ? killMarkerSeconds : hitMarkerSeconds);
  if (ql::UiImage* m = hitMarker.get()) {
    m->color = killed ? ql::Color(1.0f, 0.25f, 0.2f, 1.0f) : ql::Color(1, 1, 1, 1);
    const float s = killed ? 1.5f : 1.0f;
    m->transform().localScale = {s, s, 1.0f};
    m->setEnabled(true);
  }
  const ql::AudioClipPtr& clip = killed ? killSound : hitSound;
  if (clip)
    if (auto* source = getComponent<ql::AudioSource>()) source->playOneShot(clip);
}

void HUDBehaviour::fadeHitMarker() {
  ql::UiImage* m = hitMarker.get();
  if (!m || !m->enabled()) return;
  // Real time: the marker of the round that ended a mission fades under the frozen panel too.
  const double now = engine().time().realtimeSinceStartup;
  if (now >= markerUntil_) {
    m->setEnabled(false);
    return;
  }
  const double span = std::max(1e-6, markerUntil_ - markerShownAt_);
  // The factor 1.5 keeps the marker opaque for the first third of its time. For a 0.2 s marker
  // with 0.1 s left, alpha is 0.75.
  m->color.a = static_cast<float>(std::clamp((markerUntil_ - now) / span * 1.5, 0.0, 1.0));
}

void HUDBehaviour::WeaponInfo() {
  if (currentWeapon && pB && pB->inventory().equippedWeapon) {
    if (centerCross) {
      centerCross->setEnabled(pB->aim);
      // No recoil gives a scale of 0.3, and a recoil of 0.1 gives 0.7.
      const float s = currentWeapon->currentRecoil * 4.0f + 0.3f;
      centerCross->transform().localScale = {s, s, 1.0f};
    }
    if (weaponInfo) weaponInfo->setActive(true);
    if (weaponAmmo)
      weaponAmmo->text =
          std::to_string(currentWeapon->currentAmmo) + " / " + std::to_string(currentWeapon->reloadBullets);
  } else {
    if (weaponInfo) weaponInfo->setActive(false);
    if (centerCross) centerCross->setEnabled(false);
  }
}

void HUDBehaviour::GetWeaponSprites() {
  if (!pB) return;
  currentWeapon = pB->inventory().currentWeapon;
  if (!currentWeapon) return;
  // A weapon without a crosshair texture keeps the previous sprite, while one without an icon
  // hides the icon.
  if (centerCross && currentWeapon->centerCross.texture) centerCross->sprite = currentWeapon->centerCross;
  if (weaponIcon) {
    const bool has = static_cast<bool>(currentWeapon->icon.texture);
    weaponIcon->setEnabled(has);
    if (has) weaponIcon->sprite = currentWeapon->icon;
  }
}

void HUDBehaviour::placeBulletHole(const glm::vec3& point, const glm::vec3& normal) {
  // An empty pool must return here, as the modulo at the end would divide by zero.
  if (bulletHoles.empty()) return;
  if (nextBulletHole < 0 || nextBulletHole >= static_cast<int>(bulletHoles.size())) nextBulletHole = 0;
  if (ql::GameObject* h = bulletHoles[static_cast<std::size_t>(nextBulletHole)].get()) {
    if (auto* d = h->getComponent<ql::Decal>()) d->place(point, normal);
    else h->transform().setPosition(point);
    h->setActive(true);
  }
  // With 100 holes, index 99 is followed by 0, so the 101st hit reuses the oldest hole. The index
  // advances even when the entry's reference is empty.
  nextBulletHole = (nextBulletHole + 1) % static_cast<int>(bulletHoles.size());
}

}  // namespace quillon
