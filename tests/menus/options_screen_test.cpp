// The options screen over the main menu, headless: each control changes its setting, applies
// it and stores it in the settings file; key rebinding with swaps, refusals and Escape; the
// defaults; a failed write shown on the screen; and the screen's data checked as it loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/level/level_loader.h"
#include "content/options_screen.h"
#include "content/player_settings.h"
#include "menus/fps_display.h"
#include "menus/menu_fixture.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace ql::test {
namespace {

namespace fs = std::filesystem;

// Reads in binary, so the comparisons see the exact bytes, line ends included. A file that cannot
// be opened reads as an empty string, not as an error.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The settings store, the settings file path and the applied options are shared by the whole
// process, so the constructor and destructor both reset them. A test that writes the file itself
// has to load and apply it before it opens the screen, because the constructor ran earlier.
class OptionsScreenTest : public MenuTest {
 protected:
  OptionsScreenTest() : dir_("options") {
    // Clearing comes before readPlayerSettings, which reads this store: values left by an earlier
    // test would otherwise be applied here as if they were defaults.
    settings().clear();
    file_ = dir_ / "quillon.toml";
    quillon::setSettingsFile(file_.string());
    quillon::applyPlayerSettings(quillon::readPlayerSettings());
  }
  // Runs before the base fixture is torn down, so the defaults are applied while the engine is
  // still there.
  ~OptionsScreenTest() override {
    settings().clear();
    quillon::setSettingsFile("");
    quillon::applyPlayerSettings(quillon::PlayerSettings());
  }
  // The ASSERTs here leave this function alone: after a fatal failure the calling test carries on
  // with its next line.
  void openOptions() {
    openMenu();
    ASSERT_TRUE(ui::click("Options"));
    engine().runFrame();
    ASSERT_TRUE(visible("OptionsPanel"));
  }
  // The settings file as the next start reads it.
  Settings stored() {
    // A separate Settings object, so a check through it proves that the value reached the disk.
    // Reading settings() would also pass for a change held just in memory.
    Settings s;
    s.loadFile(file_.string());
    return s;
  }
  // The screen names its objects by row: the value text is the row's name plus "Value", the
  // buttons the same name plus "Less" or "More". The row must exist, as the result is dereferenced
  // at once.
  std::string value(const std::string& row) { return ui::findText(row + "Value")->text; }
  std::string status() { return ui::findText("OptionsStatus")->text; }
  void tapKey(KeyCode k) {
    Input::feedKey(k, true);
    engine().runFrame();
    Input::feedKey(k, false);
    // The release needs a frame of its own. Without it, a second tap of the same key would release
    // and press again between two frames, and the engine would have no frame in which the key is
    // up.
    engine().runFrame();
  }

