// Input: per-frame key states from fed events and from a scripted input file, axes, the
// on-screen control set (buttons, keyboard stand-ins, joystick, look pad) and script errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "platform/input.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

// Drives the input layer the way devices would, with fed keys, pointer calls or a timed script,
// then runs frames and checks what game code reads back. The fixture fixes the screen at 1280x720,
// empties the scene and owns one input system and one UI system. Key events enter through the
// static Input calls, finger events through the UI system, and both meet in TouchControls, which
// is asked by control name. Tests feed an event before they run the frame that should see it, then
// read the state directly or from a probe component that logs every update.
class InputTest : public test::EngineTest {
 protected:
  InputTest() {
    Screen::setSize(1280, 720);
    emptyScene();
    input_ = std::make_unique<InputSystem>(engine());
    ui_ = std::make_unique<UiSystem>(engine());
  }
  // Tears down in reverse order of construction. Both systems were built on the engine of the base
  // fixture, whose destructor runs after this body, so the engine still exists here.
  ~InputTest() override {
    ui_.reset();
    input_.reset();
  }
  std::unique_ptr<InputSystem> input_;
  std::unique_ptr<UiSystem> ui_;
};

// Records, every frame, what the game code sees of one key and one on-screen button.
class Probe : public Behaviour {
 public:
  // Filled by position in update(), so moving a field here without moving its value there would
  // swap flags with no compile error.
  struct Seen {
    bool held, down, up, bHeld, bDown, bUp;
    float h;
  };
  // Index 0 is the first frame run after the probe was added, so tests can use the index as a
  // frame number.
  std::vector<Seen> frames;
  void update() override {
    // Sampled inside update(), so the log holds what a script sees during the frame, not what is
    // left after runFrames() returns.
    frames.push_back({Input::getKey(KeyCode::Space), Input::getKeyDown(KeyCode::Space), Input::getKeyUp(KeyCode::Space),
                      TouchControls::getButton("Jump"), TouchControls::getButtonDown("Jump"),
                      TouchControls::getButtonUp("Jump"), Input::getAxisRaw("Horizontal")});
  }
};

TEST_F(InputTest, FedKeysArePressedHeldAndReleasedOncePerFrame) {
  auto& probe = engine().createObject("Probe").addComponent<Probe>();
  Input::feedKey(KeyCode::Space, true);
  engine().runFrames(3);
  Input::feedKey(KeyCode::Space, false);
  engine().runFrames(2);
  ASSERT_EQ(probe.frames.size(), 5u);
  const bool want[5][3] = {
      {true, true, false}, {true, false, false}, {true, false, false}, {false, false, true}, {false, false, false}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(probe.frames[i].held, want[i][0]);
    EXPECT_EQ(probe.frames[i].down, want[i][1]);
    EXPECT_EQ(probe.frames[i].up, want[i][2]);
  }
}

TEST_F(InputTest, TapInsideOneFrameIsStillSeenPressedThenReleased) {
  auto& probe = engine().createObject("Probe").addComponent<Probe>();
  Input::feedKey(KeyCode::Space, true);
  // Both events arrive before any frame runs, so looking at the final state alone would lose the
  // tap. The expected result spreads it over two frames: down and held in frame 0, up in frame 1.
  Input::feedKey(KeyCode::Space, false);
  engine().runFrames(2);
  EXPECT_TRUE(probe.frames[0].down);
  EXPECT_TRUE(probe.frames[0].held);
  EXPECT_TRUE(probe.frames[1].up);
  EXPECT_FALSE(probe.frames[1].held);
}

