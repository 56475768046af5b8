// Gamepads through SDL's virtual joystick: sticks, triggers and buttons reach the named axes
// and buttons, Start the pause handler and B the back key, pads come and go, the dead zone
// and curve shape the sticks, and in menus the pad moves the UI focus and presses.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace ql {
namespace {

constexpr Sint16 kFull = 32767;

class GamepadTest : public test::EngineTest {
 protected:
  void SetUp() override {
    emptyScene();
    frontend_ = std::make_unique<Frontend>(engine());
    pads_ = std::make_unique<Gamepads>(engine());
    ASSERT_TRUE(pads_->started());
    TouchControls::bindKey("Jump", KeyCode::Space);  // player controls are up (a mission)
  }
  void TearDown() override {
    if (stick_) detach();
    pads_.reset();
    frontend_.reset();
  }
  // A pad with the standard layout: buttons in SDL's button order, axes in its axis order.
  void attach() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    const std::string mapping = std::string(guid) +
                                ",Test Pad,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
                                "leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,"
                                "leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";
    ASSERT_GE(SDL_GameControllerAddMapping(mapping.c_str()), 0) << SDL_GetError();
    index_ = index;
    stick_ = SDL_JoystickOpen(index);
    ASSERT_NE(stick_, nullptr) << SDL_GetError();
    // Triggers rest at their lowest.
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -kFull - 1);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -kFull - 1);
  }
  void detach() {
    SDL_JoystickClose(stick_);
    stick_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
  }
  void axis(SDL_GameControllerAxis a, int value) { SDL_JoystickSetVirtualAxis(stick_, a, static_cast<Sint16>(value)); }
  void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(stick_, b, down ? 1 : 0); }

  std::unique_ptr<Frontend> frontend_;
  std::unique_ptr<Gamepads> pads_;
  SDL_Joystick* stick_ = nullptr;
  int index_ = -1;
};

TEST_F(GamepadTest, SticksTriggersAndButtonsReachTheNamedControls) {
  int pauses = 0;
  Gamepads::setPauseHandler([&] { ++pauses; });
  GamepadOptions o;
  o.curve = 1;  // linear, to read the values plainly
  Gamepads::setOptions(o);
  attach();
  if (HasFatalFailure()) return;
  engine().runFrame();  // the pad opens at rest
  axis(SDL_CONTROLLER_AXIS_LEFTX, kFull);
  axis(SDL_CONTROLLER_AXIS_LEFTY, -kFull);  // right and away (forward): a corner
  axis(SDL_CONTROLLER_AXIS_RIGHTX, kFull / 2);
  axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kFull);
  button(SDL_CONTROLLER_BUTTON_A, true);
  button(SDL_CONTROLLER_BUTTON_B, true);
  button(SDL_CONTROLLER_BUTTON_START, true);
  engine().runFrame();
  EXPECT_EQ(pads_->connectedCount(), 1);
  // The stick's travel is round: a corner is cut to length 1.
  EXPECT_NEAR(TouchControls::getAxis("Horizontal"), 0.7071f, 1e-3f);
  EXPECT_NEAR(TouchControls::getAxis("Vertical"), 0.7071f, 1e-3f);
  // Half the stick past a 0.2 dead zone is 0.375 of full speed: 60 a second, one frame of 1/60 s.
  const float dt = 1.0f / 60.0f;
  EXPECT_NEAR(TouchControls::getAxis("Mouse X"), 60.0f * dt * 0.375f, 1e-3f);
  EXPECT_TRUE(TouchControls::getButtonDown("Jump"));
  EXPECT_TRUE(TouchControls::getButton("Fire"));
  EXPECT_FALSE(TouchControls::getButton("Aim"));
  EXPECT_TRUE(Input::getKeyDown(KeyCode::Escape));  // B is the back key
  EXPECT_EQ(pauses, 1);
  engine().runFrame();
  EXPECT_EQ(pauses, 1);  // Start pauses once per press
  // Aiming slows the look; inverted look turns the vertical over; the D-pad beats the stick.
  TouchControls::setAimSlowdown("Aim", 0.75f, 0.5f);
  Input::setInvertY(true);
  axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, kFull);
  axis(SDL_CONTROLLER_AXIS_RIGHTY, kFull);  // pulled back: look down, inverted up
  button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  button(SDL_CONTROLLER_BUTTON_B, false);
  engine().runFrame();  // the aim button latches
  engine().runFrame();
  EXPECT_TRUE(TouchControls::getButton("Aim"));
  EXPECT_FLOAT_EQ(TouchControls::getAxis("Horizontal"), -1.0f);
  EXPECT_GT(TouchControls::getAxis("Mouse Y"), 0.0f);
  // The right stick at (0.5, 1) is past the rim: cut to length 1, in its direction.
  const float length = std::sqrt(1.25f);
  EXPECT_NEAR(TouchControls::getAxis("Mouse X"), 60.0f * dt * 0.5f * 0.5f / length, 1e-3f);
  EXPECT_NEAR(TouchControls::getAxis("Mouse Y"), 60.0f * dt * 0.5f * 1.0f / length, 1e-3f);
  EXPECT_FALSE(Input::getKey(KeyCode::Escape));
}