  TempDir dir_;
  // Just a path: the constructor does not create the file, which appears once a test or a
  // successful store writes it.
  fs::path file_;
};

TEST_F(OptionsScreenTest, OpensFromTheMenuAndBackOrEscapeCloseItWithoutTheExitDialog) {
  openMenu();
  EXPECT_FALSE(visible("OptionsPanel"));
  EXPECT_TRUE(visible("Options"));
  ASSERT_TRUE(ui::click("Options"));
  engine().runFrame();
  EXPECT_TRUE(visible("OptionsPanel"));
  EXPECT_TRUE(visible("GeneralPage"));
  EXPECT_FALSE(visible("KeysPage"));
  ASSERT_TRUE(ui::click("OptionsBack"));
  engine().runFrame();
  EXPECT_FALSE(visible("OptionsPanel"));

  // Escape closes the screen; the menu's own Escape (its exit dialog) waits until it is shut.
  ASSERT_TRUE(ui::click("Options"));
  engine().runFrame();
  // tapKey runs two frames, so the exit dialog is also checked to stay hidden in the frame after
  // the press, when the options screen is already shut.
  tapKey(KeyCode::Escape);
  EXPECT_FALSE(visible("OptionsPanel"));
  EXPECT_FALSE(visible("ExitPanel"));
  EXPECT_TRUE(visible("MainMenuPanel"));
  // ... and once it is shut, Escape is the menu's again.
  tapKey(KeyCode::Escape);
  EXPECT_TRUE(visible("ExitPanel"));
}

// Each case clicks the object named row + button once, then compares the shown text, the stored
// text and the live effect. The cases share one screen and one file with no reset between them, so
// a row may appear once: its expected values are one step from the default.
TEST_F(OptionsScreenTest, EachControlChangesStoresAndAppliesItsSetting) {
  struct Case {
    const char* row;
    const char* button;
    const char* key;
    std::string storedText;  // as the next start reads it
    std::string shown;
    // Asks the part that uses the setting where it can be reached (Input, the frame-rate display),
    // otherwise the applied settings or the store.
    std::function<bool()> applied;
  };
  // Numbers move by 0.1 from 1.0, so Less gives 0.9 and More gives 1.1; the float checks allow
  // 1e-4 because such steps are not exact in binary. On/off rows go round, which is why More turns
  // antialiasing off.
  const std::vector<Case> cases = {
      {"MasterVolume", "Less", "audio.master", "0.9", "90%",
       [] { return std::abs(quillon::appliedPlayerSettings().masterVolume - 0.9f) < 1e-4f; }},
      {"MusicVolume", "Less", "audio.music", "0.9", "90%",
       [] { return std::abs(quillon::appliedPlayerSettings().musicVolume - 0.9f) < 1e-4f; }},
      {"EffectsVolume", "Less", "audio.effects", "0.9", "90%",
       [] { return std::abs(quillon::appliedPlayerSettings().effectsVolume - 0.9f) < 1e-4f; }},
      {"RenderQuality", "More", "render.quality", "medium", "Medium",
       [] { return settings().getString("render.quality") == "medium"; }},
      {"Antialiasing", "More", "render.antialiasing", "false", "Off",
       [] { return !settings().getBool("render.antialiasing", true); }},
      {"Fullscreen", "More", "window.fullscreen", "true", "On",
       [] { return quillon::appliedPlayerSettings().fullscreen; }},
      {"Vsync", "Less", "window.vsync", "false", "Off", [] { return !quillon::appliedPlayerSettings().vsync; }},
      {"MouseSensitivity", "More", "input.mouse_sensitivity", "1.1", "1.1x",
       [] { return std::abs(Input::mouseSensitivity() - 1.1f) < 1e-4f; }},
      {"GamepadSensitivity", "Less", "input.gamepad_sensitivity", "0.9", "0.9x",
       [] { return std::abs(quillon::appliedPlayerSettings().gamepadSensitivity - 0.9f) < 1e-4f; }},
      {"InvertY", "More", "input.invert_y", "true", "On", [] { return Input::invertY(); }},
      {"AimToggle", "More", "input.aim_toggle", "true", "Toggle", [] { return quillon::aimToggleSetting(); }},
      {"MouseCapture", "Less", "input.mouse_capture", "false", "Off",
       [] { return !quillon::appliedPlayerSettings().mouseCapture; }},
      {"TouchControls", "More", "input.touch_controls", "always", "Always",
       [] { return quillon::appliedPlayerSettings().touchControls == "always"; }},
      {"FrameRate", "More", "window.show_fps", "true", "On",
       [] { return FPSDisplay::placed(Engine::current()) != nullptr; }},
  };
  openOptions();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(ui::click(std::string(c.row) + c.button));
    engine().runFrame();
    EXPECT_EQ(value(c.row), c.shown);
    EXPECT_EQ(stored().getString(c.key), c.storedText);
    EXPECT_TRUE(c.applied());
    // The status line would hold the message of a failed write, so it must stay empty.
    EXPECT_EQ(status(), "");
  }
  // Every key went into the one file, in the player's tables, and the next start reads them.
  settings().clear();
  // The store was emptied first, so what is read next can come from the file alone and not from
  // the clicks above.
  settings().loadFile(file_.string());
  const quillon::PlayerSettings next = quillon::readPlayerSettings();
  EXPECT_FLOAT_EQ(next.masterVolume, 0.9f);
  EXPECT_TRUE(next.invertY);
  EXPECT_TRUE(next.aimToggle);
  EXPECT_EQ(next.touchControls, "always");
}

