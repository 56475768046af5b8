// The options screen: its settings, the key rebinding, applying and storing changes, and the
// Option and KeyBinding rows of its data file.
#include "content/options_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

#include "content/level/level_loader.h"
#include "content/mission_input.h"
#include "content/player_settings.h"
#include "content/setting_keys.h"
#include "content/ui_kit.h"
#include "gameplay/input/controller.h"
#include "menus/fps_display.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace quillon {

// ---------------------------------------------------------------------------------------------
// The options

const std::vector<OptionInfo>& offeredOptions() {
  using K = OptionInfo::Kind;
  // Fields are positional: key, kind, low, high, step, percent display, choices, shown texts,
  // fallback. A Flag's shown texts run false first, since optionText indexes them with 0 or 1, and
  // a Choice needs shown texts in the same order and number as its choices. The fallback is the
  // plain text, without TOML quotes.
  static const std::vector<OptionInfo> infos = {
      {"audio.master", K::Number, 0, 1, 0.1f, true, {}, {}, "1.0"},
      {"audio.music", K::Number, 0, 1, 0.1f, true, {}, {}, "1.0"},
      {"audio.effects", K::Number, 0, 1, 0.1f, true, {}, {}, "1.0"},
      {"render.quality", K::Choice, 0, 0, 0, false, {"low", "medium", "high"}, {"Low", "Medium", "High"}, "low"},
      {"render.antialiasing", K::Flag, 0, 0, 0, false, {}, {"Off", "On"}, "true"},
      {"window.fullscreen", K::Flag, 0, 0, 0, false, {}, {"Off", "On"}, "false"},
      {"window.vsync", K::Flag, 0, 0, 0, false, {}, {"Off", "On"}, "true"},
      {"input.mouse_sensitivity", K::Number, 0.1f, 5, 0.1f, false, {}, {}, "1.0"},
      {"input.gamepad_sensitivity", K::Number, 0.1f, 5, 0.1f, false, {}, {}, "1.0"},
      {"input.invert_y", K::Flag, 0, 0, 0, false, {}, {"Off", "On"}, "false"},
      {"input.aim_toggle", K::Flag, 0, 0, 0, false, {}, {"Hold", "Toggle"}, "false"},
      {"input.mouse_capture", K::Flag, 0, 0, 0, false, {}, {"Off", "On"}, "true"},
      {"input.touch_controls", K::Choice, 0, 0, 0, false, {"auto", "always", "never"}, {"Auto", "Always", "Never"},
       "auto"},
      {"window.show_fps", K::Flag, 0, 0, 0, false, {}, {"Off", "On"}, "false"},
  };
  return infos;
}

// The pointer leads into the static table, so it stays valid; an unknown key gives nullptr, which
// the callers test.
const OptionInfo* findOption(std::string_view key) {
  for (const OptionInfo& s : offeredOptions())
    if (s.key == key) return &s;
  return nullptr;
}

namespace {

// Where storeSettings writes. While it is empty nothing goes to disk and changes last for the run
// alone.
std::string gSettingsFile;
const ql::StaticReset kFileReset([] { gSettingsFile.clear(); });

// Strips spaces and tabs at both ends. A blank text comes out empty: the first erase clears it,
// and npos + 1 wraps to 0 in the second.
std::string trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t"));
  s.erase(s.find_last_not_of(" \t") + 1);
  return s;
}