TEST_F(InputTest, ScriptFileDrivesKeysButtonsAxesAndClicks) {
  const test::TempDir dir("input");
  const auto path = dir / "script.txt";
  {
    std::ofstream f(path);
    // A line is a time in seconds, an action and its arguments. '#' starts a comment and quotes
    // keep a name with a space together. The steps are not in time order: the axis line for 0.10
    // comes after the release at 0.15 and must still act at 0.10.
    f << "# a short run\n"
         "0.05 press Space        # tap\n"
         "0.10 hold button:Jump\n"
         "0.15 release button:Jump\n"
         "0.10 axis Horizontal -1\n"
         "0.20 axis Horizontal off\n"
         "0.20 click \"Play Button\"\n";
  }
  int clicks = 0;
  GameObject& canvas = ui::createCanvas(*engine().activeScene(), "Canvas");
  ui::createButton(canvas, "Play Button", "Play", {0.5f, 0.5f}, {0, 0}, {100, 40})
      .getComponent<Button>()
      ->onClick.addListener([&] { ++clicks; });
  input_->setScript(InputScript::load(path.string()));
  auto& probe = engine().createObject("Probe").addComponent<Probe>();
  // At 60 frames a second this gives about 18 frames, enough for the latest one read below, 0.2 *
  // 60 = 12.
  engine().runFor(0.3);

  // Frame i runs at run time i/60.
  auto frameAt = [&](double t) { return probe.frames.at(static_cast<std::size_t>(std::lround(t * 60))); };
  // 0.05 * 60 = 3, so the press shows in frame 3. The script has no release line for Space:
  // 'press' lets go by itself in frame 4.
  EXPECT_TRUE(frameAt(0.05).down);
  EXPECT_TRUE(frameAt(4.0 / 60).up);  // the frame after: released
  EXPECT_FALSE(frameAt(0.0).held);
  EXPECT_TRUE(frameAt(0.10).bDown);
  // 0.12 * 60 = 7.2 rounds to frame 7, one after the hold began in frame 6, so the button is held
  // but no longer newly down.
  EXPECT_TRUE(frameAt(0.12).bHeld);
  EXPECT_FALSE(frameAt(0.12).bDown);
  EXPECT_TRUE(frameAt(0.15).bUp);
  EXPECT_FLOAT_EQ(frameAt(0.10).h, -1.0f);
  // 'off' ends the scripted value, and with no key held the axis falls back to zero.
  EXPECT_FLOAT_EQ(frameAt(0.2).h, 0.0f);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(input_->pendingSteps(), 0u);
  EXPECT_EQ(input_->failedClicks(), 0);
}

TEST_F(InputTest, ScriptClickOnMissingObjectWarns) {
  // Time 0 makes the step due in the first frame. A click that finds no target is counted and
  // logged instead of thrown, so the run goes on.
  input_->setScript(InputScript::parse("0 click Nowhere\n", "t"));
  engine().runFrame();
  EXPECT_EQ(input_->failedClicks(), 1);
  EXPECT_TRUE(logs().containsSubstring("nothing to click on 'Nowhere'"));
}

