// Gamepads over SDL's game controller layer: hot-plug by polling the device list, the stick
// response, and the pad's buttons and sticks fed into the named controls and the UI focus.
#include "platform/gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace ql {

namespace {
// Points at the most recently constructed Gamepads. Each instance keeps its predecessor in
// previous_ and hands it back on destruction, so overlapping instances have to be destroyed newest
// first. The reset below leaves this pointer alone because the instances manage it.
Gamepads* gCurrent = nullptr;
GamepadOptions gOptions;
std::function<void()> gPauseHandler;
// Gathered over all pads during one poll: cleared before the pad loop, then only ever turned on
// inside it.
bool gActive = false;
StaticReset gGamepadReset([] {
  gActive = false;
  gOptions = GamepadOptions();
  gPauseHandler = nullptr;
});

// "Mouse X"/"Mouse Y" per second at full right stick (the mouse gives 0.1 per pixel).
constexpr float kLookPerSecond = 60.0f;
// Trigger travel beyond which "Aim" and "Fire" count as held. It is compared with the raw axis
// value, which has no dead zone or curve applied.
constexpr float kTriggerPressed = 0.5f;
constexpr float kMenuStick = 0.5f;  // stick travel that moves the menu focus one step

struct ButtonControl {
  SDL_GameControllerButton button;
  const char* name;
};
// Both poll and Impl::release walk this table, so a button added here is also let go when its pad
// disappears. The triggers are analogue and have no entry; "Aim" and "Fire" are handled by name in
// both places.
constexpr std::array<ButtonControl, 7> kButtons{{
    {SDL_CONTROLLER_BUTTON_A, "Jump"},
    {SDL_CONTROLLER_BUTTON_X, "Reload"},
    {SDL_CONTROLLER_BUTTON_Y, "Equip"},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "Crouch"},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "PickUp"},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, "Run"},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "SwitchAimSide"},
}};
// The axes that release lets go. A name newly fed in poll has to be added here too, or its last
// value would stay held after the pad is unplugged.
constexpr const char* kAxes[] = {"Horizontal", "Vertical", "Mouse X", "Mouse Y"};

// SDL axes run from -32768 to 32767, so dividing by 32767 can land just below -1; the clamp brings
// it back.
float axis(SDL_GameController* c, SDL_GameControllerAxis a) {
  return std::clamp(static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.0f, -1.0f, 1.0f);
}
bool pressed(SDL_GameController* c, SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; }
}  // namespace

StickValue stickResponse(float x, float y, float deadZone, float curve) {
  const float length = std::sqrt(x * x + y * y);
  // The second test keeps a centred stick from dividing by zero below when the dead zone is
  // negative.
  if (length <= deadZone || length <= 0) return {};
  const float clamped = std::min(length, 1.0f);
  const float scaled = std::pow((clamped - deadZone) / (1.0f - deadZone), curve);
  return {x / length * scaled, y / length * scaled};
}

struct Gamepads::Impl {
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    // Passed with each named control so that one pad letting go of "Fire" does not cancel another
    // source still holding it.
    int source = 0;  // the pad's source id in the named controls
    // Last frame's states, for edges.
    bool start = false, back = false;
    bool menuA = false;
    // The focus step seen at the last poll, -1, 0 or 1 per axis; a step counts as new only when it
    // differs from this.
    int menuX = 0, menuY = 0;
    bool lookActive = false;
  };
  bool started = false;
  std::vector<Pad> pads;

  // Lets go of whatever this pad may be holding. Without it, a pad unplugged with the trigger down
  // would leave "Fire" held, since no later poll visits that pad. Escape has no source id, so it
  // is released only if this pad was the one pressing it.
  void release(const Pad& p) {
    for (const ButtonControl& b : kButtons) TouchControls::setButtonHeld(b.name, false, p.source);
    TouchControls::setButtonHeld("Aim", false, p.source);
    TouchControls::setButtonHeld("Fire", false, p.source);
    for (const char* a : kAxes) TouchControls::releaseAxis(a, p.source);
    if (p.back) Input::feedKey(KeyCode::Escape, false);
  }
};

// When SDL cannot start, the object still exists and becomes current, but started stays false: no
// poll callback is installed and poll returns at once.
Gamepads::Gamepads(Engine& engine) : impl_(std::make_unique<Impl>()), engine_(&engine), previous_(gCurrent) {
  gCurrent = this;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    log::warning(std::string("gamepads: cannot start SDL's game controller layer: ") + SDL_GetError());
    return;
  }
  impl_->started = true;
  // The callback captures this, which is why the destructor has to remove it.
  if (InputSystem* input = InputSystem::current()) input->setDevicePoll([this] { poll(); });
}