std::optional<double> parseNumber(const std::string& text) {
  try {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    // stod stops at the first character it can't use, so "1.0x" would pass as 1 without the length
    // test; "inf" and "nan" parse too and are turned away here. Trailing blanks also fail, so
    // callers trim first.
    if (used != text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    // stod throws on text without a number and on one out of range; both count as no number.
    return std::nullopt;
  }
}

// The settings text a TOML value reads back as ("[\"J\", \"K\"]" -> "J,K").
std::string flatText(const std::string& tomlValue) {
  // Going through the settings parser under a throwaway key gives the run the same text that a
  // later load of the settings file would.
  ql::Settings s;
  s.loadText("v = " + tomlValue + "\n", "value");
  return s.getString("v");
}

std::string tomlValue(const OptionInfo& info, const std::string& value) {
  // Choices are TOML strings and need quotes (low becomes "low"); numbers and flags are already
  // valid TOML as they stand.
  return info.kind == OptionInfo::Kind::Choice ? ql::tomlString(value) : value;
}

// Splits at commas, trims the parts and drops empty ones: "J, ,K" gives J and K, and an empty text
// gives an empty list.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    const std::string part = trim(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (!part.empty()) out.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// An axis has exactly two slots, negative then positive; any other control is a button with a list
// of keys of any length.
bool isAxis(const std::string& control) { return control == "Horizontal" || control == "Vertical"; }

// The shipped bindings (data/bindings.toml): each button's keys.
const std::map<std::string, std::vector<std::string>>& shippedButtonKeys() {
  // Built once, on the first call. If the file can't be read, the error is logged and the map
  // stays empty for the rest of the process.
  static const std::map<std::string, std::vector<std::string>> keys = [] {
    std::map<std::string, std::vector<std::string>> out;
    ql::Settings s;
    try {
      s.loadFile(dataFile("bindings.toml"));
    } catch (const ql::SettingsError& e) {
      ql::log::error(std::string("options: ") + e.what());
    }
    for (const std::string& k : s.keysWithPrefix("")) {
      const std::string suffix = ".button";
      // Keeps the entries ending in ".button" that have a name before the suffix; the rest of the
      // file is looked at only through them.
      if (k.size() <= suffix.size() || k.compare(k.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
      const std::string base = k.substr(0, k.size() - suffix.size());
      // The pair NAME.button and NAME.key adds one key to that button, so several names with the
      // same button build up its list. A name without a key adds nothing.
      if (const auto key = s.get(base + ".key")) out[s.getString(k)].push_back(*key);
    }
    return out;
  }();
  return keys;
}

// A control's keys now: a button's list, an axis's negative and positive key.
std::vector<std::string> currentKeys(const std::string& control) {
  // The player's own binding wins if it is usable: at least one key, and exactly two for an axis.
  // An axis stored as just "A" is passed over and the defaults below apply.
  if (const auto set = ql::settings().get("input.keys." + control)) {
    std::vector<std::string> keys = splitList(*set);
    if (!keys.empty() && (!isAxis(control) || keys.size() == 2)) return keys;
  }
  // The order is negative, positive, as the half index 0 or 1 expects. The arrow keys that
  // resetOptions also sets are not listed here.
  if (control == "Horizontal") return {"A", "D"};
  if (control == "Vertical") return {"S", "W"};
  const auto& shipped = shippedButtonKeys();
  const auto it = shipped.find(control);
  return it == shipped.end() ? std::vector<std::string>{} : it->second;
}

// Writes a TOML array of strings, such as ["A", "D"]; an empty list becomes [].
std::string keysToml(const std::vector<std::string>& keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", " : "") + ql::tomlString(keys[i]);
  return out + "]";
}

// The screen's names of the controls (its KeyBinding rows), by control and half.
std::map<std::pair<std::string, int>, std::string>& rowLabels() {
  // loadKeyBinding fills this map and slotName reads it. Buttons are filed under half -1, axes
  // under 0 and 1; loading the same row again overwrites its label.
  static std::map<std::pair<std::string, int>, std::string> labels;
  return labels;
}

std::string slotName(const std::string& control, int half) {
  // The half is ignored for a button, so callers may pass whatever half they hold. Without a row
  // for the control, the built-in names below are used.
  const auto it = rowLabels().find({control, isAxis(control) ? half : -1});
  if (it != rowLabels().end()) return it->second;
  if (control == "Horizontal") return half == 0 ? "Move left" : "Move right";
  if (control == "Vertical") return half == 0 ? "Move back" : "Move forward";
  return control;
}

// Compares key codes and not spellings. A name that keyFromName doesn't know matches nothing, not
// even itself.
bool sameKey(const std::string& a, const std::string& b) {
  const auto ka = ql::keyFromName(a);
  const auto kb = ql::keyFromName(b);
  return ka && kb && *ka == *kb;
}

}  // namespace

std::string keyLabel(const std::string& name) {
  if (name == "Mouse0") return "Left button";
  if (name == "Mouse1") return "Right button";
  if (name == "Mouse2") return "Middle button";
  // "Alpha1" has six characters and shows as "1".
  if (name.size() == 6 && name.rfind("Alpha", 0) == 0) return name.substr(5);
  // "LeftShift" -> "Left Shift", "UpArrow" -> "Up Arrow"
  std::string out;
  // A space goes in only where a lower-case letter meets an upper-case one, so "F11" stays whole.
  // The casts are needed because isupper and islower are undefined for negative char values.
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i > 0 && std::isupper(static_cast<unsigned char>(name[i])) &&
        std::islower(static_cast<unsigned char>(name[i - 1])))
      out += ' ';
    out += name[i];
  }
  return out;
}

namespace {

// What a running mission holds of the options: the aim mode of the player's controller, the
// pointer capture and the on-screen controls.
void applyToMission() {
  // Reads the applied settings, so applyPlayerSettings has to run first, as applyPlayerOptions
  // sees to. Without a running mission or engine the matching part is skipped.
  const PlayerSettings& p = appliedPlayerSettings();
  if (MissionInput* m = MissionInput::instance.get()) {
    m->mouseCapture = p.mouseCapture;
    // Any text other than "always" and "never" means automatic.
    m->setTouchControlsMode(p.touchControls == "always"  ? TouchControlsMode::Always
                            : p.touchControls == "never" ? TouchControlsMode::Never
                                                         : TouchControlsMode::Auto);
  }
  if (ql::Engine::exists())
    for (Controller* c : ql::Engine::current().findObjectsOfType<Controller>())
      c->aimMode = p.aimToggle ? Controller::AimMode::Toggle : Controller::AimMode::Hold;
}

// Reads the options again from the run's settings and hands them on.
std::string applyPlayerOptions() {
  // A settings error skips applyToMission and comes back as text; an empty result means the
  // options were applied.
  try {
    applyPlayerSettings(readPlayerSettings());
  } catch (const ql::SettingsError& e) {
    return e.what();
  }
  applyToMission();
  return {};
}

void applyWindow() {
  ql::Window* w = ql::Window::current();
  if (!w || !w->isOpen()) return;
  const PlayerSettings& p = appliedPlayerSettings();
  // The mode is switched only when it differs, so a change of vsync doesn't set fullscreen again.
  // Both values come from the applied settings, which must be up to date before this call.
  if (w->fullscreen() != p.fullscreen) w->setFullscreen(p.fullscreen);
  w->setVsync(p.vsync);
}

// The frame-rate display as window.show_fps says (F3 still shows or hides it for the run).
void applyFrameRateDisplay() {
  // Reads the run's settings directly, unlike applyWindow, so it needs storeSettings but not
  // applyPlayerSettings to have run.
  if (!ql::Engine::exists()) return;
  ql::Engine& e = ql::Engine::current();
  if (ql::settings().getBool("window.show_fps", false))
    FPSDisplay::place(e);
  else
    FPSDisplay::remove(e);
}

}  // namespace