// A wait holds the steps after it until its object is active; they move back by the time it
// waited. One that times out fails the script with its line and quits the run.
TEST_F(InputTest, WaitHoldsLaterStepsUntilItsObjectIsActive) {
  struct Case {
    double appearsAt;  // the object becomes active at this run time (< 0: never)
    double clickAt;    // expected run time of the click step after the wait (< 0: none)
    bool fails;
  };
  const Case cases[] = {
      {0.0, 0.30, false},   // there already: no shift
      {0.50, 0.60, false},  // appears 0.3 s after the wait began: the click moves from 0.3 to 0.6
      {-1, -1, true},       // never: the wait gives up after 1 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appearsAt);
    engine().loadSceneNow(0);  // a fresh scene per case
    GameObject& canvas = ui::createCanvas(*engine().activeScene(), "Canvas");
    GameObject& button = ui::createButton(canvas, "Playbtn", "Play", {0.5f, 0.5f}, {0, 0}, {100, 40});
    double clickedAt = -1;
    button.getComponent<Button>()->onClick.addListener([&] { clickedAt = engine().time().realtimeSinceStartup; });
    button.setActive(c.appearsAt == 0.0);
    const double start = engine().time().realtimeSinceStartup;
    // The script's clock is run time since the engine began; this case starts at `start`.
    input_->setScript(InputScript::parse(fmt::format("{} wait Playbtn 1\n{} click Playbtn\n", start + 0.2, start + 0.3),
                                         "menu.script"));
    while (engine().time().realtimeSinceStartup < start + 2 && !engine().quitRequested()) {
      if (c.appearsAt > 0 && engine().time().realtimeSinceStartup >= start + c.appearsAt - 1e-9) button.setActive(true);
      engine().runFrame();
    }
    if (c.clickAt >= 0) {
      EXPECT_NEAR(clickedAt - start, c.clickAt, 1.5 / 60);
    } else {
      EXPECT_EQ(clickedAt, -1);
    }
    EXPECT_EQ(input_->scriptError().empty(), !c.fails);
    if (c.fails) {
      EXPECT_EQ(input_->scriptError(), "menu.script:1: wait Playbtn: no active object of that name after 1 s");
      EXPECT_TRUE(engine().quitRequested());
      EXPECT_NEAR(engine().time().realtimeSinceStartup - start, 1.2, 2.0 / 60);
      EXPECT_EQ(input_->failedClicks(), 0) << "nothing after a failed wait runs";
    }
  }
}

TEST(InputScriptTest, BadLinesNameFileAndLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"x press Space", "t:1: expected a time"},
      {"\n1 jump Space", "t:2: unknown action 'jump'"},
      {"1 press Spacebar", "t:1: unknown key 'Spacebar'"},
      {"1 axis Horizontal fast", "t:1: expected an axis value"},
      {"1 press", "t:1: 'press' takes 1 argument(s)"},
      {"1 tap 10", "t:1: 'tap' takes 2 argument(s)"},
      {"nan press Space", "t:1: expected a time"},
      {"inf press Space", "t:1: expected a time"},
      {"-0.5 press Space", "t:1: expected a time"},
      {"1 axis Horizontal nan", "t:1: expected an axis value"},
      {"1 axis Horizontal 1e300", "t:1: expected an axis value"},
      {"1 tap inf 10", "t:1: expected pixel coordinates"},
      {"1 wait Playbtn", "t:1: 'wait' takes 2 argument(s)"},
      {"1 wait Playbtn nan", "t:1: expected the longest wait"},
      {"1 wait Playbtn -1", "t:1: expected the longest wait"},
  };
  for (const auto& c : cases) {
    try {
      InputScript::parse(c.text, "t");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const InputScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(InputScript::load("/nonexistent/quillon/script.txt"), InputScriptError);
}

TEST(KeyNameTest, NamesRoundTripAndAliasesParse) {
  // Starts at 1, which leaves out the enumerator with value 0, and stops before Count, which is a
  // bound and not a key. A key added between them is covered without a change here.
  for (int i = 1; i < static_cast<int>(KeyCode::Count); ++i) {
    const auto k = static_cast<KeyCode>(i);
    EXPECT_EQ(keyFromName(keyName(k)), k) << keyName(k);
  }
  EXPECT_EQ(keyFromName("space"), KeyCode::Space);
  EXPECT_EQ(keyFromName("Enter"), KeyCode::Return);
  EXPECT_EQ(keyFromName("3"), KeyCode::Alpha3);
  EXPECT_EQ(keyFromName("Hyper"), std::nullopt);
  EXPECT_THROW(Input::getKey("Hyper"), std::invalid_argument);
  EXPECT_THROW(Input::getAxis("Throttle"), std::invalid_argument);
}

TEST_F(InputTest, KeyboardAxisEasesAndRawSnaps) {
  Input::feedKey(KeyCode::D, true);
  engine().runFrame();  // first frame: no elapsed time yet
  engine().runFrame();
  EXPECT_FLOAT_EQ(Input::getAxisRaw("Horizontal"), 1.0f);
  // The eased value moves 3 units a second, so one frame of 1/60 s gives 0.05, while the raw value
  // is already 1.
  EXPECT_NEAR(Input::getAxis("Horizontal"), 3.0f / 60, 1e-4f);
  engine().runFor(0.5);
  // Half a second at that rate would add 1.5, so the value has reached its cap of 1.
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 1.0f);
  Input::feedKey(KeyCode::D, false);
  Input::feedKey(KeyCode::A, true);
  engine().runFrame();
  EXPECT_FLOAT_EQ(Input::getAxisRaw("Horizontal"), -1.0f);
  // Easing down from 1 would give 0.95. A reversal restarts from zero instead, and one frame then
  // gives -0.05.
  EXPECT_NEAR(Input::getAxis("Horizontal"), -3.0f / 60, 1e-4f);  // snapped through zero
}

