// The player's PC options: each read from quillon.toml and put to work (look speed and
// inversion, the look slow-down while aiming, volumes, rebound keys and axes), and a bad one
// refused with the file and line it stands on, also by the game itself (exit 2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "content/player_settings.h"
#include "platform/audio.h"
#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "support/frontend_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace quillon {
namespace {

// Each test goes through the same steps: TOML text is put into the shared ql::settings() store,
// read back as a PlayerSettings value and, where its effect matters, handed to applyPlayerSettings
// before input is fed and a frame run. Store, gamepad options and touch controls are reached
// through global or static calls, so what one step sets is still there for the next step of the
// same test.
class PlayerSettingsTest : public ql::test::FrontendTest {
 protected:
  // The text is loaded under the name "quillon.toml", which is the file name the refusal messages
  // are expected to begin with. A SettingsError passes straight through to the caller, and nothing
  // is applied here.
  PlayerSettings load(const std::string& toml) {
    ql::settings().loadText(toml, "quillon.toml");
    return readPlayerSettings();
  }
  // The loudest sample of a clip mixed alone.
  float peakOf(const std::string& clipName) {
    // Every call mixes the same tone and only the clip name differs, so a change in the returned
    // peak comes from the volumes in force or from how the name is classed.
    ql::AudioSystem& audio = frontend_->audio();
    const std::uint64_t voice = audio.startVoice(ql::AudioClip::tone(clipName, 440, 0.5, 0.5f), 1.0f, 1.0f, false);
    std::vector<float> out(4000);
    audio.mix(out.data(), static_cast<int>(out.size()));
    // The voice is stopped before returning, otherwise it could sound in the next measurement too.
    audio.stopVoice(voice);
    // Starting from 0 means pure silence returns exactly 0, which the focus mute check relies on.
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::abs(s));
    return peak;
  }
};

TEST_F(PlayerSettingsTest, EverySettingIsReadWithItsDefaultWhenAbsent) {
  const PlayerSettings d = load("");
  EXPECT_FLOAT_EQ(d.mouseSensitivity, 1.0f);
  EXPECT_FLOAT_EQ(d.gamepadDeadZone, 0.2f);
  EXPECT_FLOAT_EQ(d.aimLookGamepad, 0.5f);
  EXPECT_FLOAT_EQ(d.aimLookMouse, 0.75f);
  EXPECT_FALSE(d.aimToggle);
  EXPECT_FALSE(d.fullscreen);
  EXPECT_TRUE(d.vsync);
  EXPECT_FLOAT_EQ(d.enemyDamageScale, 1.0f);
  EXPECT_TRUE(d.mouseCapture);
  EXPECT_FLOAT_EQ(d.keyboardResponse, 0.1f);
  // These one-line loads return values of their own, so d keeps the defaults read above.
  EXPECT_FLOAT_EQ(load("input.keyboard_response = 0.3\n").keyboardResponse, 0.3f);
  EXPECT_EQ(d.touchControls, "auto");
  EXPECT_FLOAT_EQ(load("gameplay.enemy_damage_scale = 0.25\n").enemyDamageScale, 0.25f);
  EXPECT_FALSE(load("input.mouse_capture = false\n").mouseCapture);
  EXPECT_EQ(load("input.touch_controls = \"never\"\n").touchControls, "never");
  // Whole numbers are accepted where a fraction is possible (gamepad_curve, music), keys may be
  // one string or a list, and J may serve both Jump and Horizontal without being refused.
  const PlayerSettings s = load(R"(
[input]
mouse_sensitivity = 2.5
gamepad_sensitivity = 0.5
invert_y = true
gamepad_dead_zone = 0.3
gamepad_curve = 1
aim_look_mouse = 0.6
aim_look_gamepad = 0.4
aim_toggle = true
[audio]
master = 0.5
music = 0
effects = 0.25
[window]
fullscreen = true
vsync = false
[input.keys]
Jump = "J"
Fire = ["K", "Mouse0"]
Horizontal = ["J", "L"]
)");
  EXPECT_FLOAT_EQ(s.mouseSensitivity, 2.5f);
  EXPECT_FLOAT_EQ(s.gamepadSensitivity, 0.5f);
  EXPECT_TRUE(s.invertY);
  EXPECT_FLOAT_EQ(s.gamepadDeadZone, 0.3f);
  EXPECT_FLOAT_EQ(s.gamepadCurve, 1.0f);
  EXPECT_FLOAT_EQ(s.aimLookMouse, 0.6f);
  EXPECT_FLOAT_EQ(s.aimLookGamepad, 0.4f);
  EXPECT_TRUE(s.aimToggle);
  EXPECT_FLOAT_EQ(s.masterVolume, 0.5f);
  EXPECT_FLOAT_EQ(s.musicVolume, 0.0f);
  EXPECT_FLOAT_EQ(s.effectsVolume, 0.25f);
  EXPECT_TRUE(s.fullscreen);
  EXPECT_FALSE(s.vsync);
  // Only the controls named in the text are listed: Jump, Fire and Horizontal. Fire is then looked
  // up by name, so their order is not part of the check.
  ASSERT_EQ(s.keys.size(), 3u);
  const auto fire = std::find_if(s.keys.begin(), s.keys.end(), [](const auto& b) { return b.control == "Fire"; });
  ASSERT_NE(fire, s.keys.end());
  EXPECT_EQ(fire->keys, (std::vector<std::string>{"K", "Mouse0"}));
  EXPECT_FLOAT_EQ(ql::Gamepads::options().deadZone, 0.2f);  // reading applies nothing
  EXPECT_FALSE(aimToggleSetting());
  applyPlayerSettings(s);
  EXPECT_TRUE(aimToggleSetting());
  EXPECT_FLOAT_EQ(ql::Gamepads::options().deadZone, 0.3f);
  EXPECT_FLOAT_EQ(ql::Gamepads::options().lookSensitivity, 0.5f);
}