void setSettingsFile(std::string path) { gSettingsFile = std::move(path); }
const std::string& settingsFile() { return gSettingsFile; }

std::string storeSettings(const std::vector<ql::SettingsChange>& changes) {
  // Every key is checked before anything changes, so one unknown key rejects the whole list with
  // neither the file nor the run touched.
  for (const ql::SettingsChange& c : changes)
    if (!isKnownSettingKey(c.key)) {
      const std::string error = "not saved: " + unknownSettingText(c.key);
      ql::log::error("settings " + error);
      return error;
    }
  std::string error;
  // A write error is kept for the return value; the loop below still updates the run.
  if (!gSettingsFile.empty()) {
    const ql::SettingsWriteResult r = ql::writeSettingsFile(gSettingsFile, changes);
    if (!r) error = r.error;
  }
  // The run goes on with the changes either way; a failed write is only not kept for the next.
  for (const ql::SettingsChange& c : changes) {
    // A change without a value removes the key, which makes readers fall back to their defaults;
    // resetOptions relies on this.
    if (c.tomlValue)
      ql::settings().set(c.key, flatText(*c.tomlValue));
    else
      ql::settings().erase(c.key);
  }
  return error;
}

// For an offered option the result is text that fits its kind, with the fallback standing in for a
// missing or malformed setting. Other keys give the raw setting.
std::string optionValue(const std::string& key) {
  const OptionInfo* info = findOption(key);
  if (!info) return ql::settings().getString(key);
  const auto text = ql::settings().get(key);
  if (!text) return info->fallback;
  const std::string t = trim(*text);
  switch (info->kind) {
    case OptionInfo::Kind::Number:
      // The range is not applied here: a sensitivity of 7 in the file stays 7 although the row's
      // high is 5.
      return parseNumber(t) ? t : info->fallback;
    case OptionInfo::Kind::Flag:
      return t == "true" || t == "false" ? t : info->fallback;
    case OptionInfo::Kind::Choice:
      return std::find(info->choices.begin(), info->choices.end(), t) != info->choices.end() ? t : info->fallback;
  }
  return info->fallback;
}

std::string optionText(const OptionInfo& info, const std::string& value) {
  switch (info.kind) {
    case OptionInfo::Kind::Number: {
      const double v = parseNumber(value).value_or(0);
      // Rounding matters because 0.29 * 100 is slightly below 29 in floating point and a plain
      // cast would show 28%.
      return info.percent ? fmt::format("{}%", static_cast<int>(std::lround(v * 100))) : fmt::format("{:.1f}x", v);
    }
    case OptionInfo::Kind::Flag:
      return info.shown[value == "true" ? 1 : 0];
    case OptionInfo::Kind::Choice: {
      const auto it = std::find(info.choices.begin(), info.choices.end(), value);
      // A value outside the choices is shown as it is, since it has no index into the shown texts.
      return it == info.choices.end() ? value : info.shown[static_cast<std::size_t>(it - info.choices.begin())];
    }
  }
  return value;
}

std::string stepOption(const OptionInfo& info, const std::string& value, int direction) {
  switch (info.kind) {
    case OptionInfo::Kind::Number: {
      const double v = parseNumber(value).value_or(parseNumber(info.fallback).value_or(0));
      // Moves one step and snaps to a multiple of the step. With a step of 0.1, 0.27 goes up to
      // 0.4 (3.7 rounds to 4) and down to 0.2 (1.7 rounds to 2).
      double next = std::round((v + direction * info.step) / info.step) * info.step;
      // Stops at the limit without pulling back a value already beyond it: with a high of 5,
      // stepping up from 7 stays at 7, while stepping down gives 6.9. The low end mirrors this.
      if (direction > 0 && next > info.high) next = std::max<double>(v, info.high);
      if (direction < 0 && next < info.low) next = std::min<double>(v, info.low);
      // Rounding a tiny negative number gives -0.0, which compares equal to 0 and so passes the
      // clamps above.
      if (next == 0) next = 0;  // not "-0.0"
      return fmt::format("{:.1f}", next);
    }
    case OptionInfo::Kind::Flag:
      // A flag has two states, so both directions flip it; anything but "true" becomes "true".
      return value == "true" ? "false" : "true";
    case OptionInfo::Kind::Choice: {
      const auto n = static_cast<int>(info.choices.size());
      const auto it = std::find(info.choices.begin(), info.choices.end(), value);
      const int at = it == info.choices.end() ? 0 : static_cast<int>(it - info.choices.begin());
      // Wraps at both ends. With three choices, -1 from index 0 gives (-1 % 3 + 3) % 3 = 2; the
      // added n is needed because % keeps the sign in C++. An unknown value counts as index 0.
      return info.choices[static_cast<std::size_t>(((at + direction) % n + n) % n)];
    }
  }
  return value;
}

