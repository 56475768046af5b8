// Controller: held, pressed and released from scripted on-screen input, from the keyboard
// stand-ins of desktop play and from the keyboard directly; the move and look axes per frame;
// the bindings' lifetime in the on-screen control set.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/input/controller.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

using namespace quillon;

namespace {

using ql::KeyCode;
using ql::TouchControls;

// Records, every frame, what the controller reports for one binding.
class BindingProbe : public ql::Behaviour {
 public:
  // One frame's three answers for a binding. A one-frame tap reads {true, true, false} on its
  // first frame and {false, false, true} on the next. The fields are filled by position, so their
  // order has to match the calls in update().
  struct Seen {
    bool held, down, up;
  };
  // Both pointers are borrowed and dereferenced without a check in update(), so probe() sets them
  // before a frame runs, and the controller and binding must outlive the frames that follow.
  Controller* controller = nullptr;
  const KeyInfo* binding = nullptr;
  std::vector<Seen> frames;
  void update() override {
    frames.push_back(
        {controller->GetInput(*binding), controller->GetInputDown(*binding), controller->GetInputUp(*binding)});
  }
};

class ControllerTest : public ql::test::EngineTest {
 protected:
  // The size has to stay 1280 x 720: the touch tests give positions in these pixels with y running
  // down, so a button 100 px above the bottom edge is touched at y = 720 - 100 = 620.
  ControllerTest() {
    ql::Screen::setSize(1280, 720);
    input_ = std::make_unique<ql::InputSystem>(engine());
    ui_ = std::make_unique<ql::UiSystem>(engine());
  }
  ~ControllerTest() override {
    ui_.reset();
    input_.reset();
  }

  // The mission scene's way: the builder sets the bindings before the component wakes.
  // onScreenJump adds an on-screen "Jump" button to a HUD canvas.
  Controller& buildPlayer(bool onScreenJump = false) {
    // The builder captures this and runs inside loadSceneNow below, which is how controller_ gets
    // its value before the function returns. The returned reference lasts as long as the Player
    // object does.
    engine().registerScene({0, "mission", [this, onScreenJump](ql::Scene& s) {
                              ql::GameObject& player = s.createObject("Player");
                              Controller& c = player.addComponent<Controller>();
                              c.MobileInput = false;  // the component forces it on when it wakes
                              c.JumpKey = {KeyCode::Space, "Jump"};
                              c.RunKey = {KeyCode::LeftShift, "Run"};
                              c.AimKey = {KeyCode::Mouse1, "Aim"};
                              c.ShootKey = {KeyCode::Mouse0, "Fire"};
                              c.CrouchKey = {KeyCode::C, ""};  // no on-screen name
                              c.ReloadKey = {KeyCode::R, "Reload"};
                              c.keyCodes = {{KeyCode::Alpha1, "Slot1"}, {KeyCode::Alpha2, "Slot2"}};
                              controller_ = &c;
                              if (onScreenJump) {
                                ql::GameObject& hud = ql::ui::createCanvas(s, "HUD");
                                ql::ui::createTouchButton(hud, "JumpButton", "Jump", "JUMP", {0, 0}, {100, 100}, 100);
                              }
                            }});
    // The component has woken by the time this returns, so a test that wants MobileInput off must
    // clear it after buildPlayer, not in the builder.
    engine().loadSceneNow(0);
    return *controller_;
  }

  // Keeps the address of the binding, not a copy, so a test can pass a member of the controller or
  // a local KeyInfo, but not a temporary.
  BindingProbe& probe(Controller& c, const KeyInfo& binding) {
    auto& p = engine().createObject("Probe").addComponent<BindingProbe>();
    p.controller = &c;
    p.binding = &binding;
    return p;
  }