TEST_F(OptionsScreenTest, ValuesStopAtTheirEndsAndChoicesGoRound) {
  openOptions();
  // The volume already starts at 100%, so all three clicks push against the upper end. The buttons
  // must still accept clicks there.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ui::click("MasterVolumeMore"));
  EXPECT_EQ(value("MasterVolume"), "100%");
  // Ten steps of 0.1 lead from 100% to 0%; the other four press against the lower end.
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(ui::click("MasterVolumeLess"));
  EXPECT_EQ(value("MasterVolume"), "0%");
  // The exact text matters: repeated float steps must not leave a tiny remainder or a negative
  // zero in the file.
  EXPECT_EQ(stored().getString("audio.master"), "0");
  // Nine steps lead from 1.0 to 0.1, so 60 clicks go far past the end.
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(ui::click("MouseSensitivityLess"));
  EXPECT_EQ(value("MouseSensitivity"), "0.1x");  // above 0: the look never stops
  EXPECT_EQ(value("RenderQuality"), "Low");
  ASSERT_TRUE(ui::click("RenderQualityLess"));
  EXPECT_EQ(value("RenderQuality"), "High");
  ASSERT_TRUE(ui::click("RenderQualityMore"));
  EXPECT_EQ(value("RenderQuality"), "Low");
}

TEST_F(OptionsScreenTest, TheScreenShowsWhatTheFileHoldsAndKeepsItsOtherLines) {
  {
    std::ofstream out(file_);
    out << "# my settings\n[audio]\nmusic = 0.3 # quiet\n\n[ads]\nprofile = \"nofill\"\n";
  }
  // The file was written after the constructor had applied the defaults, so it is loaded and
  // applied by hand, as a start would do.
  settings().loadFile(file_.string());
  quillon::applyPlayerSettings(quillon::readPlayerSettings());
  openOptions();
  EXPECT_EQ(value("MusicVolume"), "30%");
  ASSERT_TRUE(ui::click("MusicVolumeMore"));
  ASSERT_TRUE(ui::click("MasterVolumeLess"));
  // Music goes from 0.3 to 0.4 in place and keeps its trailing comment. Master had no line, so it
  // is added at the end of the [audio] table, ahead of the blank line: placed after [ads], it
  // would belong to that table.
  EXPECT_EQ(readAll(file_),
            "# my settings\n[audio]\nmusic = 0.4 # quiet\nmaster = 0.9\n\n[ads]\nprofile = \"nofill\"\n");
}

TEST_F(OptionsScreenTest, ClickingAnActionAndPressingAKeyRebindsIt) {
  openOptions();
  ASSERT_TRUE(ui::click("KeysTab"));
  engine().runFrame();
  EXPECT_TRUE(visible("KeysPage"));
  EXPECT_FALSE(visible("GeneralPage"));
  // Reads the key shown on a row's button, from its child object named "Text".
  const auto keyOf = [&](const char* row) {
    return object(row).transform().find("Text")->gameObject().getComponent<Text>()->text;
  };
  EXPECT_EQ(keyOf("JumpKey"), "Space");
  EXPECT_EQ(keyOf("MoveForwardKey"), "W");

  ASSERT_TRUE(ui::click("JumpKey"));
  engine().runFrame();
  EXPECT_TRUE(visible("KeyPrompt"));
  EXPECT_NE(ui::findText("KeyPromptText")->text.find("Jump"), std::string::npos);
  tapKey(KeyCode::J);
  EXPECT_FALSE(visible("KeyPrompt"));
  EXPECT_EQ(keyOf("JumpKey"), "J");
  EXPECT_EQ(stored().getString("input.keys.Jump"), "J");
  EXPECT_EQ(status(), "Jump: J");

  // A key bound elsewhere is swapped: Crouch takes J, Jump gets Crouch's C.
  ASSERT_TRUE(ui::click("CrouchKey"));
  engine().runFrame();
  tapKey(KeyCode::J);
  EXPECT_EQ(keyOf("CrouchKey"), "J");
  EXPECT_EQ(keyOf("JumpKey"), "C");
  EXPECT_EQ(status(), "J was on Jump: Jump is now on C");
  EXPECT_EQ(stored().getString("input.keys.Jump"), "C");
  EXPECT_EQ(stored().getString("input.keys.Crouch"), "J");
  EXPECT_EQ(stored().getString("input.keys.Jump"), "C");

  // A move key: the axis keeps its other half.
  ASSERT_TRUE(ui::click("MoveLeftKey"));
  engine().runFrame();
  tapKey(KeyCode::Q);
  // Both halves of an axis share one stored value, left first. Moving left from A to Q must
  // therefore write the untouched right half again: "A,D" becomes "Q,D".
  EXPECT_EQ(stored().getString("input.keys.Horizontal"), "Q,D");
  // Switch shoulder held Q, so it receives the A that the left half gave up. The status shows the
  // row's label, while the file uses the control's name, SwitchAimSide.
  EXPECT_EQ(status(), "Q was on Switch shoulder: Switch shoulder is now on A");
  EXPECT_EQ(keyOf("SwitchAimSideKey"), "A");
  EXPECT_EQ(stored().getString("input.keys.SwitchAimSide"), "A");
  // Taking the other half's key swaps the two halves.
  ASSERT_TRUE(ui::click("MoveLeftKey"));
  engine().runFrame();
  tapKey(KeyCode::D);
  // Left held Q and right held D; each takes the other's key, so neither half is left without one.
  EXPECT_EQ(stored().getString("input.keys.Horizontal"), "D,Q");

  // The game's own keys are refused (the prompt waits on), Escape cancels with nothing changed.
  ASSERT_TRUE(ui::click("ReloadKey"));
  engine().runFrame();
  tapKey(KeyCode::F11);
  EXPECT_TRUE(visible("KeyPrompt"));
  EXPECT_EQ(status(), "F11 is kept for fullscreen");
  EXPECT_NE(ui::findText("KeyPromptText")->text.find("F11 is kept for fullscreen"), std::string::npos);
  tapKey(KeyCode::Escape);
  EXPECT_FALSE(visible("KeyPrompt"));
  EXPECT_TRUE(visible("OptionsPanel"));  // Escape closed the prompt, not the screen
  EXPECT_EQ(keyOf("ReloadKey"), "R");
  // Neither the refused key nor the cancelled prompt may write a line, not even one that repeats
  // the default R.
  EXPECT_FALSE(stored().has("input.keys.Reload"));

  // The bindings read back as the player's options at the next start.
  settings().clear();
  settings().loadFile(file_.string());
  const quillon::PlayerSettings next = quillon::readPlayerSettings();
  // The four are Jump, Crouch, Horizontal and SwitchAimSide. Horizontal was rebound twice but is
  // one entry, and Reload was never stored.
  ASSERT_EQ(next.keys.size(), 4u) << readAll(file_);
}