std::string boundKey(const std::string& control, int half) {
  const std::vector<std::string> keys = currentKeys(control);
  // An axis shows the key of one half, or nothing for a half outside its list. A button ignores
  // the half and joins its keys, as in "J / K".
  if (isAxis(control)) return half >= 0 && half < static_cast<int>(keys.size()) ? keyLabel(keys[half]) : "";
  std::string out;
  for (const std::string& k : keys) out += (out.empty() ? "" : " / ") + keyLabel(k);
  return out;
}

std::string setOption(const std::string& key, const std::string& value) {
  const OptionInfo* info = findOption(key);
  if (!info) return "not an option: " + key;
  // Stored first, because the steps below read the run's settings. A failed write doesn't stop
  // them: its error is returned at the end.
  const std::string error = storeSettings({{key, tomlValue(*info, value)}});
  if (key.rfind("render.", 0) != 0)  // the picture reads its settings every frame
    if (std::string problem = applyPlayerOptions(); !problem.empty()) return problem;
  // Tested before the "window." prefix, which this key also has; the frame-rate display is no
  // property of the window.
  if (key == "window.show_fps")
    applyFrameRateDisplay();
  else if (key.rfind("window.", 0) == 0)
    applyWindow();
  return error;
}

// Gives the key to one slot of a control. If another slot holds it, the two swap, so the other one
// isn't left without a key. Refusals return before anything is stored.
BindResult bindControlKey(const std::string& control, int half, ql::KeyCode key) {
  const std::string name(ql::keyName(key));
  switch (key) {
    case ql::KeyCode::Escape: return {false, "Escape cancels: it cannot be bound"};
    case ql::KeyCode::F3: return {false, "F3 is kept for the frame-rate display"};
    case ql::KeyCode::F6: return {false, "F6 is kept for the frame timings"};
    case ql::KeyCode::F8: return {false, "F8 is kept for the ad diagnostics"};
    case ql::KeyCode::F11: return {false, "F11 is kept for fullscreen"};
    default: break;
  }
  const auto& controls = rebindableControls();
  if (std::find(controls.begin(), controls.end(), control) == controls.end())
    return {false, "not a control: " + control};
  // A button arrives with half -1 and uses slot 0, its first key.
  const int slot = isAxis(control) ? std::clamp(half, 0, 1) : 0;
  std::map<std::string, std::vector<std::string>> keys;
  // The swap is worked out on copies of the lists, so a refusal further down leaves the bindings
  // as they were.
  for (const std::string& c : controls) keys[c] = currentKeys(c);
  std::vector<std::string>& mine = keys[control];
  // Guarantees two entries, so that indexing by slot below is valid.
  if (isAxis(control) && mine.size() != 2) mine = {"", ""};
  const std::string old = mine.empty() ? "" : mine[static_cast<std::size_t>(slot)];
  // Nothing to do if the slot already has this key. A button with several keys goes on, since
  // binding cuts its list down to the one chosen.
  if (sameKey(old, name) && (isAxis(control) || mine.size() == 1))
    return {true, fmt::format("{}: {}", slotName(control, half), keyLabel(name))};

  // The control that has the key now gives it up for this one's old key.
  std::string other;
  int otherHalf = -1;
  for (const std::string& c : controls) {
    std::vector<std::string>& list = keys[c];
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Skips slots with other keys and the slot being bound, which must not be swapped with
      // itself.
      if (!sameKey(list[i], name) || (c == control && static_cast<int>(i) == slot)) continue;
      if (c == control && !isAxis(c)) continue;  // a button's own second key just goes
      // With no old key to hand over, the swap would leave the other slot empty, so the key is
      // refused.
      if (old.empty())
        return {false, fmt::format("{} is on {}", keyLabel(name), slotName(c, isAxis(c) ? int(i) : -1))};
      other = c;
      otherHalf = isAxis(c) ? static_cast<int>(i) : -1;
      // With Horizontal on A and D, binding D to the negative half puts the old A into the
      // positive slot here; the assignment after the loop then makes it D and A.
      list[i] = old;
    }
    if (!other.empty()) break;
  }
  if (isAxis(control))
    mine[static_cast<std::size_t>(slot)] = name;
  else
    mine = {name};

  std::vector<ql::SettingsChange> changes = {{"input.keys." + control, keysToml(keys[control])}};
  // Both controls go into one call, so the swap is stored together. If the other slot was in the
  // same axis, the first change already holds both halves.
  if (!other.empty() && other != control) changes.push_back({"input.keys." + other, keysToml(keys[other])});
  const std::string error = storeSettings(changes);
  const std::string problem = applyPlayerOptions();
  BindResult r;
  // Counts as bound even when the file could not be written, because storeSettings has still
  // changed the run.
  r.bound = true;
  r.message = other.empty() ? fmt::format("{}: {}", slotName(control, half), keyLabel(name))
                            : fmt::format("{} was on {}: {} is now on {}", keyLabel(name), slotName(other, otherHalf),
                                          slotName(other, otherHalf), keyLabel(old));
  // A problem with applying replaces the message, while a write error is added to whichever
  // message stands.
  if (!problem.empty()) r.message = problem;
  if (!error.empty()) r.message += " (not saved: " + error + ")";
  return r;
}