TEST_F(PlayerSettingsTest, LookSpeedInversionAndTheAimSlowDownShapeTheMouseAxes) {
  applyPlayerSettings(load("input.mouse_sensitivity = 2\ninput.invert_y = true\n"));
  ql::TouchControls::setMouseLook(true);
  // Makes mouse button 1, pressed further down, count as aiming.
  ql::TouchControls::bindKey("Aim", ql::KeyCode::Mouse1);
  ql::Input::feedMouseMotion({0, 0}, {10, 5});  // 10 px right, 5 px down
  engine().runFrame();
  EXPECT_NEAR(ql::TouchControls::getAxis("Mouse X"), 2.0f, 1e-5f);  // 10 * 0.1 * 2
  EXPECT_NEAR(ql::TouchControls::getAxis("Mouse Y"), 1.0f, 1e-5f);  // down reads up, inverted
  ql::Input::feedMouseButton(1, true);                              // aiming
  ql::Input::feedMouseMotion({0, 0}, {10, 0});
  engine().runFrame();
  // The same 10 px gave 2.0 before; aiming multiplies it by the default aim_look_mouse of 0.75,
  // which this text leaves unset, giving 1.5.
  EXPECT_NEAR(ql::TouchControls::getAxis("Mouse X"), 2.0f * 0.75f, 1e-5f);
}

TEST_F(PlayerSettingsTest, ReboundKeysDriveTheirButtonAndAxisInsteadOfTheDefaults) {
  applyPlayerSettings(load("[input.keys]\nJump = \"J\"\nHorizontal = [\"K\", \"L\"]\n"));
  // Bound after the settings are applied, and the player's J must still win over it.
  ql::TouchControls::bindKey("Jump", ql::KeyCode::Space);  // what the scene binds
  ql::Input::feedKey(ql::KeyCode::Space, true);
  ql::Input::feedKey(ql::KeyCode::D, true);
  engine().runFrame();
  EXPECT_FALSE(ql::TouchControls::getButton("Jump"));
  EXPECT_FLOAT_EQ(ql::TouchControls::getAxis("Horizontal"), 0.0f);
  ql::Input::feedKey(ql::KeyCode::J, true);
  ql::Input::feedKey(ql::KeyCode::K, true);
  engine().runFrame();
  EXPECT_TRUE(ql::TouchControls::getButtonDown("Jump"));
  // The first key of the pair is the negative end, so K gives -1. D is still held: if it counted
  // as well, it would pull the axis the other way.
  EXPECT_FLOAT_EQ(ql::TouchControls::getAxis("Horizontal"), -1.0f);
  // A name nothing binds keys to stays silent, rebound or not.
  applyPlayerSettings(load("[input.keys]\nReload = \"J\"\n"));
  engine().runFrame();
  EXPECT_FALSE(ql::TouchControls::buttonExists("Reload"));
  EXPECT_FALSE(ql::TouchControls::getButton("Reload"));
}