TEST_F(GamepadTest, APadPluggedInLaterOpensAndOnePulledOutLetsGo) {
  engine().runFrame();
  EXPECT_EQ(pads_->connectedCount(), 0);
  attach();
  if (HasFatalFailure()) return;
  button(SDL_CONTROLLER_BUTTON_A, true);
  axis(SDL_CONTROLLER_AXIS_LEFTX, -kFull);
  engine().runFrame();
  EXPECT_EQ(pads_->connectedCount(), 1);
  EXPECT_TRUE(TouchControls::getButton("Jump"));
  EXPECT_LT(TouchControls::getAxis("Horizontal"), -0.99f);
  detach();
  engine().runFrame();
  engine().runFrame();
  EXPECT_EQ(pads_->connectedCount(), 0);
  EXPECT_FALSE(TouchControls::getButton("Jump"));  // nothing stays held by a pad that is gone
  EXPECT_FLOAT_EQ(TouchControls::getAxis("Horizontal"), 0.0f);
  attach();
  if (HasFatalFailure()) return;
  engine().runFrame();
  EXPECT_EQ(pads_->connectedCount(), 1);
}

TEST(StickResponse, DeadZoneAndCurve) {
  struct Case {
    float x, y, deadZone, curve, wantX, wantY;
  };
  const Case cases[] = {
      {0.15f, 0, 0.2f, 2, 0, 0},                  // inside the dead zone
      {0.12f, 0.12f, 0.2f, 2, 0, 0},              // still inside: the zone is round
      {0.6f, 0, 0.2f, 1, 0.5f, 0},                // linear past the zone
      {0.6f, 0, 0.2f, 2, 0.25f, 0},               // squared past the zone
      {-1, 0, 0.2f, 2, -1, 0},                    // full travel is full speed
      {0, 0.6f, 0, 1, 0, 0.6f},                   // no dead zone, linear: as read
      {0.9f, 0.9f, 0.2f, 1, 0.70711f, 0.70711f},  // a corner past the rim clamps to length 1
  };
  for (const Case& c : cases) {
    const StickValue v = stickResponse(c.x, c.y, c.deadZone, c.curve);
    EXPECT_NEAR(v.x, c.wantX, 1e-4f) << c.x << "," << c.y << " dz " << c.deadZone << " curve " << c.curve;
    EXPECT_NEAR(v.y, c.wantY, 1e-4f) << c.x << "," << c.y << " dz " << c.deadZone << " curve " << c.curve;
  }
}

TEST_F(GamepadTest, InMenusThePadMovesTheFocusAndAPresses) {
  TouchControls::clearKeyBindings();  // a menu: no player controls
  GameObject& canvas = ui::createCanvas(*engine().activeScene(), "Menu");
  std::vector<std::string> clicked;
  for (const auto& [name, y] : {std::pair{"Play", 200.0f}, {"Options", 0.0f}, {"Quit", -200.0f}}) {
    GameObject& b = ui::createButton(canvas, name, name, {0.5f, 0.5f}, {0, y}, {300, 80});
    b.getComponent<Button>()->onClick.addListener([&clicked, n = std::string(name)] { clicked.push_back(n); });
  }
  attach();
  if (HasFatalFailure()) return;
  auto push = [&](SDL_GameControllerButton b) {
    button(b, true);
    engine().runFrame();
    button(b, false);
    engine().runFrame();
  };
  push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // first focus: the topmost
  ASSERT_NE(frontend_->ui().focused(), nullptr);
  EXPECT_EQ(frontend_->ui().focused()->gameObject().name(), "Play");
  push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // nothing below Quit: stays
  EXPECT_EQ(frontend_->ui().focused()->gameObject().name(), "Quit");
  axis(SDL_CONTROLLER_AXIS_LEFTY, -kFull);  // the stick moves it too
  engine().runFrame();
  engine().runFrame();  // held: one step only
  axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  engine().runFrame();
  push(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(clicked, std::vector<std::string>{"Options"});
  // The focus frame is drawn around the focused button.
  const auto list = frontend_->ui().buildDrawList();
  const Rect r = frontend_->ui().focused()->gameObject().getComponent<RectTransform>()->screenRect();
  EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const UiDrawCommand& c) {
    return c.source == nullptr && c.rect.y < r.y && c.rect.yMax() <= r.y + 0.5f && c.rect.width > r.width;
  }));
}

}  // namespace
}  // namespace ql