// Clears the stored options and key bindings, then puts the defaults into effect. The erasing
// comes first because the apply steps read the run's settings.
std::string resetOptions() {
  std::vector<ql::SettingsChange> changes;
  for (const OptionInfo& s : offeredOptions()) changes.push_back({s.key, std::nullopt});
  for (const std::string& c : rebindableControls()) changes.push_back({"input.keys." + c, std::nullopt});
  const std::string error = storeSettings(changes);
  // The bindings the scenes made come back, and the move keys their defaults.
  for (const std::string& c : rebindableControls())
    if (!isAxis(c)) ql::TouchControls::rebindButton(c, {});
  using ql::KeyCode;
  // Letters and arrows both drive the axes by default, so both are given here.
  ql::Input::setAxisKeys("Horizontal", {KeyCode::A, KeyCode::LeftArrow}, {KeyCode::D, KeyCode::RightArrow});
  ql::Input::setAxisKeys("Vertical", {KeyCode::S, KeyCode::DownArrow}, {KeyCode::W, KeyCode::UpArrow});
  const std::string problem = applyPlayerOptions();
  applyWindow();
  applyFrameRateDisplay();
  // The storing error takes precedence over a problem with applying.
  return !error.empty() ? error : problem;
}

// ---------------------------------------------------------------------------------------------
// The screen

ql::Instance<OptionsScreen> OptionsScreen::instance;

void OptionsScreen::awake() {
  instance = this;
  // The names bound here are what buttons call: addOptionsScreen wires the opening button to
  // "Open".
  bindFn("Open", [this](const std::any&) { open(); });
  bindFn("Back", [this](const std::any&) { back(); });
  bindFn("Defaults", [this](const std::any&) {
    const std::string error = resetOptions();
    refreshRows();
    showStatus(error.empty() ? "Every option is back to its default" : "Not saved: " + error);
  });
  bindFn("ShowPage", [this](const std::any& arg) {
    // The pointer form of any_cast gives null for an argument of another type, so such a call is
    // ignored instead of throwing.
    if (const auto* page = std::any_cast<std::string>(&arg)) showPage(*page);
  });
}

bool OptionsScreen::isOpen() const {
  const ql::GameObject* p = panel.get();
  // The panel itself holds the open state. It also counts as closed when one of its parents is
  // inactive.
  return p && p->activeInHierarchy();
}

void OptionsScreen::open() {
  if (isOpen()) return;
  // The held behaviours are switched off while the screen is open; update() turns them on again
  // after back().
  for (ql::Ref<ql::Behaviour>& h : holds)
    if (ql::Behaviour* b = h.get()) b->setEnabled(false);
  // Cancels a hand-back still pending from back(). Otherwise reopening before the next update
  // would enable the held behaviours underneath the open screen.
  giveBack_ = false;
  if (ql::GameObject* r = returnTo.get()) r->setActive(false);
  showStatus("");
  showPage("General");
  if (ql::GameObject* p = panel.get()) p->setActive(true);
  refreshRows();
}

void OptionsScreen::back() {
  // Works in two stages: while a key is awaited, going back drops just the prompt and the screen
  // stays open; otherwise the screen closes.
  if (listening()) {
    listenControl_.clear();
    if (ql::GameObject* k = keyPrompt.get()) k->setActive(false);
    showStatus("No key changed");
    return;
  }
  if (!isOpen()) return;
  if (ql::GameObject* p = panel.get()) p->setActive(false);
  if (ql::GameObject* r = returnTo.get()) r->setActive(true);
  giveBack_ = true;  // next frame, so this frame's Escape reaches none of them
  if (ql::UiSystem* ui = ql::UiSystem::current()) ui->clearFocus();
}

void OptionsScreen::showPage(const std::string& page) {
  // Any name other than "Keys" shows the general page, so one of the two pages is always chosen.
  const bool keys = page == "Keys";
  if (ql::GameObject* g = generalPage.get()) g->setActive(!keys);
  if (ql::GameObject* k = keysPage.get()) k->setActive(keys);
  const auto tint = [](const ql::Ref<ql::GameObject>& tab, bool on) {
    if (ql::GameObject* t = tab.get())
      if (auto* image = t->getComponent<ql::UiImage>()) image->color = on ? ui_kit::kBlue : ui_kit::kGrey;
  };
  tint(generalTab, !keys);
  tint(keysTab, keys);
}