TEST_F(PlayerSettingsTest, VolumesScaleMusicAndEffectsApart) {
  const float full = peakOf("beep_full");
  // With a reference near zero, the 0.02 tolerance below would let almost any result pass.
  ASSERT_GT(full, 0.3f);
  applyPlayerSettings(load("[audio]\nmaster = 0.5\nmusic = 0.5\neffects = 0.2\n"));
  // Master multiplies the group's own volume: 0.5 * 0.5 = 0.25 for music, 0.5 * 0.2 = 0.1 for
  // effects. With a full peak of 0.5 that is 0.125 against 0.05, far enough apart to show a clip
  // put in the wrong group.
  EXPECT_NEAR(peakOf("music_menu_test"), full * 0.25f, 0.02f);
  EXPECT_NEAR(peakOf("beep_quiet"), full * 0.1f, 0.02f);
  ql::AudioSystem::setFocusMuted(true);
  EXPECT_FLOAT_EQ(peakOf("beep_focus"), 0.0f);
}

TEST_F(PlayerSettingsTest, ABadValueOrKeyIsRefusedWithItsLine) {
  struct Case {
    const char* toml;
    // Matched as a part of the error text, so a case may give just the file, line and setting
    // name.
    const char* message;
  };
  const Case cases[] = {
      {"\n[input]\nmouse_sensitivity = \"fast\"\n", "quillon.toml:3: input.mouse_sensitivity needs a number above 0"},
      {"input.mouse_sensitivity = 0\n", "quillon.toml:1: input.mouse_sensitivity needs a number above 0 to 10"},
      {"input.gamepad_sensitivity = 11\n", "quillon.toml:1: input.gamepad_sensitivity"},
      {"input.invert_y = \"maybe\"\n", "quillon.toml:1: input.invert_y needs true or false, not 'maybe'"},
      {"audio.master = 1.5\n", "quillon.toml:1: audio.master needs a number from 0 to 1, not '1.5'"},
      {"audio.music = -0.1\n", "quillon.toml:1: audio.music"},
      {"audio.effects = nan\n", "quillon.toml:1: audio.effects"},
      {"window.fullscreen = 2\n", "quillon.toml:1: window.fullscreen needs true or false"},
      {"input.mouse_capture = \"yes\"\n", "quillon.toml:1: input.mouse_capture needs true or false"},
      {"input.touch_controls = \"sometimes\"\n",
       "quillon.toml:1: input.touch_controls needs auto, always or never, not 'sometimes'"},
      {"input.keyboard_response = 2\n", "quillon.toml:1: input.keyboard_response needs a number from 0 to 1"},
      {"gameplay.enemy_damage_scale = -1\n",
       "quillon.toml:1: gameplay.enemy_damage_scale needs a number from 0 to 100"},
      {"[input.keys]\n\nJump = \"Spacebar\"\n", "quillon.toml:3: Jump: 'Spacebar' is not a key name"},
      {"[input.keys]\nJunp = \"J\"\n", "quillon.toml:2: 'Junp' is not a control that keys can be bound to"},
      {"[input.keys]\nVertical = \"W\"\n", "quillon.toml:2: Vertical needs two keys"},
  };
  for (const Case& c : cases) {
    // Empties the store so that a bad value from the previous case cannot be the one reported.
    ql::settings().clear();
    try {
      load(c.toml);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.toml;
    } catch (const ql::SettingsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A command-line value names the flag instead of a line.
  ql::settings().clear();
  // Stands outside the try block because the override itself must be taken; the refusal is
  // expected only when the settings are read.
  ql::settings().applyOverride("audio.master=loud");
  try {
    readPlayerSettings();
    ADD_FAILURE() << "accepted audio.master=loud";
  } catch (const ql::SettingsError& e) {
    EXPECT_NE(std::string(e.what()).find("--set audio.master: audio.master needs a number"), std::string::npos)
        << e.what();
  }
}

TEST(PlayerSettingsProgram, TheGameRefusesABadSettingAtStartWithExitCode2) {
  ql::test::TempDir dir("player-settings");
  std::ofstream(dir / "quillon.toml") << "[audio]\nmaster = 0.5\n[input.keys]\nJump = \"Nope\"\n";
  const ql::test::ProgramRun r = ql::test::runProgram(
      ql::test::programPath("quillon"),
      {"--headless", "--frames", "1", "--data-dir", dir.string(), "--set", ql::test::kConsentPreset}, {}, dir.string());
  EXPECT_EQ(r.exit, 2) << r.err;
  // The game reports the file's full path, where the tests above see the bare name they loaded the
  // text under.
  EXPECT_NE(r.err.find((dir / "quillon.toml").string() + ":4: Jump: 'Nope' is not a key name"), std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace quillon