// The order matters: first the callback goes so no poll can reach a dying object, then held
// controls are released and the controllers closed, and only then does the SDL subsystem shut
// down.
Gamepads::~Gamepads() {
  if (impl_->started) {
    if (InputSystem* input = InputSystem::current()) input->setDevicePoll(nullptr);
    for (auto& p : impl_->pads) {
      impl_->release(p);
      SDL_GameControllerClose(p.controller);
    }
    impl_->pads.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  if (gCurrent == this) gCurrent = previous_;
}

Gamepads* Gamepads::current() { return gCurrent; }
bool Gamepads::started() const { return impl_->started; }
int Gamepads::connectedCount() const { return static_cast<int>(impl_->pads.size()); }
bool Gamepads::activeThisFrame() { return gActive; }
void Gamepads::setPauseHandler(std::function<void()> handler) { gPauseHandler = std::move(handler); }
void Gamepads::setOptions(const GamepadOptions& options) { gOptions = options; }
GamepadOptions Gamepads::options() { return gOptions; }

int Gamepads::addMappingsFromFile(const std::string& path, std::string* error) {
  if (!impl_->started) {
    if (error) *error = "the gamepads are not started";
    return -1;
  }
  std::string text;
  FileReadError why;
  if (!readSmallFile(path, kMaxMappingFileBytes, text, &why)) {
    if (error) *error = why.reason;
    return -1;
  }
  // SDL reads straight from text without copying it, so the string has to stay alive until the
  // mappings are added. The size cap of 4 MiB keeps the cast to int in range.
  SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
  // The 1 makes SDL close rw itself, so there is nothing to free here.
  const int added = rw ? SDL_GameControllerAddMappingsFromRW(rw, 1) : -1;
  if (added < 0 && error) *error = SDL_GetError();
  return added;
}

void Gamepads::poll() {
  if (!impl_->started) return;
  // The window's event loop pumps SDL's events; without one the pads are brought up to date here.
  Window* window = Window::current();
  if (!window || !window->isOpen()) SDL_PumpEvents();
  SDL_GameControllerUpdate();

  // Hot-plug: pads pulled out close, new ones open.
  auto& pads = impl_->pads;
  // Unplugged pads are dropped before the scan for new ones. Each is released before it is closed,
  // and erase supplies the next valid iterator.
  for (auto it = pads.begin(); it != pads.end();) {
    if (!SDL_GameControllerGetAttached(it->controller)) {
      log::info("gamepad disconnected: " + std::to_string(it->id));
      impl_->release(*it);
      SDL_GameControllerClose(it->controller);
      it = pads.erase(it);
    } else {
      ++it;
    }
  }
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    // The device index i shifts as pads come and go, while the instance id stays with a pad for as
    // long as it is plugged in. Comparing ids is what stops an open pad from being opened again on
    // each poll.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (std::any_of(pads.begin(), pads.end(), [&](const Impl::Pad& p) { return p.id == id; })) continue;
    SDL_GameController* c = SDL_GameControllerOpen(i);
    if (!c) continue;
    const char* name = SDL_GameControllerName(c);
    log::info(std::string("gamepad connected: ") + (name ? name : "unnamed"));
    // Gives each pad its own negative source id: instance 0 gets -2000, instance 3 gets -2003.
    // That also keeps it apart from the default source 0.
    pads.push_back({c, id, -2000 - static_cast<int>(id)});
  }

  const GamepadOptions& o = gOptions;
  // Unscaled time keeps the look speed independent of the game's time scale.
  const float dt = static_cast<float>(engine_->time().unscaledDeltaTime);
  // The menus take the pad when no player controls are bound or the game stands frozen (a
  // panel over the mission): the D-pad and left stick move the focus, A presses.
  UiSystem* ui = UiSystem::current();
  const bool menus = ui && (!TouchControls::hasKeyBindings() || engine_->timeScale() == 0);
  gActive = false;
  for (Impl::Pad& p : pads) {
    SDL_GameController* c = p.controller;
    const StickValue move =
        stickResponse(axis(c, SDL_CONTROLLER_AXIS_LEFTX), axis(c, SDL_CONTROLLER_AXIS_LEFTY), o.deadZone, o.curve);
    float h = move.x, v = -move.y;  // SDL's y grows downwards
    const int padX =
        (pressed(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) ? 1 : 0) - (pressed(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT) ? 1 : 0);
    const int padY =
        (pressed(c, SDL_CONTROLLER_BUTTON_DPAD_UP) ? 1 : 0) - (pressed(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN) ? 1 : 0);
    gActive = gActive || move.x != 0 || move.y != 0 || padX != 0 || padY != 0;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && !gActive; ++b)
      gActive = pressed(c, static_cast<SDL_GameControllerButton>(b));
    // A pressed D-pad direction replaces the stick on that axis only and gives the full -1 or 1,
    // bypassing the response curve.
    if (padX != 0) h = static_cast<float>(padX);
    if (padY != 0) v = static_cast<float>(padY);
    // A zero is released rather than set, because a source holding 0 would still count as in use
    // and keep the keyboard or mouse value of that axis from showing through.
    auto feedAxis = [&](const char* name, float value) {
      if (value != 0) {
        TouchControls::setAxis(name, value, p.source);
      } else {
        TouchControls::releaseAxis(name, p.source);
      }
    };
    feedAxis("Horizontal", h);
    feedAxis("Vertical", v);

    const StickValue look =
        stickResponse(axis(c, SDL_CONTROLLER_AXIS_RIGHTX), axis(c, SDL_CONTROLLER_AXIS_RIGHTY), o.deadZone, o.curve);
    // Turns a speed per second into this frame's amount. At full stick, 60 frames a second and
    // factors of 1, that is 60 / 60 = 1, the same as ten pixels of mouse motion.
    const float lookGain = kLookPerSecond * o.lookSensitivity * dt * TouchControls::lookScale(true);
    gActive = gActive || look.x != 0 || look.y != 0 || axis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerPressed ||
              axis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerPressed;
    feedAxis("Mouse X", look.x * lookGain);
    // SDL's y grows downwards, so it is negated to make pushing up positive; the inverted-look
    // option flips it once more.
    feedAxis("Mouse Y", -look.y * lookGain * (Input::invertY() ? -1.0f : 1.0f));

    const bool aButton = pressed(c, SDL_CONTROLLER_BUTTON_A);
    for (const ButtonControl& b : kButtons) TouchControls::setButtonHeld(b.name, pressed(c, b.button), p.source);
    TouchControls::setButtonHeld("Aim", axis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerPressed, p.source);
    TouchControls::setButtonHeld("Fire", axis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerPressed, p.source);

    const bool back = pressed(c, SDL_CONTROLLER_BUTTON_B) || pressed(c, SDL_CONTROLLER_BUTTON_BACK);
    // Escape is shared with the keyboard and carries no source id, so only changes are sent.
    // Feeding "up" on each poll would cancel an Escape held on the keyboard.
    if (back != p.back) Input::feedKey(KeyCode::Escape, back);
    p.back = back;
    const bool start = pressed(c, SDL_CONTROLLER_BUTTON_START);
    // Fires once per press: p.start holds the previous state, so keeping Start down does not call
    // the handler again.
    if (start && !p.start && gPauseHandler) gPauseHandler();
    p.start = start;

    // Menu focus: one step per push of the D-pad or the stick past half its travel.
    const int stepX = padX != 0 ? padX : (h > kMenuStick ? 1 : (h < -kMenuStick ? -1 : 0));
    const int stepY = padY != 0 ? padY : (v > kMenuStick ? 1 : (v < -kMenuStick ? -1 : 0));
    if (menus) {
      // Only an axis whose step changed is passed on; the other is sent as 0, so holding right
      // while tapping up moves the focus up only. The y sign is flipped because focus movement
      // counts downwards as positive.
      if ((stepX != 0 && stepX != p.menuX) || (stepY != 0 && stepY != p.menuY))
        ui->moveFocus({stepX != p.menuX ? static_cast<float>(stepX) : 0.0f,
                       stepY != p.menuY ? -static_cast<float>(stepY) : 0.0f});
      if (aButton && !p.menuA) ui->pressFocused();
    }
    // Stored even while the menus are not taking the pad, so a direction or A already held when a
    // panel opens is not mistaken for a new push.
    p.menuX = stepX;
    p.menuY = stepY;
    p.menuA = aButton;
  }
}

}  // namespace ql