void OptionsScreen::listen(const std::string& control, int half, const std::string& label) {
  listenControl_ = control;
  listenHalf_ = half;
  // Remembered so that update() skips the frame of the click; the mouse buttons can be bound too,
  // and that click would otherwise be taken as the key.
  listenFrame_ = engine().time().frameCount;
  if (ql::Text* t = keyPromptText.get()) t->text = fmt::format("Press the new key for {}\n(Escape cancels)", label);
  if (ql::GameObject* k = keyPrompt.get()) k->setActive(true);
}

void OptionsScreen::showStatus(const std::string& text) {
  if (ql::Text* s = status.get()) s->text = text;
}

void OptionsScreen::refreshRows() {
  if (ql::GameObject* p = panel.get()) {
    // All rows are refreshed together because a swap in bindControlKey also changes a row the
    // player didn't click, and a reset changes them all.
    for (OptionControl* o : p->getComponentsInChildren<OptionControl>(true)) o->refresh();
    for (KeyBindingControl* k : p->getComponentsInChildren<KeyBindingControl>(true)) k->refresh();
  }
}

void OptionsScreen::update() {
  // Has to come before the isOpen() test, since the screen is already closed when the hand-back is
  // due.
  if (giveBack_) {
    giveBack_ = false;
    for (ql::Ref<ql::Behaviour>& h : holds)
      if (ql::Behaviour* b = h.get()) b->setEnabled(true);
  }
  if (!isOpen()) return;
  if (listening()) {
    if (engine().time().frameCount == listenFrame_) return;  // the click that asked is no key
    // Checked ahead of the scan so that Escape cancels; back() takes its listening branch and
    // leaves the screen open.
    if (ql::Input::getKeyDown(ql::KeyCode::Escape)) {
      back();
      return;
    }
    // Starts at 1 to pass over the code 0. If several keys go down in one frame, the lowest code
    // is tried and the others are ignored.
    for (int k = 1; k < static_cast<int>(ql::KeyCode::Count); ++k) {
      const auto code = static_cast<ql::KeyCode>(k);
      if (!ql::Input::getKeyDown(code)) continue;
      const BindResult r = bindControlKey(listenControl_, listenHalf_, code);
      showStatus(r.message);
      // listenControl_ stays set, so the next frame listens again for the same slot.
      if (!r.bound) {  // a refused key: the prompt says why and waits for another
        if (ql::Text* t = keyPromptText.get()) t->text = r.message + "\nPress another key (Escape cancels)";
        return;
      }
      listenControl_.clear();
      if (ql::GameObject* p = keyPrompt.get()) p->setActive(false);
      refreshRows();
      return;
    }
    // Ends the frame while listening, so arrows and Return can be bound without also moving the
    // focus or pressing a control.
    return;
  }
  if (ql::Input::getKeyDown(ql::KeyCode::Escape)) {
    back();
    return;
  }
  // The keyboard moves the focus as a pad does, Return presses the focused control.
  if (ql::UiSystem* ui = ql::UiSystem::current()) {
    using ql::KeyCode;
    // Right and down are positive. Right with Up gives (1, -1), and opposite keys pressed in the
    // same frame cancel out.
    const glm::vec2 step{(ql::Input::getKeyDown(KeyCode::RightArrow) ? 1.0f : 0.0f) -
                             (ql::Input::getKeyDown(KeyCode::LeftArrow) ? 1.0f : 0.0f),
                         (ql::Input::getKeyDown(KeyCode::DownArrow) ? 1.0f : 0.0f) -
                             (ql::Input::getKeyDown(KeyCode::UpArrow) ? 1.0f : 0.0f)};
    if (step != glm::vec2(0.0f)) ui->moveFocus(step);
    if (ql::Input::getKeyDown(KeyCode::Return)) ui->pressFocused();
  }
}

// ---------------------------------------------------------------------------------------------
// Rows

void OptionControl::awake() {
  // loadOption wires the row's two buttons to these names, so they must change together.
  bindFn("Less", [this](const std::any&) { change(-1); });
  bindFn("More", [this](const std::any&) { change(+1); });
}

void OptionControl::refresh() {
  const OptionInfo* info = findOption(key);
  if (ql::Text* t = value.get(); t && info) t->text = optionText(*info, optionValue(key));
}

void OptionControl::change(int direction) {
  const OptionInfo* info = findOption(key);
  if (!info) return;
  // Steps from the checked value, so a malformed setting starts from its fallback.
  const std::string next = stepOption(*info, optionValue(key), direction);
  const std::string error = setOption(key, next);
  // Shows what the settings now hold instead of assuming that the new value was taken.
  refresh();
  if (OptionsScreen* s = OptionsScreen::instance.get()) s->showStatus(error.empty() ? "" : "Not saved: " + error);
}

void KeyBindingControl::awake() {
  bindFn("Rebind", [this](const std::any&) {
    // The screen is looked up at the click, so the row may wake before the screen exists; with no
    // screen the click does nothing.
    if (OptionsScreen* s = OptionsScreen::instance.get()) s->listen(control, half, label);
  });
}

void KeyBindingControl::refresh() {
  if (ql::Text* t = value.get()) {
    const std::string key = boundKey(control, half);
    // A control without a key shows a dash instead of a blank button.
    t->text = key.empty() ? "-" : key;
  }
}

