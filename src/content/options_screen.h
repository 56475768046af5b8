// The options screen: the player's settings (volumes, look, aiming, mouse capture, touch
// controls, picture quality, fullscreen) and key bindings, changed in the game, applied at once
// and written back to the user's settings file. Laid out as data (data/menus/options.toml) with
// the level format's UI loaders; opened from the main menu and from the pause panel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/settings.h"

namespace ql {
class Text;
}

namespace quillon {

class ComponentLoaders;

// One setting the screen offers.
struct OptionInfo {
  enum class Kind { Number, Flag, Choice };
  std::string key;
  Kind kind = Kind::Flag;
  float low = 0, high = 1, step = 0.1f;  // Number
  bool percent = false;                  // Number: shown as 0-100 %, else as "1.0x"
  std::vector<std::string> choices;      // Choice: the values, in order
  std::vector<std::string> shown;        // what each choice (or false, true) reads as
  std::string fallback;                  // the value with nothing set
};
const std::vector<OptionInfo>& offeredOptions();
const OptionInfo* findOption(std::string_view key);

// The settings file the screen writes to (the app sets the user's quillon.toml; empty: the
// changes apply for the run only).
void setSettingsFile(std::string path);
const std::string& settingsFile();

// Writes changes to the settings file and then into the run's settings. A key the game does not
// know is refused before anything is written. Returns the error text ("" when stored, or when
// there is no settings file).
std::string storeSettings(const std::vector<ql::SettingsChange>& changes);

// The value an option has now, as settings text ("0.7", "true", "high").
std::string optionValue(const std::string& key);
// How a value reads on the screen ("70%", "1.5x", "On", "High").
std::string optionText(const OptionInfo& info, const std::string& value);
// The value after value one step up (+1) or down (-1): numbers clamp at their ends, flags flip,
// choices go round.
std::string stepOption(const OptionInfo& info, const std::string& value, int direction);

// The keys of a control now ([input.keys] or the shipped bindings), as the screen shows them;
// an axis half (0 negative, 1 positive) or a button (half -1).
std::string boundKey(const std::string& control, int half);

// How a key's script name reads on the screen ("Mouse0" -> "Left button", "Alpha1" -> "1",
// "LeftShift" -> "Left Shift").
std::string keyLabel(const std::string& name);

// Changes one option: applies it at once (volumes, look, aim mode, capture and touch controls
// of a running mission, picture quality, fullscreen) and stores it. Returns the error text of
// the store ("" when stored).
std::string setOption(const std::string& key, const std::string& value);

// Binds a key to a control (half as in boundKey). A key on another control is swapped: that
// control takes this one's old key. Escape and the game's own keys (F3, F6, F8, F11) are
// refused. Returns what happened, for the screen ("Jump: J", "J was on Crouch: Crouch is now on
// Space", "F11 is kept for fullscreen", or the store's error).
struct BindResult {
  bool bound = false;
  std::string message;
};
BindResult bindControlKey(const std::string& control, int half, ql::KeyCode key);

// Every option and binding back to its default: the keys leave the settings file.
std::string resetOptions();

// The screen's controller (on an object of its own, active while the screen is closed too).
// Operations: "Open", "Back", "Defaults", "ShowPage" ("General" or "Keys").
class OptionsScreen : public ql::Behaviour {
 public:
  static ql::Instance<OptionsScreen> instance;

  ql::Ref<ql::GameObject> panel;          // the screen (OptionsPanel)
  ql::Ref<ql::GameObject> generalPage, keysPage, generalTab, keysTab;
  ql::Ref<ql::GameObject> keyPrompt;      // shown while a key is awaited
  ql::Ref<ql::Text> keyPromptText, status;
  ql::Ref<ql::GameObject> returnTo;       // shown again on Back (the pause panel), if any
  // Controllers held (disabled) while the screen is open, given back a frame after it closes:
  // the main menu's Escape would open its exit dialog under the screen.
  std::vector<ql::Ref<ql::Behaviour>> holds;

  bool isOpen() const;
  // Waiting for the key of a control (KeyBinding's click).
  void listen(const std::string& control, int half, const std::string& label);
  bool listening() const { return !listenControl_.empty(); }
  void showStatus(const std::string& text);
  // Every row reads its value again.
  void refreshRows();

  void awake() override;
  void update() override;

 private:
  void open();
  void back();
  void showPage(const std::string& page);
  std::string listenControl_;
  int listenHalf_ = -1;
  bool giveBack_ = false;
  std::int64_t listenFrame_ = -1;
};

// A row of the screen for one option: its name, its value and < > buttons.
class OptionControl : public ql::Behaviour {
 public:
  std::string key;
  ql::Ref<ql::Text> value;
  void awake() override;
  void onEnable() override { refresh(); }
  void refresh();
  void change(int direction);
};

// A row for a control's key: its name and a button with the key; a click waits for a new key.
class KeyBindingControl : public ql::Behaviour {
 public:
  std::string control;
  int half = -1;
  std::string label;
  ql::Ref<ql::Text> value;
  void awake() override;
  void onEnable() override { refresh(); }
  void refresh();
};

// Registers the Option and KeyBinding loaders.
void addOptionsComponentLoaders(ComponentLoaders& loaders);

// Builds the options screen from data/menus/options.toml under canvas, hidden, with its
// controller; openButton's click opens it. returnTo (the pause panel) hides while it shows and
// comes back on Back; holds are held while it is open. A broken file throws ql::DataError.
OptionsScreen& addOptionsScreen(ql::Scene& scene, ql::GameObject& canvas, ql::GameObject& openButton,
                                ql::GameObject* returnTo, std::vector<ql::Behaviour*> holds = {});

// Builds the screen once into a throwaway engine, so a broken file stops the start.
void checkOptionsScreenData();

}  // namespace quillon