TEST_F(OptionsScreenTest, AMouseButtonCanBeBound) {
  openOptions();
  ASSERT_TRUE(ui::click("KeysTab"));
  ASSERT_TRUE(ui::click("AimKey"));
  engine().runFrame();
  EXPECT_TRUE(visible("KeyPrompt"));
  // Mouse buttons are key codes as well, so the prompt receives this one by the same route as a
  // keyboard key.
  tapKey(KeyCode::Mouse2);
  EXPECT_FALSE(visible("KeyPrompt"));
  EXPECT_EQ(stored().getString("input.keys.Aim"), "Mouse2");
}

TEST_F(OptionsScreenTest, DefaultsTakeTheKeysOutOfTheFile) {
  {
    std::ofstream out(file_);
    // Mixes options that the screen owns with a setting it does not show, to tell which lines the
    // defaults may remove.
    out << "# mine\nreachability = \"offline\"\n[audio]\nmaster = 0.2\n[input]\ninvert_y = true\n"
           "[input.keys]\nJump = \"J\"\n";
  }
  settings().loadFile(file_.string());
  quillon::applyPlayerSettings(quillon::readPlayerSettings());
  openOptions();
  EXPECT_EQ(value("MasterVolume"), "20%");
  ASSERT_TRUE(ui::click("OptionsDefaults"));
  engine().runFrame();
  EXPECT_EQ(value("MasterVolume"), "100%");
  EXPECT_EQ(value("InvertY"), "Off");
  EXPECT_FALSE(Input::invertY());
  // The options' lines are removed, not rewritten with default values. The comment, the unrelated
  // setting and the emptied table headers stay.
  EXPECT_EQ(readAll(file_), "# mine\nreachability = \"offline\"\n[audio]\n[input]\n[input.keys]\n");
  EXPECT_EQ(status(), "Every option is back to its default");
}

TEST_F(OptionsScreenTest, AFailedWriteIsShownAndTheChangeStillAppliesForTheRun) {
  {
    std::ofstream out(file_);
    // This equals the default, so the file need not be loaded before the screen opens.
    out << "[audio]\nmaster = 1.0\n";
  }
  openOptions();
  ReadOnlyFolder readOnly(dir_.path());
  // The checks below mean something only if the write really fails, so the test is skipped where
  // that cannot be arranged.
  if (!readOnly.available()) GTEST_SKIP() << "cannot make a read-only folder here";
  ASSERT_TRUE(ui::click("MasterVolumeLess"));
  EXPECT_NE(status().find("Not saved: " + file_.string()), std::string::npos) << status();
  EXPECT_FLOAT_EQ(quillon::appliedPlayerSettings().masterVolume, 0.9f);
  // The run now uses 0.9 while the file still says 1.0, so the old content has survived the failed
  // write whole.
  EXPECT_EQ(readAll(file_), "[audio]\nmaster = 1.0\n");
}