// ---------------------------------------------------------------------------------------------
// Loaders

namespace {

using ql::GameObject;

ql::Text& addText(GameObject& parent, const std::string& name, const std::string& text, int size, glm::vec2 anchor,
                  glm::vec2 position, glm::vec2 box, ql::TextAnchor align, ql::Color color) {
  return *ql::ui::createText(parent, name, text, size, anchor, position, box, align, color).getComponent<ql::Text>();
}

ql::RectTransform& rowRect(GameObject& o, const ql::DataTable& f) {
  ql::RectTransform* r = o.getComponent<ql::RectTransform>();
  // The size must be known when a row is laid out, so the Rect has to come earlier on the object.
  // The dereference below relies on fail() not returning.
  if (!r) f.fail("type", "a row needs a Rect before it on the object");
  return *r;
}

void loadOption(GameObject& o, const ql::DataTable& f, LevelContext&) {
  const std::string key = f.requiredText("setting");
  if (!findOption(key)) {
    // The message lists the valid keys so that a typing error in the data file can be put right
    // from it.
    std::vector<std::string> keys;
    for (const OptionInfo& s : offeredOptions()) keys.push_back(s.key);
    f.fail("setting", fmt::format("no option \"{}\" (one of {})", key, fmt::join(keys, ", ")));
  }
  const glm::vec2 size = rowRect(o, f).sizeDelta;
  if (size.x < 320 || size.y < 24) f.fail("type", "an Option row needs a Rect of at least 320 x 24");
  const float h = size.y;
  // The buttons are squares with a margin of 4 above and below. For a 600 x 48 row they are 40
  // wide and the label gets 600 - 40 - 80 - 140 = 340.
  const float button = h - 8;
  const float valueWidth = 140;
  OptionControl& row = o.addComponent<OptionControl>();
  row.key = key;
  ql::UiImage& back = o.addComponent<ql::UiImage>();
  back.color = ui_kit::kFrame;
  back.raycastTarget = false;
  // A tall, narrow row can use up the width: 320 x 100 would give -44, which is held at 0.
  const float labelWidth = std::max(0.0f, size.x - 40 - 2 * button - valueWidth);
  addText(o, o.name() + "Label", f.requiredText("label"), 22, {0, 0.5f}, {14 + labelWidth / 2, 0}, {labelWidth, h},
          ql::TextAnchor::MiddleLeft, ui_kit::kLabel);
  // Laid out from the right edge inward, with positions as centres. In the 600 x 48 row the >
  // button sits at 572, the value at 482 and the < button at 392; the label ends at 354, clear of
  // the < button's edge at 372.
  const float right = size.x - 8 - button / 2;  // the > button's centre from the row's left edge
  GameObject& more =
      ql::ui::createButton(o, o.name() + "More", ">", {0, 0.5f}, {right, 0}, {button, button}, ui_kit::kBlue);
  ql::Text& value = addText(o, o.name() + "Value", "", 22, {0, 0.5f}, {right - button / 2 - valueWidth / 2, 0},
                            {valueWidth, h}, ql::TextAnchor::MiddleCenter, ui_kit::kPaper);
  GameObject& less = ql::ui::createButton(o, o.name() + "Less", "<", {0, 0.5f},
                                          {right - button - valueWidth, 0}, {button, button}, ui_kit::kBlue);
  for (GameObject* b : {&less, &more})
    if (ql::Transform* t = b->transform().find("Text")) t->gameObject().getComponent<ql::Text>()->fontSize = 28;
  // refresh() writes the setting into this text, which was created empty above.
  row.value = ql::Ref<ql::Text>(&value);
  ui_kit::wire(less, o, "Less");
  ui_kit::wire(more, o, "More");
}

void loadKeyBinding(GameObject& o, const ql::DataTable& f, LevelContext&) {
  const std::string control = f.requiredText("control");
  const auto& controls = rebindableControls();
  if (std::find(controls.begin(), controls.end(), control) == controls.end())
    f.fail("control", fmt::format("no control \"{}\" (one of {})", control, fmt::join(controls, ", ")));
  // Stays -1 for a button, the same marker slotName uses to look up its label.
  int half = -1;
  if (isAxis(control)) {
    const std::string h = f.requiredText("half");
    if (h != "negative" && h != "positive") f.fail("half", fmt::format("\"{}\" is neither negative nor positive", h));
    half = h == "positive" ? 1 : 0;
  } else if (f.has("half")) {
    // A half on a button is an error in the data file and is reported instead of being ignored.
    f.fail("half", control + " is a button: it has no halves");
  }
  const glm::vec2 size = rowRect(o, f).sizeDelta;
  const std::string label = f.requiredText("label");
  // Kept outside the row so that the messages of bindControlKey can name any control in the
  // screen's own words.
  rowLabels()[{control, half}] = label;
  KeyBindingControl& row = o.addComponent<KeyBindingControl>();
  row.control = control;
  row.half = half;
  row.label = label;
  ql::UiImage& back = o.addComponent<ql::UiImage>();
  back.color = ui_kit::kFrame;
  back.raycastTarget = false;
  if (size.x < 260 || size.y < 24) f.fail("type", "a KeyBinding row needs a Rect of at least 260 x 24");
  const float keyWidth = 200;
  // In a row 500 wide the label gets 270 and runs from 14 to 284; the key button covers 292 to
  // 492.
  addText(o, o.name() + "Label", label, 22, {0, 0.5f}, {14 + (size.x - keyWidth - 30) / 2, 0},
          {size.x - keyWidth - 30, size.y}, ql::TextAnchor::MiddleLeft, ui_kit::kLabel);
  // Turns a row named "JumpBinding" into a button named "JumpKey". A name that doesn't end so, or
  // is just "Binding", is kept whole before "Key".
  const std::string base = o.name().size() > 7 && o.name().ends_with("Binding")
                               ? o.name().substr(0, o.name().size() - 7)
                               : o.name();
  GameObject& key = ql::ui::createButton(o, base + "Key", "", {1, 0.5f}, {-8 - keyWidth / 2, 0},
                                         {keyWidth, size.y - 8}, ui_kit::kBlue);
  ql::Transform* text = key.transform().find("Text");
  // Without a text child the reference is null, and refresh() then does nothing.
  row.value = ql::Ref<ql::Text>(text ? text->gameObject().getComponent<ql::Text>() : nullptr);
  if (ql::Text* t = row.value.get()) t->fontSize = 22;
  ui_kit::wire(key, o, "Rebind");
}

// Finds an object of the loaded file, or its component, by name. A missing one raises a DataError
// naming the file, so a renamed object shows up at load and not as a null reference later.
template <typename T>
ql::Ref<T> part(LevelContext& level, const char* name) {
  GameObject* o = level.find(name);
  if (!o) throw ql::DataError(fmt::format("{}: no object named \"{}\"", dataFile("menus/options.toml"), name));
  if constexpr (std::is_same_v<T, GameObject>) {
    return ql::Ref<GameObject>(o);
  } else {
    T* c = o->getComponent<T>();
    // The message can say "Text" outright because ql::Text is the one component type asked for
    // below.
    if (!c) throw ql::DataError(fmt::format("{}: \"{}\" has no {}", dataFile("menus/options.toml"), name, "Text"));
    return ql::Ref<T>(c);
  }
}

}  // namespace

