// The built-in bot: reads the scene, clicks by name and feeds the named controls.
#include "content/bot/autoplay.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/game_keys.h"
#include "content/consent_scene.h"
#include "content/enemies.h"
#include "content/gameplay_scene.h"
#include "content/main_menu_scene.h"
#include "content/missions.h"
#include "gameplay/missions/objective_trigger.h"
#include "platform/ads.h"
#include "platform/input.h"
#include "platform/log.h"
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

// Seconds of run time between two looks for a nearer target while walking.
constexpr double kRescanEvery = 0.5;

// Distance on the ground plane.
float groundDistance(const glm::vec3& a, const glm::vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// A coordinate to one decimal, without "-0.0".
float tenth(float v) { return std::round(v * 10.0f) / 10.0f + 0.0f; }

std::string where(const ql::GameObject& o) {
  const glm::vec3 p = o.transform().position();
  return fmt::format("{} at ({:.1f}, {:.1f})", o.name(), tenth(p.x), tenth(p.z));
}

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
    pending_.clear();
    names_.clear();
    target_ = {};
    player_ = {};
    if (lastScene_ == -2 && scene != kMainMenuScene && scene != kGameplayScene) say("waiting for the main menu");
    lastScene_ = scene;
  }
  if (closeAd(now)) {
    stand();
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
  static const std::pair<const char*, const char*> kDialogs[] = {
      {"ExitPanel", kExitNoButton},           {"Welcome", kWelcomeOkButton},
      {"Rate", kRateLaterButton},             {"PrivacySubPanel", kPrivacyCrossButton}};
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
  if (visible("Failedpanel")) return {"Failedpanel", "OnRestart", fmt::format("{} failed; pressed OnRestart", levelName(level_))};
  if (visible("Pausedpanel")) return {"Pausedpanel", "OnResume", "game paused; pressed OnResume"};
  if (visible("Missionpanel")) return {"Missionpanel", "StartGamePlay", ""};
  if (visible("InGameUI")) return {"play", "", ""};
  return {};
}

bool Autoplay::act(const Step& step, double now) {
  if (step.situation != pending_) {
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
  } else if (step.button == "OnNext") {
    ++completed_;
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

  // A trigger walked onto reports itself; an enemy may have died otherwise. Either way the bot
  // looks for the next target.
  if (ql::GameObject* t = target_.get()) {
    if (const ObjectiveTrigger* trigger = t->getComponent<ObjectiveTrigger>(); trigger && trigger->reached()) {
      say("reached " + where(*t));
      target_ = {};
    } else if (t->compareTag("Enemy") && !liveEnemy(*t)) {
      target_ = {};
    }
  }
  if (!target_ || now >= rescanAt_) chooseTarget(at, now, !target_);
  ql::GameObject* target = target_.get();
  if (!target) {
    stand();  // every objective is done: success is on its way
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

  if (target->compareTag("Enemy") && distance <= options.shootRange) {
    stand();
    if (aimUntil_ < 0) aimUntil_ = now + reaction();
    if (now < aimUntil_) return;
    // The shot: the fire button as a player presses it, and the hit weapons will deal once
    // they exist.
    ql::TouchControls::tapButton("Fire");
    const std::string what = where(*target);
    target->sendMessage("OnDeath");
    target_ = {};
    int left = 0;
    for (const ql::GameObject* o : e.findGameObjectsWithTag("Enemy")) left += liveEnemy(*o);
    say(fmt::format("shot {}; {} left", what, left));
    return;
  }
  // Walk straight at it (a trigger counts once the player is inside its radius).
  const glm::vec3 to = target->transform().position();
  const float dx = to.x - at.x, dz = to.z - at.z;
  const float length = std::max(std::hypot(dx, dz), 1e-4f);
  walk(dx / length, dz / length);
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
