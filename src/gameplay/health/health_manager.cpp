// HealthManager and the floating health bar.
#include "gameplay/health/health_manager.h"

#include <algorithm>
#include <cmath>

#include "platform/render.h"

namespace quillon {

namespace {

constexpr glm::vec3 kBarOffset{0.0f, 2.0f, 0.0f};
// Below this much health (an absolute amount, whatever the maximum) a hit object chases.
constexpr float kFollowBelow = 100.0f;

}  // namespace

void HealthManager::awake() {
  bind("ApplyDamage", &HealthManager::ApplyDamage);
  bind("FireBallHit", &HealthManager::FireBallHit);
  bindFn("OnHit", [this](const std::any&) { OnHit(); });
}

void HealthManager::start() {
  if (HealthBarPrefab) {
    ql::GameObject& bar = engine().instantiate(HealthBarPrefab, &transform());
    bar.transform().localPosition = kBarOffset;
    if (auto* ui = bar.getComponent<CharacterHealthBarUI>()) HealthBar = ui->Bar;
  }
  health = Health;
  bloodParticlePlay.clear();
  for (ql::ParticleSystem* p : gameObject().getComponentsInChildren<ql::ParticleSystem>(true))
    bloodParticlePlay.emplace_back(p);
}

void HealthManager::update() {
  if (HealthBar) return;
  if (ql::GameObject* shared = engine().findWithTag("EnemyHealthBar")) HealthBar = shared->getComponent<ql::UiImage>();
}

void HealthManager::playAtCamera(const ql::AudioClipPtr& clip) const {
  if (!clip) return;
  const ql::Camera* cam = ql::Camera::main();
  ql::AudioSource::playClipAtPoint(clip, cam ? cam->transform().position() : transform().position());
}

void HealthManager::ApplyDamage(float damage) { OnHit(HitPacket(static_cast<int>(std::trunc(damage)))); }

void HealthManager::OnHit(HitPacket hitpack) {
  playAtCamera(HitClip);
  health -= static_cast<float>(hitpack.Damage);
  for (const auto& p : bloodParticlePlay)
    if (p) p->play();
  if (health < kFollowBelow) gameObject().sendMessage("StartFollow");
  if (HealthBar && Health > 0.0f) HealthBar->fillAmount = std::clamp(health / Health, 0.0f, 1.0f);
  if (health <= 0.0f) {
    playAtCamera(DieClip);
    // Every further hit sends it again; the receivers die once.
    gameObject().sendMessage("OnDeath");
  }
}

void HealthManager::OnHit() {
  playAtCamera(HitClip);
  health -= 10.0f;
  if (health < kFollowBelow) gameObject().sendMessage("StartFollow");
  if (health <= 0.0f) {
    gameObject().sendMessage("OnDeath");
  }
}

void HealthManager::FireBallHit(int dmg) {
  gameObject().sendMessage("StartFollow");
  OnHit(HitPacket(dmg));
}

// ---------------------------------------------------------------------------------------------
// CharacterHealthBarUI

void CharacterHealthBarUI::lateUpdate() {
  // The bar turns to face its viewer only where frames are drawn (nothing is in a headless run).
  ql::Transform* target = nullptr;
  if (ql::drawnFrame() > 0) {
    target = Target ? &Target->transform() : nullptr;
    if (!target)
      if (ql::Camera* cam = ql::Camera::main()) target = &cam->transform();
  }
  if (target) {
    const glm::vec3 toTarget = target->position() - transform().position();
    if (glm::length(toTarget) > 1e-4f) transform().setRotation(ql::lookRotation(toTarget));
  }
  // Seen from close by (an enemy beside the third-person camera) a bar a metre wide would
  // cover the screen: it shrinks so it never looks wider than kMaxScreenShare of the screen's
  // height, and hides when nearer than kHideDistance.
  if (ql::drawnFrame() > 0) {
    if (!baseScaleKept_) {
      baseScale_ = transform().localScale;
      baseScaleKept_ = true;
    }
    float k = 1.0f;
    bool shown = true;
    if (ql::Camera* cam = ql::Camera::main()) {
      const float dist = glm::distance(cam->transform().position(), transform().position());
      const float parentScale = transform().parent() ? transform().parent()->lossyScale().x : 1.0f;
      const float pixelsPerMetre =
          static_cast<float>(ql::Screen::height()) * 0.5f / std::tan(glm::radians(cam->fieldOfView) * 0.5f);
      const float widthPx = width * std::abs(parentScale * baseScale_.x) * pixelsPerMetre / std::max(dist, 1e-3f);
      const float maxPx = kMaxScreenShare * static_cast<float>(ql::Screen::height());
      if (widthPx > maxPx) k = maxPx / widthPx;
      shown = dist >= kHideDistance;
    }
    transform().localScale = baseScale_ * k;
    for (ql::MeshRenderer* r : gameObject().getComponentsInChildren<ql::MeshRenderer>())
      if (r->enabled() != shown) r->setEnabled(shown);
  }
  if (fill && Bar) {
    const float f = std::clamp(Bar->fillAmount, 0.0f, 1.0f);
    ql::Transform& t = fill->transform();
    t.localScale = {std::max(f, 1e-3f), 1.0f, 1.0f};
    // Drains toward the bar's left end as seen from the target (the bar faces it, so its local
    // +X is the viewer's left).
    t.localPosition = {width * (1.0f - f) * 0.5f, 0.0f, 0.01f};
    fill->setActive(f > 0.0f);
  }
}

CharacterHealthBarUI& CharacterHealthBarUI::build(ql::GameObject& o, float width) {
  static const ql::MeshPtr& quad = *new ql::MeshPtr(ql::Mesh::box({1.0f, 1.0f, 0.01f}));
  const auto part = [&](const char* name, ql::Color color, glm::vec3 size) -> ql::GameObject& {
    ql::GameObject& p = o.createChild(name);
    ql::GameObject& shape = p.createChild(std::string(name) + "Quad");
    shape.transform().localScale = size;
    ql::MeshRenderer& r = shape.addComponent<ql::MeshRenderer>();
    r.mesh = quad;
    r.material.color = color;
    r.material.unlit = true;
    r.castShadows = r.receiveShadows = false;
    return p;
  };
  part("Back", ql::Color(0.08f, 0.08f, 0.08f, 1.0f), {width + 0.06f, 0.16f, 1.0f});
  ql::GameObject& fill = part("Fill", ql::Color::rgb8(200, 40, 36), {width, 0.1f, 1.0f});
  CharacterHealthBarUI& ui = o.addComponent<CharacterHealthBarUI>();
  ql::UiImage& image = o.addComponent<ql::UiImage>();
  image.type = ql::ImageType::Filled;
  image.raycastTarget = false;
  ui.Bar = &image;
  ui.fill = &fill;
  ui.width = width;
  return ui;
}

const ql::Template& CharacterHealthBarUI::barTemplate() {
  static const ql::Template t{"HealthBar", [](ql::GameObject& o) { build(o); }};
  return t;
}

}  // namespace quillon