void addOptionsComponentLoaders(ComponentLoaders& loaders) {
  // These are the type names that rows in the data file use.
  loaders.add("Option", loadOption);
  loaders.add("KeyBinding", loadKeyBinding);
}

OptionsScreen& addOptionsScreen(ql::Scene& scene, ql::GameObject& canvas, ql::GameObject& openButton,
                                ql::GameObject* returnTo, std::vector<ql::Behaviour*> holds) {
  GameObject& controller = scene.createObject("OptionsScreen");
  OptionsScreen& screen = controller.addComponent<OptionsScreen>();
  LevelContext level{scene, {}, {}};
  // Entered before the load so that the file can refer to these two objects, which it doesn't
  // create, by name.
  level.objects["Canvas"] = &canvas;
  level.objects["OptionsScreen"] = &controller;
  loadLevelFile(scene, "menus/options.toml", level);
  screen.panel = part<GameObject>(level, "OptionsPanel");
  screen.generalPage = part<GameObject>(level, "GeneralPage");
  screen.keysPage = part<GameObject>(level, "KeysPage");
  screen.generalTab = part<GameObject>(level, "GeneralTab");
  screen.keysTab = part<GameObject>(level, "KeysTab");
  screen.keyPrompt = part<GameObject>(level, "KeyPrompt");
  screen.keyPromptText = part<ql::Text>(level, "KeyPromptText");
  screen.status = part<ql::Text>(level, "OptionsStatus");
  // May be null, in which case open() and back() have nothing to hide or show again.
  screen.returnTo = ql::Ref<GameObject>(returnTo);
  for (ql::Behaviour* b : holds) screen.holds.emplace_back(b);
  // The screen starts closed: isOpen() reads this very state, and open() would return at once if
  // the panel were left active.
  screen.panel->setActive(false);
  ui_kit::wire(openButton, controller, "Open");
  return screen;
}

// Builds the screen in a throwaway engine to test its data file, and throws the first DataError
// found.
void checkOptionsScreenData() {
  const ql::log::ScopedSilence quiet;
  std::optional<ql::DataError> problem;
  {
    // Lives in its own block so that the trial engine is gone before the problem is thrown.
    ql::Engine trial;
    trial.registerScene({0, "OptionsCheck", [&](ql::Scene& scene) {
                           try {
                             GameObject& canvas = ql::ui::createCanvas(scene, "Canvas");
                             GameObject& button = ql::ui::createButton(canvas, "Options", "Options", {0.5f, 0.5f},
                                                                       {0, 0}, {100, 40});
                             addOptionsScreen(scene, canvas, button, nullptr);
                           } catch (const ql::DataError& e) {
                             // The error is copied out here instead of passing through the
                             // engine's scene loading, and is thrown again after the block.
                             problem = e;
                           }
                         }});
    trial.loadSceneNow(0);
  }
  if (problem) throw *problem;
}

}  // namespace quillon