  std::unique_ptr<ql::InputSystem> input_;
  std::unique_ptr<ql::UiSystem> ui_;
  Controller* controller_ = nullptr;
};

// Expected (held, down, up) per frame.
void expectFrames(const BindingProbe& p, const std::vector<BindingProbe::Seen>& want) {
  // ASSERT leaves this helper, not the calling test, and does so before a missing frame could be
  // indexed. Frames recorded beyond the wanted ones are not compared.
  ASSERT_GE(p.frames.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(p.frames[i].held, want[i].held);
    EXPECT_EQ(p.frames[i].down, want[i].down);
    EXPECT_EQ(p.frames[i].up, want[i].up);
  }
}

TEST_F(ControllerTest, WakesWithMobileInputAndDefaultOptions) {
  Controller& c = buildPlayer();
  EXPECT_TRUE(c.MobileInput);
  EXPECT_TRUE(c.automaticPickUp);
  EXPECT_FALSE(c.automaticClimb);
  EXPECT_TRUE(c.canCrouch);
  EXPECT_TRUE(c.canSwitchAimSide);
  EXPECT_EQ(c.aimMode, Controller::AimMode::Hold);
  EXPECT_EQ(static_cast<int>(Controller::AimMode::Toggle), 1);
  // A component nobody configured has no binding at all.
  Controller& bare = engine().createObject("Other").addComponent<Controller>();
  for (const auto& [name, k] : bare.bindings()) {
    EXPECT_EQ(k->key, KeyCode::None) << name;
    EXPECT_TRUE(k->keyString.empty()) << name;
  }
}

TEST_F(ControllerTest, ScriptedOnScreenButtonIsHeldPressedAndReleased) {
  Controller& c = buildPlayer(/*onScreenJump=*/true);
  // Frame i runs at i/60 s; steps run in the first frame at or after their time.
  input_->setScript(
      ql::InputScript::parse("0.05 hold button:Jump\n"     // frame 3
                             "0.10 release button:Jump\n"  // frame 6
                             "0.15 press button:Jump\n",   // frame 9: a tap
                             "jump"));
  BindingProbe& p = probe(c, c.JumpKey);
  engine().runFrames(12);
  const BindingProbe::Seen no{false, false, false}, pressed{true, true, false}, held{true, false, false},
      released{false, false, true};
  // Down is true on the first held frame alone, and up on the first frame after the hold, when
  // held is already false. The hold spans frames 3 to 5; the tap is held for frame 9 and reports
  // up on frame 10.
  expectFrames(p, {no, no, no, pressed, held, held, released, no, no, pressed, released, no});
}

TEST_F(ControllerTest, KeyboardDrivesTheNamedButtonInDesktopPlay) {
  Controller& c = buildPlayer();
  BindingProbe& jump = probe(c, c.JumpKey);
  BindingProbe& crouch = probe(c, c.CrouchKey);
  input_->setScript(
      ql::InputScript::parse("0.05 hold Space\n"
                             "0.05 hold C\n"
                             "0.10 release Space\n"
                             "0.15 press Space\n",
                             "keys"));
  engine().runFrames(12);
  const BindingProbe::Seen no{false, false, false}, pressed{true, true, false}, held{true, false, false},
      released{false, false, true};
  expectFrames(jump, {no, no, no, pressed, held, held, released, no, no, pressed, released, no});
  // A binding without an on-screen name is never read on the on-screen path.
  for (const auto& f : crouch.frames) EXPECT_FALSE(f.held || f.down || f.up);
  // C is held from 0.05 s and not released, so this proves the key did reach the engine and that
  // the silence above comes from the empty name.
  EXPECT_TRUE(ql::Input::getKey(KeyCode::C));
}

TEST_F(ControllerTest, OnlyTheBindingsOwnKeyCountsAndNotAtAllWithoutDesktopPlay) {
  Controller& c = buildPlayer();
  struct Case {
    const char* what;
    bool desktop;
    KeyCode key;
    bool jumps;
  };
  // The first row is the control: the other three differ from it in the key or in the desktop
  // switch, and must give false. Every row goes through the same press and release.
  const Case cases[] = {
      {"bound key, desktop play", true, KeyCode::Space, true},
      {"another key", true, KeyCode::Return, false},
      {"the run key", true, KeyCode::LeftShift, false},
      {"bound key, on-screen only", false, KeyCode::Space, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TouchControls::setDesktopFallback(k.desktop);
    ql::Input::feedKey(k.key, true);
    engine().runFrame();
    EXPECT_EQ(c.GetInputDown(c.JumpKey), k.jumps);
    EXPECT_EQ(c.GetInput(c.JumpKey), k.jumps);
    // Releasing and running a frame checks the up report and also leaves the key up, so the next
    // row's press is a new edge.
    ql::Input::feedKey(k.key, false);
    engine().runFrame();
    EXPECT_EQ(c.GetInputUp(c.JumpKey), k.jumps);
    EXPECT_FALSE(c.GetInput(c.JumpKey));
  }
}

TEST_F(ControllerTest, NameWithoutAnyButtonNeverReports) {
  Controller& c = buildPlayer();
  TouchControls::setDesktopFallback(false);  // the phone: no key stands in for "Jump"
  BindingProbe& p = probe(c, c.JumpKey);
  // A local that is not one of the controller's own bindings, so no name in the control set comes
  // from it. It is declared in the test's scope because the probe still reads it in the last
  // frame.
  KeyInfo ghost{KeyCode::G, "Ghost"};
  BindingProbe& g = probe(c, ghost);
  input_->setScript(
      ql::InputScript::parse("0 hold button:Jump\n0 hold button:Ghost\n0 hold G\n"
                             "0.05 release button:Jump\n0.05 release button:Ghost\n",
                             "ghost"));
  engine().runFrames(6);
  for (const auto* probeSeen : {&p, &g})
    for (const auto& f : probeSeen->frames) EXPECT_FALSE(f.held || f.down || f.up);
  // Once an on-screen button of that name exists, the same script reads.
  ql::GameObject& hud = ql::ui::createCanvas(*engine().activeScene(), "HUD");
  ql::ui::createTouchButton(hud, "JumpButton", "Jump", "JUMP", {0, 0}, {100, 100}, 100);
  input_->setScript(ql::InputScript::parse("0 press button:Jump\n", "again"));
  engine().runFrame();
  EXPECT_TRUE(c.GetInputDown(c.JumpKey));
}

TEST_F(ControllerTest, OnScreenButtonTouchedWithAFinger) {
  Controller& c = buildPlayer(/*onScreenJump=*/true);
  TouchControls::setDesktopFallback(false);
  ui_->pointerDown(2, {100, 620});  // the button sits 100 px in from the bottom-left corner
  engine().runFrame();
  EXPECT_TRUE(c.GetInputDown(c.JumpKey));
  engine().runFrame();
  EXPECT_TRUE(c.GetInput(c.JumpKey));
  EXPECT_FALSE(c.GetInputDown(c.JumpKey));
  ui_->pointerUp(2, {100, 620});
  engine().runFrame();
  EXPECT_TRUE(c.GetInputUp(c.JumpKey));
}

TEST_F(ControllerTest, WithoutMobileInputTheKeyboardIsReadDirectly) {
  Controller& c = buildPlayer(/*onScreenJump=*/true);
  c.MobileInput = false;
  BindingProbe& crouch = probe(c, c.CrouchKey);
  BindingProbe& jump = probe(c, c.JumpKey);
  input_->setScript(
      ql::InputScript::parse("0.05 press C\n"
                             "0.10 press button:Jump\n",  // the on-screen button: ignored
                             "direct"));
  engine().runFrames(8);
  const BindingProbe::Seen no{false, false, false}, pressed{true, true, false}, released{false, false, true};
  expectFrames(crouch, {no, no, no, pressed, released, no, no, no});
  // Space is not fed and the button is pressed on frame 6, inside the eight frames run, so a
  // controller still reading the on-screen path would show up here.
  for (const auto& f : jump.frames) EXPECT_FALSE(f.held || f.down || f.up);
}

TEST_F(ControllerTest, WeaponSlotKeysSelectTheirSlot) {
  Controller& c = buildPlayer();
  ql::Input::feedKey(KeyCode::Alpha2, true);
  engine().runFrame();
  EXPECT_FALSE(c.GetInputDown(c.keyCodes[0]));
  EXPECT_TRUE(c.GetInputDown(c.keyCodes[1]));
  const auto names = c.bindings();
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names[0].first, "JumpKey");
  EXPECT_EQ(names[10].first, "Weapon1");
  EXPECT_EQ(names[10].second, &c.keyCodes[1]);
}

TEST_F(ControllerTest, AxesAreSampledEveryFrame) {
  Controller& c = buildPlayer();
  // Steps build on one another: a key or button fed in one step stays down until a later step
  // releases it, so the rows can't be reordered or run alone.
  struct Step {
    const char* what;
    std::function<void()> act;
    float x, y, camx, camy;
  };
  const Step steps[] = {
      {"rest", [] {}, 0, 0, 0, 0},
      {"W and D",
       [] {
         ql::Input::feedKey(KeyCode::W, true);
         ql::Input::feedKey(KeyCode::D, true);
       },
       1, 1, 0, 0},
      // Raw: no easing from one frame to the next.
      {"arrows too", [] { ql::Input::feedKey(KeyCode::LeftArrow, true); }, 0, 1, 0, 0},
      {"keys up",
       [] {
         for (KeyCode k : {KeyCode::W, KeyCode::D, KeyCode::LeftArrow}) ql::Input::feedKey(k, false);
       },
       0, 0, 0, 0},
      {"mouse without look",
       [] {
         ql::Input::feedMouseMotion({700, 300}, {30, -20});
       },
       0, 0, 0, 0},
      {"right button drag",
       [] {
         // The look scale is a tenth per pixel, with y flipped: a motion of {30, -20} gives 3.0
         // and 2.0. The button stays down in the next step, where zero shows that the motion isn't
         // carried over.
         ql::Input::feedMouseButton(1, true);
         ql::Input::feedMouseMotion({730, 280}, {30, -20});
       },
       0, 0, 3.0f, 2.0f},
      {"mouse still", [] {}, 0, 0, 0, 0},
      {"scripted stick", [] { ql::TouchControls::setAxis("Horizontal", -0.25f, 7); }, -0.25f, 0, 0, 0},
      {"stick let go", [] { ql::TouchControls::releaseAxis("Horizontal", 7); }, 0, 0, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    engine().runFrame();
    EXPECT_FLOAT_EQ(c.xAxis, s.x);
    EXPECT_FLOAT_EQ(c.yAxis, s.y);
    EXPECT_FLOAT_EQ(c.camxAxis, s.camx);
    EXPECT_FLOAT_EQ(c.camyAxis, s.camy);
  }
}

TEST_F(ControllerTest, OnScreenJoystickAndLookPadMoveTheAxes) {
  Controller& c = buildPlayer();
  TouchControls::setDesktopFallback(false);
  ql::GameObject& hud = ql::ui::createCanvas(*engine().activeScene(), "HUD");
  ql::ui::createJoystick(hud, "Stick", {0, 0}, {200, 200}, 90);
  ql::ui::createLookPad(hud, "Look", {0.5f, 0}, {1, 1});
  // The stick's centre is 200 px in and 200 px up, so y = 720 - 200 = 520. Moving to 475 is 45 px
  // of the 90 px radius, which makes yAxis 0.5.
  ui_->pointerDown(0, {200, 520});
  ui_->pointerMove(0, {200, 475});  // half the radius up
  // The look pad spans the right half, x from 640, so this second finger lands on it; 40 px at a
  // tenth per pixel gives camxAxis 4.
  ui_->pointerDown(1, {900, 300});
  ui_->pointerMove(1, {940, 300});  // 40 px right
  engine().runFrame();
  EXPECT_NEAR(c.xAxis, 0.0f, 1e-4f);
  EXPECT_NEAR(c.yAxis, 0.5f, 1e-4f);
  EXPECT_NEAR(c.camxAxis, 4.0f, 1e-4f);
  EXPECT_NEAR(c.camyAxis, 0.0f, 1e-4f);
  engine().runFrame();  // the finger on the look pad rests: no look this frame
  // The stick reports where its finger is, so it keeps 0.5 while resting; the pad reports movement
  // since the last frame, so it falls to 0.
  EXPECT_NEAR(c.yAxis, 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(c.camxAxis, 0.0f);
}

TEST_F(ControllerTest, KeyboardAndScriptAxesWithoutMobileInput) {
  Controller& c = buildPlayer();
  c.MobileInput = false;
  input_->setScript(ql::InputScript::parse("0 hold S\n0.05 axis Horizontal 0.5\n0.05 axis \"Mouse X\" 2\n", "axes"));
  engine().runFrame();
  EXPECT_FLOAT_EQ(c.yAxis, -1.0f);
  EXPECT_FLOAT_EQ(c.xAxis, 0.0f);
  // One frame has already run, so these are frames 1 to 3, and the last is the one at 0.05 s where
  // both axis steps apply. The scripted "Mouse X" 2 arrives as 2.0, without the per-pixel scale.
  engine().runFrames(3);
  EXPECT_FLOAT_EQ(c.xAxis, 0.5f);
  EXPECT_FLOAT_EQ(c.camxAxis, 2.0f);
}

TEST_F(ControllerTest, BindingsLeaveTheControlSetWithTheirController) {
  Controller& c = buildPlayer();
  EXPECT_TRUE(TouchControls::buttonExists("Jump"));
  EXPECT_FALSE(TouchControls::buttonExists(""));
  // A second controller with the same pair keeps it after the first one goes.
  Controller& other = engine().createObject("Other").addComponent<Controller>();
  other.JumpKey = {KeyCode::Space, "Jump"};
  // The fields were written after the component woke, so the control set doesn't have the pair
  // until it is applied.
  other.applyBindings();
  engine().destroy(c.gameObject());
  engine().runFrame();
  ql::Input::feedKey(KeyCode::Space, true);
  engine().runFrame();
  EXPECT_TRUE(other.GetInputDown(other.JumpKey));
  EXPECT_FALSE(TouchControls::buttonExists("Run"));
  // Changing a binding at run time: applyBindings hands the new key over and takes the old away.
  other.JumpKey.key = KeyCode::J;
  other.applyBindings();
  // Released and pressed again to make a new press. Without the release Space would still be down,
  // no down edge could come, and the check below would pass for the wrong reason.
  ql::Input::feedKey(KeyCode::Space, false);
  engine().runFrame();
  ql::Input::feedKey(KeyCode::Space, true);
  engine().runFrame();
  EXPECT_FALSE(other.GetInputDown(other.JumpKey));
  ql::Input::feedKey(KeyCode::J, true);
  engine().runFrame();
  EXPECT_TRUE(other.GetInputDown(other.JumpKey));
  // Disabled, it hands nothing over.
  other.setEnabled(false);
  EXPECT_FALSE(TouchControls::buttonExists("Jump"));
  other.setEnabled(true);
  EXPECT_TRUE(TouchControls::buttonExists("Jump"));
}

}  // namespace
