// The built-in bot: reads the scene, clicks by name and feeds the named controls.
#include "content/bot/autoplay.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/game_keys.h"
#include "content/consent_scene.h"
#include "content/enemies.h"
#include "content/gameplay_scene.h"
#include "content/main_menu_scene.h"
#include "content/missions.h"
#include "gameplay/health/health_manager.h"
#include "gameplay/input/controller.h"
#include "gameplay/missions/objective_trigger.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay/weapons/weapon_base.h"
#include "platform/ads.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace quillon {

namespace {

// After a click the same situation is answered again only after this long (the click's effect
// may land at the end of the frame or later).
constexpr double kRetryAfterClick = 2.0;

std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// In range of an enemy this long without taking any of its health (a crate in the line, the
// muzzle against cover): a step aside for another line.
constexpr double kFightStallSeconds = 4.0;

// Closer than this to an enemy the drawn weapon's muzzle is inside it.
constexpr float kTooClose = 1.1f;

// Seconds of run time between two looks for a nearer target while walking.
constexpr double kRescanEvery = 0.5;

// Distance on the ground plane.
float groundDistance(const glm::vec3& a, const glm::vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The vector on the ground plane, unit length, or zero when it has no horizontal part.
glm::vec3 flatUnit(const glm::vec3& v) {
  const float length = std::hypot(v.x, v.z);
  return length > 1e-5f ? glm::vec3(v.x / length, 0.0f, v.z / length) : glm::vec3(0.0f);
}

// The ground-plane direction turned by degrees about the vertical (positive: toward +X from +Z).
glm::vec3 turned(const glm::vec3& d, float degrees) {
  const float a = glm::radians(degrees), c = std::cos(a), s = std::sin(a);
  return {d.x * c + d.z * s, 0.0f, d.z * c - d.x * s};
}

// A path corner counts as passed this close (metres on the ground plane).
constexpr float kCornerReach = 0.5f;
// A new goal this far from the planned one asks for a new path.
constexpr float kGoalMoved = 1.0f;
// The look ahead for loose bodies in the way: a sphere at chest height.
constexpr float kFeelerRadius = 0.35f;
constexpr float kFeelerHeight = 0.9f;
constexpr float kFeelerLength = 1.3f;

// A coordinate to one decimal, without "-0.0".
float tenth(float v) { return std::round(v * 10.0f) / 10.0f + 0.0f; }

std::string where(std::string_view name, const glm::vec3& p) {
  return fmt::format("{} at ({:.1f}, {:.1f})", name, tenth(p.x), tenth(p.z));
}
std::string where(const ql::GameObject& o) { return where(o.name(), o.transform().position()); }

// Levels are named as the menu shows them: mission index + 1.
std::string levelName(int mission) { return mission >= 0 ? fmt::format("level {}", mission + 1) : "level ?"; }

// The mission whose statement the statement panel shows, or -1.
int missionShown() {
  const ql::Text* text = ql::ui::findText("Statment");
  if (!text) return -1;
  for (int i = 0; i < missionCount(); ++i)
    if (text->text == missionStatement(i)) return i;
  return -1;
}

// One step of the bot: an info line.
void say(const std::string& text) { ql::log::info("autoplay: " + text); }

bool liveEnemy(const ql::GameObject& o) { return isLiveEnemy(o); }

}  // namespace

void Autoplay::awake() {
  rng_.seed(splitmix(ql::random().seedValue() ^ 0x6175746f706c6179ull));  // "autoplay"
}

void Autoplay::onDisable() { stand(); }

double Autoplay::reaction() {
  const double unit = static_cast<double>(rng_() >> 11) * 0x1.0p-53;
  return options.reactionMin + options.reactionJitter * unit;
}

ql::GameObject* Autoplay::named(std::string_view name) {
  if (auto it = names_.find(name); it != names_.end()) {
    if (!it->second.found || it->second.object) return it->second.object.get();
    names_.clear();  // a found object is gone: its scene was unloaded, look everything up again
  }
  ql::GameObject* o = engine().findIncludingInactive(name);
  names_[std::string(name)] = {ql::Ref<ql::GameObject>(o), o != nullptr};
  return o;
}

bool Autoplay::visible(std::string_view name) {
  const ql::GameObject* o = named(name);
  return o && ql::ui::isVisible(*o);
}

bool Autoplay::clickable(std::string_view name) {
  const ql::GameObject* o = named(name);
  const ql::Button* b = o ? o->getComponent<ql::Button>() : nullptr;
  return b && b->isInteractable();
}

void Autoplay::update() {
  ql::Engine& e = engine();
  const double now = e.time().realtimeSinceStartup;
  const int scene = e.activeSceneIndex();
  if (scene != lastScene_) {
    stand();
    ceaseFire();
    watched_.clear();
    lastWeapon_ = {};
    pending_.clear();
    names_.clear();
    target_ = {};
    player_ = {};
    path_.clear();
    backOffUntil_ = -1;
    if (lastScene_ == -2 && scene != kMainMenuScene && scene != kGameplayScene) say("waiting for the main menu");
    lastScene_ = scene;
  }
  if (closeAd(now)) {
    stand();
    ceaseFire();
    return;
  }
  if (scene == kConsentScene) {
    act(consentStep(), now);
  } else if (scene == kMainMenuScene) {
    act(menuStep(), now);
  } else if (scene == kGameplayScene) {
    const Step step = gameplayStep();
    if (step.situation == "play") {
      pending_ = step.situation;
      play(now);
    } else {
      stand();
      ceaseFire();
      act(step, now);
    }
  }
}

// A full-screen ad covers the game: close it once it can be closed, wait through its countdown.
bool Autoplay::closeAd(double now) {
  ql::GameObject* ad = ql::ads::fullScreenCreative();
  if (!ad) return false;
  for (ql::Button* b : ad->getComponentsInChildren<ql::Button>())
    if (b->gameObject().name() == ql::ads::kCreativeClose) {
      Step step{"ad", ql::ads::kCreativeClose, "closed a full-screen ad"};
      step.object = ql::Ref<ql::GameObject>(&b->gameObject());
      act(step, now);
      break;
    }
  return true;
}

// The first-run consent screen, answered as a player would: tick the box, then OK.
Autoplay::Step Autoplay::consentStep() {
  if (visible(kConsentTickPanel)) return {"consent ticked", kConsentOkButton, "consent: pressed OK"};
  if (visible(kConsentUntickPanel)) return {"consent", kConsentTickBox, "consent: ticked the box"};
  return {};
}

Autoplay::Step Autoplay::menuStep() {
  // Dialogs first: they stand over the panel a player would use next.
  static const std::pair<const char*, const char*> kDialogs[] = {{"ExitPanel", kExitNoButton},
                                                                 {"Welcome", kWelcomeOkButton},
                                                                 {"Rate", kRateLaterButton},
                                                                 {"PrivacySubPanel", kPrivacyCrossButton}};
  for (const auto& [panel, button] : kDialogs)
    if (visible(panel)) return {panel, button, fmt::format("dismissed {} with {}", panel, button)};
  if (visible("DailyRewardPanel")) {
    if (clickable("DailyClaim")) return {"DailyRewardPanel claim", "DailyClaim", "claimed the daily reward"};
    return {"DailyRewardPanel", "DailyClose", "closed the daily reward"};
  }
  if (visible("loading")) return {"loading", "", ""};
  if (visible("PlayPanel")) return {"PlayPanel", kPlayOkButton, fmt::format("pressed {}; loading", kPlayOkButton)};
  if (visible("LevelSelection")) {
    int highest = -1;
    for (int i = 0;; ++i) {
      const std::string name = fmt::format("Level{}", i);
      if (!named(name)) break;
      if (clickable(name)) highest = i;
    }
    if (highest < 0) return {"LevelSelection none open", "", ""};
    return {fmt::format("LevelSelection {}", highest), fmt::format("Level{}", highest),
            fmt::format("{} is the highest open; chose it", levelName(highest))};
  }
  if (visible("MainMenuPanel")) return {"MainMenuPanel", "Playbtn", "main menu; pressed Playbtn"};
  return {};
}

Autoplay::Step Autoplay::gameplayStep() {
  if (visible("Sucesspanel")) {
    return {"Sucesspanel", "OnNext",
            fmt::format("{} complete after {:.1f} s of play; pressed OnNext", levelName(level_),
                        engine().time().time - levelStartedAt_)};
  }
  if (visible("Failedpanel"))
    return {"Failedpanel", "OnRestart", fmt::format("{} failed; pressed OnRestart", levelName(level_))};
  if (visible("Pausedpanel")) return {"Pausedpanel", "OnResume", "game paused; pressed OnResume"};
  if (visible("Missionpanel")) return {"Missionpanel", "StartGamePlay", ""};
  if (visible("InGameUI")) return {"play", "", ""};
  return {};
}

bool Autoplay::act(const Step& step, double now) {
  if (step.situation != pending_) {
    // A mission's result, counted once per mission played (an ad over the panel comes and goes).
    if (!resultCounted_ && level_ >= 0 && (step.situation == "Sucesspanel" || step.situation == "Failedpanel")) {
      resultCounted_ = true;
      if (step.situation == "Sucesspanel") {
        ++completed_;
      } else {
        ++failed_;
        ++deaths_;
      }
    }
    pending_ = step.situation;
    actAt_ = now + reaction();
    return false;
  }
  if (step.button.empty() || now < actAt_) return false;
  // Bookkeeping that belongs to the click, read before the click changes the scene.
  std::string line = step.line;
  const int shown = step.button == "StartGamePlay" ? missionShown() : -1;
  if (step.button == "StartGamePlay") line = fmt::format("{} started", levelName(shown));
  const bool clicked = step.object ? ql::ui::clickObject(*step.object) : ql::ui::click(step.button);
  if (!clicked) {
    if (failedClick_ != step.button) ql::log::warning(fmt::format("autoplay: nothing to click on '{}'", step.button));
    failedClick_ = step.button;
    actAt_ = now + reaction();
    return false;
  }
  failedClick_.clear();
  actAt_ = now + kRetryAfterClick;
  if (step.button == "StartGamePlay") {
    level_ = shown;
    levelStartedAt_ = engine().time().time;
    resultCounted_ = false;
  } else if (step.button == "OnNext" || step.button == "OnRestart") {
    level_ = -1;
  }
  say(line);
  return true;
}

void Autoplay::play(double now) {
  ql::Engine& e = engine();
  if (!player_) player_ = ql::Ref<ql::GameObject>(e.findWithTag("Player"));
  const ql::GameObject* player = player_.get();
  if (!player) {
    stand();
    return;
  }
  const glm::vec3 at = player->transform().position();
  tally();
  const bool armed = arm();

  // A trigger walked onto reports itself; an enemy may have died otherwise; a weapon may have
  // been taken. Either way the bot looks for the next target.
  if (ql::GameObject* t = target_.get()) {
    if (const ObjectiveTrigger* trigger = t->getComponent<ObjectiveTrigger>(); trigger && trigger->reached()) {
      say("reached " + where(*t));
      target_ = {};
    } else if (t->compareTag("Enemy") && !liveEnemy(*t)) {
      target_ = {};
    } else if (const WeaponBase* w = t->getComponent<WeaponBase>(); w && w->pB) {
      say("picked up the " + w->weapon);
      target_ = {};
    }
  }
  // A weapon worth fetching comes before the enemies.
  if (ql::GameObject* fetch = wantedWeapon(at)) {
    if (target_.get() != fetch) {
      target_ = ql::Ref<ql::GameObject>(fetch);
      path_.clear();
      bestDistance_ = groundDistance(at, fetch->transform().position());
      bestAt_ = now;
      stuckReported_ = false;
      say(fmt::format("heading for {}, {:.1f} m away", where(*fetch), bestDistance_));
    }
  } else {
    if (target_ && target_->compareTag("Weapon")) target_ = {};
    if (!target_ || now >= rescanAt_) chooseTarget(at, now, !target_);
  }
  ql::GameObject* target = target_.get();
  if (!target) {
    stand();  // every objective is done: success is on its way
    ceaseFire();
    return;
  }

  const float distance = groundDistance(at, target->transform().position());
  if (distance < bestDistance_ - 0.5f) {
    bestDistance_ = distance;
    bestAt_ = now;
  } else if (!stuckReported_ && now - bestAt_ > options.stuckSeconds) {
    stuckReported_ = true;
    ql::log::warning(fmt::format("autoplay: no nearer to {} in {:.0f} s", where(*target), options.stuckSeconds));
  }

  // An enemy closer than the weapon's length has the muzzle inside it (no shot leaves): step
  // back out of its reach first.
  if (armed && target->compareTag("Enemy") && distance < kTooClose) {
    ceaseFire();
    walkToward(flatUnit(at - target->transform().position()), false);
    bestAt_ = now;
    return;
  }
  // In range and in sight: stand, aim and fire. Otherwise walk its path (a trigger counts once
  // the player is inside its radius).
  if (armed && target->compareTag("Enemy") && distance <= options.shootRange) {
    const HealthManager* h = target->getComponent<HealthManager>();
    const float health = h ? h->health : 0.0f;
    if (fightTarget_.get() != target || health < fightHealth_) {
      fightTarget_ = ql::Ref<ql::GameObject>(target);
      fightHealth_ = health;
      fightSince_ = now;
    } else if (now - fightSince_ > kFightStallSeconds && now >= backOffUntil_) {
      fightSince_ = now;
      const float side = backOffs_++ % 2 == 0 ? 1.0f : -1.0f;
      backOff_ = flatUnit(turned(flatUnit(target->transform().position() - at), 90.0f * side));
      backOffUntil_ = now + options.backOffSeconds;
      say(fmt::format("stepped aside for a clear line to {}", where(*target)));
    }
  }
  // (Not while stepping aside: the step takes its time first.)
  if (armed && target->compareTag("Enemy") && distance <= options.shootRange && now >= backOffUntil_ &&
      engage(*target, now)) {
    stand();
    bestAt_ = now;  // fighting it is no lack of progress
    return;
  }
  ceaseFire();
  steer(at, target->transform().position(), distance, now);
}

// ---------------------------------------------------------------------------------------------
// Weapons

namespace {

// The weapon's total ammunition.
int ammunition(const WeaponBase& w) { return w.currentAmmo + w.reloadBullets; }

bool partOf(const ql::GameObject* o, const ql::GameObject& of) {
  for (const ql::Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
    if (&t->gameObject() == &of) return true;
  return false;
}

float wrapDegrees(float d) {
  while (d > 180.0f) d -= 360.0f;
  while (d < -180.0f) d += 360.0f;
  return d;
}

}  // namespace

void Autoplay::tally() {
  if (const PlayerBehaviour* p = player_ ? player_->getComponent<PlayerBehaviour>() : nullptr;
      p && p->inventory().currentWeapon) {
    const WeaponBase* w = p->inventory().currentWeapon.get();
    if (lastWeapon_.get() == w && w->currentAmmo < lastAmmo_) shots_ += lastAmmo_ - w->currentAmmo;
    lastWeapon_ = ql::Ref<ql::Object>(const_cast<WeaponBase*>(w));
    lastAmmo_ = w->currentAmmo;
  }
  // A scene loaded again (next, restart) took every body with it: nothing of that counts.
  if (tallyPlayer_.get() != player_.get()) {
    watched_.clear();
    tallyPlayer_ = player_;
  }
  // An enemy gone while last seen alive was the last of its objective: its killing hits and
  // the objective's clean-up came in the same frame. Those hits took at least what health it
  // had left.
  std::erase_if(watched_, [&](const Watched& w) {
    if (w.enemy) return false;
    if (w.alive) {
      ++kills_;
      hits_ += std::max(1, static_cast<int>(std::ceil(w.health / 5.0f)));
      say(fmt::format("killed {}; objective done", where(w.name, w.at)));
    }
    return true;
  });
  for (ql::GameObject* o : engine().findGameObjectsWithTag("Enemy")) {
    const HealthManager* h = o->getComponent<HealthManager>();
    if (!h) continue;
    auto it = std::find_if(watched_.begin(), watched_.end(), [&](const Watched& w) { return w.enemy.get() == o; });
    const bool alive = liveEnemy(*o);
    if (it == watched_.end()) {
      watched_.push_back({ql::Ref<ql::GameObject>(o), h->health, alive, o->name(), o->transform().position()});
      continue;
    }
    // Every hit of a weapon takes 5; nothing else hurts an enemy.
    if (h->health < it->health) hits_ += static_cast<int>(std::lround((it->health - h->health) / 5.0f));
    it->health = h->health;
    if (it->alive && !alive) {
      ++kills_;
      int left = 0;
      for (const ql::GameObject* e : engine().findGameObjectsWithTag("Enemy")) left += liveEnemy(*e);
      say(fmt::format("killed {}; {} left", where(*o), left));
    }
    it->alive = alive;
    it->at = o->transform().position();
  }
}

bool Autoplay::arm() {
  const PlayerBehaviour* p = player_ ? player_->getComponent<PlayerBehaviour>() : nullptr;
  if (!p || p->inventory().weapons.empty() || !p->controller) return false;
  const double now = engine().time().realtimeSinceStartup;
  // The weapon to fight with: the raycast weapon with the most ammunition, else any with some.
  int best = -1, bestScore = 0;
  for (std::size_t i = 0; i < p->inventory().weapons.size(); ++i) {
    const WeaponBase* w = p->inventory().weapons[i].get();
    if (!w || ammunition(*w) == 0) continue;
    const int score = ammunition(*w) + (w->shootingMode == WeaponBase::ShootingMode::Raycast ? 100000 : 0);
    if (score > bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
    }
  }
  const Controller& c = *p->controller;
  // Changes only for a clearly better weapon: the current one is empty, or the other holds far
  // more (the totals cross back and forth as the current one fires).
  const WeaponBase* held = p->inventory().currentWeapon.get();
  if (best >= 0 && held && ammunition(*held) > 0 &&
      (held->shootingMode == p->inventory().weapons[static_cast<std::size_t>(best)]->shootingMode) &&
      ammunition(*p->inventory().weapons[static_cast<std::size_t>(best)]) <=
          ammunition(*held) + held->maxInClipBullets * 2)
    best = p->inventory().currentWeaponID;
  if (best >= 0 && best != p->inventory().currentWeaponID && best < static_cast<int>(c.keyCodes.size()) &&
      !p->inventory().switchingWeapons && !p->currentWeaponReloading() && now - slotTappedAt_ > 1.0) {
    const std::string& slot = c.keyCodes[static_cast<std::size_t>(best)].keyString;
    if (ql::TouchControls::buttonExists(slot)) {
      ql::TouchControls::tapButton(slot);
    } else {
      // No key stands in for the slot (a phone's controls only): the on-screen switch shows
      // one button, which asks for the next slot; pressing it again walks on to the one wanted.
      for (int n = 1; n <= static_cast<int>(c.keyCodes.size()); ++n)
        if (const std::string name = "SwitchWeapon" + std::to_string(n); clickable(name)) {
          ql::ui::click(name);
          break;
        }
    }
    slotTappedAt_ = now;
    say(fmt::format("selected the {}", p->inventory().weapons[static_cast<std::size_t>(best)]->weapon));
  }
  const WeaponBase* w = p->inventory().currentWeapon.get();
  if (!p->inventory().equippedWeapon || !w) return false;
  if (w->currentAmmo == 0 && w->reloadBullets > 0 && !w->reloadProgress && now - slotTappedAt_ > 0.5) {
    ql::TouchControls::tapButton(c.ReloadKey.keyString);
    slotTappedAt_ = now;
  }
  return ammunition(*w) > 0;
}

ql::GameObject* Autoplay::wantedWeapon(const glm::vec3& at) {
  const PlayerBehaviour* p = player_ ? player_->getComponent<PlayerBehaviour>() : nullptr;
  if (!p || static_cast<int>(p->inventory().weapons.size()) >= p->inventory().bagLimit) return nullptr;
  // Weapons are for enemies: with none left alive (hostages, zones) the bot goes on unarmed.
  const auto enemies = engine().findGameObjectsWithTag("Enemy");
  if (std::none_of(enemies.begin(), enemies.end(), [](const ql::GameObject* o) { return liveEnemy(*o); }))
    return nullptr;
  int carried = 0;
  for (const auto& w : p->inventory().weapons)
    if (w && w->shootingMode == WeaponBase::ShootingMode::Raycast) carried = std::max(carried, ammunition(*w));
  // Unarmed: the nearest raycast weapon anywhere. Armed: one of a type not carried, with more
  // ammunition than the best carried, close by.
  constexpr float kNearby = 25.0f;
  ql::GameObject* best = nullptr;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (ql::GameObject* o : engine().findGameObjectsWithTag("Weapon")) {
    const WeaponBase* w = o->getComponent<WeaponBase>();
    if (!w || w->pB || w->shootingMode != WeaponBase::ShootingMode::Raycast) continue;
    const bool typeCarried = std::any_of(p->inventory().weapons.begin(), p->inventory().weapons.end(),
                                         [&](const auto& c) { return c && c->weapon == w->weapon; });
    const float d = groundDistance(at, o->transform().position());
    if (carried > 0 && (typeCarried || ammunition(*w) <= carried || d > kNearby)) continue;
    if (d < bestDistance) {
      bestDistance = d;
      best = o;
    }
  }
  return best;
}

bool Autoplay::engage(ql::GameObject& enemy, double now) {
  const ql::Camera* camera = ql::Camera::main();
  if (!camera) return false;
  const ql::Transform& c = camera->transform();
  const glm::vec3 eye = c.position();
  const glm::vec3 chest = enemy.transform().position() + glm::vec3(0.0f, 1.2f, 0.0f);
  const glm::vec3 to = chest - eye;
  ql::QueryFilter filter;
  filter.skip = player_.get();
  filter.triggers = ql::QueryTriggerInteraction::Ignore;
  ql::RaycastHit hit;
  if (!ql::physics::raycast(eye, to, &hit, glm::length(to) + 1.0f, filter) || !partOf(hit.gameObject, enemy))
    return false;
  // The bullets leave from the muzzle, lower than the camera: cover the camera sees over may
  // still stand in their way.
  const PlayerBehaviour* p = player_->getComponent<PlayerBehaviour>();
  if (const WeaponBase* w = p ? p->inventory().currentWeapon.get() : nullptr; w && w->barrel && p->aim) {
    if (w->isColliding) return false;  // the muzzle is in a wall: step on
    const glm::vec3 muzzle = w->barrel->transform().position();
    if (ql::physics::linecast(muzzle, chest, &hit, filter) && !partOf(hit.gameObject, enemy)) return false;
  }
  holdAim(true);
  const glm::vec3 d = glm::normalize(to), f = c.forward();
  const float yawError = wrapDegrees(glm::degrees(std::atan2(d.x, d.z) - std::atan2(f.x, f.z)));
  const float pitchError =
      glm::degrees(std::asin(std::clamp(d.y, -1.0f, 1.0f)) - std::asin(std::clamp(f.y, -1.0f, 1.0f)));
  // The camera turns 3 degrees a frame per unit of look axis; half the error a frame settles
  // without overshooting through the frame the input takes to arrive.
  constexpr float kDegreesPerUnit = 3.0f, kGain = 0.5f, kMaxAxis = 4.0f;
  look(std::clamp(yawError * kGain / kDegreesPerUnit, -kMaxAxis, kMaxAxis),
       std::clamp(pitchError * kGain / kDegreesPerUnit, -kMaxAxis, kMaxAxis));
  const bool onTarget = std::hypot(yawError, pitchError) < options.fireCone &&
                        ql::physics::raycast(eye, f, &hit, 500.0f, filter) && partOf(hit.gameObject, enemy);
  if (!onTarget) {
    onTargetSince_ = -1;
  } else if (onTargetSince_ < 0) {
    onTargetSince_ = now;
  }
  holdFire(onTarget && now - onTargetSince_ >= options.settleSeconds);
  return true;
}

void Autoplay::look(float x, float y) {
  ql::TouchControls::setAxis("Mouse X", x, kAutoplayInputSource);
  ql::TouchControls::setAxis("Mouse Y", y, kAutoplayInputSource);
  looking_ = true;
}

void Autoplay::holdFire(bool on) {
  if (on == firing_) return;
  ql::TouchControls::setButtonHeld("Fire", on, kAutoplayInputSource);
  firing_ = on;
}

void Autoplay::holdAim(bool on) {
  if (on == aiming_) return;
  ql::TouchControls::setButtonHeld("Aim", on, kAutoplayInputSource);
  aiming_ = on;
}

void Autoplay::ceaseFire() {
  holdFire(false);
  holdAim(false);
  onTargetSince_ = -1;
  if (!looking_) return;
  ql::TouchControls::releaseAxis("Mouse X", kAutoplayInputSource);
  ql::TouchControls::releaseAxis("Mouse Y", kAutoplayInputSource);
  looking_ = false;
}

std::string Autoplay::summary() const {
  return fmt::format("autoplay: missions {} succeeded, {} failed; shots {}, hits {}, kills {}, deaths {}", completed_,
                     failed_, shots_, hits_, kills_, deaths_);
}

void Autoplay::plan(const glm::vec3& at, const glm::vec3& goal, double now) {
  path_.clear();
  corner_ = 0;
  pathGoal_ = goal;
  replanAt_ = now + options.replanSeconds;
  std::vector<glm::vec3> corners;
  if (ql::NavigationSystem::of(engine()).calculatePath(at, goal, corners) != ql::NavMeshPathStatus::Invalid)
    path_ = std::move(corners);
  // The path ends at the goal's mesh point (or the reachable point nearest it); the goal itself
  // comes last, so the bot walks the rest straight.
  if (path_.empty() || groundDistance(path_.back(), goal) > 0.1f) path_.push_back(goal);
}

void Autoplay::steer(const glm::vec3& at, const glm::vec3& goal, float distance, double now) {
  if (path_.empty() || groundDistance(goal, pathGoal_) > kGoalMoved || now >= replanAt_) plan(at, goal, now);
  while (corner_ + 1 < path_.size() && groundDistance(at, path_[corner_]) < kCornerReach) ++corner_;
  glm::vec3 ahead = flatUnit(path_[corner_] - at);
  if (ahead == glm::vec3(0.0f)) ahead = flatUnit(goal - at);

  // Held up (a crate pinned against a wall, a corner cut too close): back off to one side,
  // then plan again from there.
  if (now - checkAt_ >= options.holdUpSeconds) {
    if (walking_ && now >= backOffUntil_ && groundDistance(at, checkFrom_) < options.holdUpDistance) {
      const float side = backOffs_++ % 2 == 0 ? 1.0f : -1.0f;
      backOff_ = flatUnit(turned(ahead, 90.0f * side) - ahead * 0.5f);
      backOffUntil_ = now + options.backOffSeconds;
      replanAt_ = backOffUntil_;
    }
    checkFrom_ = at;
    checkAt_ = now;
  }
  if (now < backOffUntil_) {
    walkToward(backOff_, false);
    return;
  }
  walkToward(avoid(at, ahead), distance > options.runDistance);
}

glm::vec3 Autoplay::avoid(const glm::vec3& at, const glm::vec3& direction) {
  ql::QueryFilter filter;
  filter.skip = player_.get();
  filter.triggers = ql::QueryTriggerInteraction::Ignore;
  const glm::vec3 origin = at + glm::vec3(0.0f, kFeelerHeight, 0.0f);
  // Only loose bodies count: the path already keeps clear of the level's fixed parts.
  ql::RaycastHit hit;
  const auto blocked = [&](const glm::vec3& d) {
    return ql::physics::sphereCast(origin, kFeelerRadius, d, &hit, kFeelerLength, filter) && hit.rigidbody &&
           !hit.rigidbody->isKinematic;
  };
  if (!blocked(direction)) {
    avoidSide_ = 0;
    return direction;
  }
  if (avoidSide_ == 0) {
    // Pass on the side away from the body's centre.
    const glm::vec3 c = hit.rigidbody->transform().position() - at;
    avoidSide_ = direction.z * c.x - direction.x * c.z > 0.0f ? -1 : 1;
  }
  for (const float angle : {40.0f, 75.0f, 110.0f})
    for (const int side : {avoidSide_, -avoidSide_}) {
      const glm::vec3 d = turned(direction, angle * static_cast<float>(side));
      if (!blocked(d)) {
        avoidSide_ = side;
        return d;
      }
    }
  return direction;  // boxed in: push on (the body may give way, else the hold-up check backs off)
}

void Autoplay::walkToward(const glm::vec3& direction, bool run) {
  // The player moves along right * Horizontal + forward * Vertical with the camera's right and
  // forward flattened onto the ground (not normalised), so the axes are the direction's parts
  // along each, divided by that vector's length; then scaled to the stick's range.
  glm::vec3 right{1.0f, 0.0f, 0.0f}, forward{0.0f, 0.0f, 1.0f};
  if (const ql::Camera* camera = ql::Camera::main()) {
    const ql::Transform& t = camera->transform();
    const glm::vec3 r{t.right().x, 0.0f, t.right().z}, f{t.forward().x, 0.0f, t.forward().z};
    if (glm::dot(r, r) > 1e-6f && glm::dot(f, f) > 1e-6f) {
      right = r;
      forward = f;
    }
  }
  float x = glm::dot(direction, right) / glm::dot(right, right);
  float z = glm::dot(direction, forward) / glm::dot(forward, forward);
  const float largest = std::max(std::abs(x), std::abs(z));
  if (largest > 1e-6f) {
    x /= largest;
    z /= largest;
  }
  walk(x, z);
  if (run != running_) {
    ql::TouchControls::setButtonHeld("Run", run, kAutoplayInputSource);
    running_ = run;
  }
}

// The nearest live enemy or open trigger; ties go to the first found. Enemies come from the tag
// index; triggers from a walk over the scene only on a full look (when there is no target: an
// objective's triggers appear as the one before it ends), else from the last full look.
void Autoplay::chooseTarget(const glm::vec3& at, double now, bool full) {
  ql::Engine& e = engine();
  rescanAt_ = now + kRescanEvery;
  if (full) {
    triggers_.clear();
    for (ObjectiveTrigger* t : e.findObjectsOfType<ObjectiveTrigger>()) triggers_.emplace_back(t);
  }
  ql::GameObject* best = nullptr;
  float bestDistance = std::numeric_limits<float>::infinity();
  const auto consider = [&](ql::GameObject& o) {
    const float d = groundDistance(at, o.transform().position());
    if (d < bestDistance) {
      bestDistance = d;
      best = &o;
    }
  };
  for (ql::GameObject* o : e.findGameObjectsWithTag("Enemy"))
    if (liveEnemy(*o)) consider(*o);
  for (const ql::Ref<ObjectiveTrigger>& t : triggers_)
    if (t && !t->reached()) consider(t->gameObject());
  if (best == target_.get()) return;
  target_ = ql::Ref<ql::GameObject>(best);
  path_.clear();
  if (!best) return;
  bestDistance_ = bestDistance;
  bestAt_ = now;
  stuckReported_ = false;
  aimUntil_ = -1;
  say(fmt::format("heading for {}, {:.1f} m away", where(*best), bestDistance));
}

void Autoplay::walk(float x, float z) {
  ql::TouchControls::setAxis("Horizontal", x, kAutoplayInputSource);
  ql::TouchControls::setAxis("Vertical", z, kAutoplayInputSource);
  walking_ = true;
}

void Autoplay::stand() {
  if (running_) {
    ql::TouchControls::setButtonHeld("Run", false, kAutoplayInputSource);
    running_ = false;
  }
  if (!walking_) return;
  ql::TouchControls::releaseAxis("Horizontal", kAutoplayInputSource);
  ql::TouchControls::releaseAxis("Vertical", kAutoplayInputSource);
  walking_ = false;
}

Autoplay& installAutoplay(ql::Engine& engine, const AutoplayOptions& options) {
  ql::GameObject& o = engine.createObject(kAutoplayObject);
  engine.dontDestroyOnLoad(o);
  Autoplay& bot = o.addComponent<Autoplay>();
  bot.options = options;
  say(fmt::format("on, seed {}", ql::random().seedValue()));
  return bot;
}

}  // namespace quillon