TEST_F(InputTest, OnScreenButtonsAndBoundKeysShareNames) {
  GameObject& canvas = ui::createCanvas(*engine().activeScene(), "HUD");
  ui::createTouchButton(canvas, "JumpButton", "Jump", "JUMP", {0, 0}, {100, 100}, 100);
  TouchControls::bindKey("Jump", KeyCode::Space);
  EXPECT_TRUE(TouchControls::buttonExists("Jump"));
  EXPECT_FALSE(TouchControls::buttonExists("Fly"));
  auto& probe = engine().createObject("Probe").addComponent<Probe>();

  ui_->pointerDown(3, {100, 620});  // finger on the button
  engine().runFrames(2);
  ui_->pointerUp(3, {100, 620});
  engine().runFrame();
  Input::feedKey(KeyCode::Space, true);  // the keyboard stand-in
  engine().runFrame();
  Input::feedKey(KeyCode::Space, false);
  engine().runFrame();
  ASSERT_EQ(probe.frames.size(), 5u);
  EXPECT_TRUE(probe.frames[0].bDown);
  EXPECT_TRUE(probe.frames[1].bHeld && !probe.frames[1].bDown);
  EXPECT_TRUE(probe.frames[2].bUp);
  EXPECT_TRUE(probe.frames[3].bDown);
  EXPECT_TRUE(probe.frames[4].bUp);
  // A name with no button and no key never reports anything.
  EXPECT_FALSE(TouchControls::getButton("Fly") || TouchControls::getButtonDown("Fly") ||
               TouchControls::getButtonUp("Fly"));
}