TEST_F(OptionsScreenTest, OnlyKnownKeysAreStored) {
  // One good key and one misspelt key in the same call: the whole call is refused, so the good key
  // does not create the file either.
  const std::string error =
      quillon::storeSettings({{"audio.master", std::string("0.5")}, {"audio.mastr", std::string("0.5")}});
  EXPECT_NE(error.find("unknown setting 'audio.mastr' (did you mean 'audio.master'?)"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(OptionsScreenTest, TheScreensDataIsChecked) {
  struct Case {
    const char* component;
    const char* problem;
  };
  // Each entry should fail for one reason, and problem is a part of the expected message. The Rect
  // in the test text is given no size, which is what the "at least 320 x 24" case relies on;
  // "audio.volume" has the same Rect yet must be reported for its name.
  const std::vector<Case> cases = {
      {R"({ type = "Option", setting = "audio.volume", label = "x" })", "no option \"audio.volume\""},
      {R"({ type = "KeyBinding", control = "Dance", label = "x" })", "no control \"Dance\""},
      {R"({ type = "KeyBinding", control = "Vertical", label = "x" })", "half"},
      {R"({ type = "Option", setting = "audio.master", label = "x" })", "at least 320 x 24"},
      {R"({ type = "Image", color = "pink" })", "no colour \"pink\""},
      {R"({ type = "Image", color = [0, 300, 0] })", "0 to 255"},
      {R"({ type = "Text", align = "justify" })", "no alignment"},
      {R"({ type = "Click", target = "Nobody", operation = "Back" })", "a Click needs a Button"},
  };
  // The test objects are loaded into the active scene, so one has to be open.
  openMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    const std::string text =
        std::string("[[object]]\nname = \"Row\"\ncomponents = [{ type = \"Rect\" }, ") + c.component + "]\n";
    try {
      quillon::LevelContext level{*engine().activeScene(), {}, {}};
      quillon::loadLevel(*engine().activeScene(), parseData(text, "options.toml"), level);
      // Reached when the load did not throw. An exception of another type is not caught here and
      // fails the test through the framework.
      ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    }
  }
  // The counterpart to the cases above: the game's own screen data must pass.
  EXPECT_NO_THROW(quillon::checkOptionsScreenData());
}

}  // namespace
}  // namespace ql::test

namespace ql::test {
namespace {

// Climbs the parent chain, starting at the object itself, so an object counts as inside itself.
// Objects are compared by address, and running out of parents gives false.
bool inside(const GameObject& o, const GameObject& ancestor) {
  for (const Transform* t = &o.transform(); t; t = t->parent())
    if (&t->gameObject() == &ancestor) return true;
  return false;
}

TEST_F(OptionsScreenTest, TheArrowKeysAndReturnReachAndPressTheControls) {
  openOptions();
  UiSystem& ui = *UiSystem::current();
  GameObject& panel = object("OptionsPanel");
  bool pressed = false;
  // The limit of 20 presses ends the loop if the focus goes round without ever reaching the row.
  for (int i = 0; i < 20 && !pressed; ++i) {
    tapKey(KeyCode::DownArrow);
    Selectable* f = ui.focused();
    ASSERT_NE(f, nullptr);
    // Checked after every press, so the focus may not slip to the menu behind the screen on the
    // way.
    ASSERT_TRUE(inside(f->gameObject(), panel)) << f->gameObject().name() << " is not on the screen";
    // Matches the start of the name, so either FullscreenLess or FullscreenMore will do: with two
    // choices that go round, both turn Off into On.
    if (f->gameObject().name().rfind("Fullscreen", 0) == 0) {
      tapKey(KeyCode::Return);
      pressed = true;
    }
  }
  ASSERT_TRUE(pressed) << "the focus never reached the last row";
  EXPECT_EQ(value("Fullscreen"), "On");
  // The fallback is false, so a missing line in the file fails the check too.
  EXPECT_TRUE(stored().getBool("window.fullscreen", false));
}

}  // namespace
}  // namespace ql::test