TEST_F(InputTest, KeyBindingsAddUpComeOffOneAtATimeAndNeedDesktopPlay) {
  // Two keys for one name that no on-screen button has: either drives it from the first frame.
  TouchControls::bindKey("Fire", KeyCode::Mouse0);
  TouchControls::bindKey("Fire", KeyCode::F);
  // The pair is counted, not merged, so F has to be unbound twice before it stops driving the
  // button.
  TouchControls::bindKey("Fire", KeyCode::F);  // a second owner of the same pair
  EXPECT_TRUE(TouchControls::buttonExists("Fire"));
  Input::feedKey(KeyCode::F, true);
  engine().runFrame();
  EXPECT_TRUE(TouchControls::getButtonDown("Fire"));
  Input::feedKey(KeyCode::F, false);
  // F goes up and the mouse button goes down within one frame. The button is held while any of its
  // keys is, so there is no gap and no up event.
  Input::feedMouseButton(0, true);
  engine().runFrame();
  EXPECT_TRUE(TouchControls::getButton("Fire"));
  EXPECT_FALSE(TouchControls::getButtonUp("Fire"));
  Input::feedMouseButton(0, false);
  engine().runFrame();
  EXPECT_TRUE(TouchControls::getButtonUp("Fire"));

  // One owner lets go of F: the other's F binding still drives the button.
  TouchControls::unbindKey("Fire", KeyCode::F);
  TouchControls::unbindKey("Fire", KeyCode::Mouse0);
  Input::feedKey(KeyCode::F, true);
  engine().runFrame();
  EXPECT_TRUE(TouchControls::getButtonDown("Fire"));
  Input::feedKey(KeyCode::F, false);
  engine().runFrame();
  // Mouse0 was bound once and unbound once, so pressing it no longer does anything to "Fire".
  Input::feedMouseButton(0, true);
  engine().runFrame();
  EXPECT_FALSE(TouchControls::getButton("Fire"));
  Input::feedMouseButton(0, false);

  // Without desktop play the keys neither drive nor make the name exist.
  TouchControls::setDesktopFallback(false);
  EXPECT_FALSE(TouchControls::buttonExists("Fire"));
  Input::feedKey(KeyCode::F, true);
  engine().runFrame();
  EXPECT_FALSE(TouchControls::getButton("Fire") || TouchControls::getButtonDown("Fire"));
  // F has been down since before this switch. The button itself goes from up to down when keys
  // count again, so it reports a new press without a new key event.
  TouchControls::setDesktopFallback(true);
  engine().runFrame();
  EXPECT_TRUE(TouchControls::getButtonDown("Fire"));  // the held key counts again
  TouchControls::unbindKey("Fire", KeyCode::F);
  TouchControls::unbindKey("Fire", KeyCode::F);  // nothing left: no effect
  EXPECT_FALSE(TouchControls::buttonExists("Fire"));
  // The last binding was removed while F was held. The name is already gone, yet the next frame
  // still reports the release, so code waiting for it is not left hanging.
  engine().runFrame();
  EXPECT_TRUE(TouchControls::getButtonUp("Fire"));
}

TEST_F(InputTest, JoystickAndLookPadFeedTheNamedAxes) {
  GameObject& canvas = ui::createCanvas(*engine().activeScene(), "HUD");
  ui::createJoystick(canvas, "Stick", {0, 0}, {200, 200}, 90);
  ui::createLookPad(canvas, "Look", {0.5f, 0}, {1, 1});
  // The stick's centre is at reference (200, 200): pixel (200, 520).
  ui_->pointerDown(0, {200, 520});
  ui_->pointerMove(0, {245, 520});  // half the radius to the right
  ui_->pointerDown(1, {900, 300});
  ui_->pointerMove(1, {920, 290});  // 20 px right, 10 px up
  engine().runFrame();
  EXPECT_NEAR(TouchControls::getAxis("Horizontal"), 0.5f, 1e-4f);
  EXPECT_NEAR(TouchControls::getAxis("Vertical"), 0.0f, 1e-4f);
  EXPECT_NEAR(TouchControls::getAxis("Mouse X"), 2.0f, 1e-4f);
  EXPECT_NEAR(TouchControls::getAxis("Mouse Y"), 1.0f, 1e-4f);
  engine().runFrame();  // no motion this frame: the look axes rest
  EXPECT_FLOAT_EQ(TouchControls::getAxis("Mouse X"), 0.0f);
  ui_->pointerMove(0, {200, 300});  // far up: clamped to the rim
  engine().runFrame();
  EXPECT_NEAR(TouchControls::getAxis("Vertical"), 1.0f, 1e-4f);
  ui_->pointerUp(0, {200, 300});
  engine().runFrame();
  EXPECT_FLOAT_EQ(TouchControls::getAxis("Vertical"), 0.0f);
  // Idle stick: the keyboard stands in.
  Input::feedKey(KeyCode::W, true);
  engine().runFrame();
  EXPECT_FLOAT_EQ(TouchControls::getAxis("Vertical"), 1.0f);
  TouchControls::setDesktopFallback(false);
  EXPECT_FLOAT_EQ(TouchControls::getAxis("Vertical"), 0.0f);
}

}  // namespace
}  // namespace ql
