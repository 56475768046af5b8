// The input system: runs due script steps and latches the frame's input state.
#include "platform/input.h"

#include <fmt/format.h>

namespace ql {

namespace {
InputSystem* gCurrentInput = nullptr;
// The one source id that script steps pass to TouchControls, for holding and for releasing alike.
constexpr int kScriptSource = -2000;
}  // namespace

// The newest system becomes the current one and remembers the one before it, which the destructor
// puts back.
InputSystem::InputSystem(Engine& engine) : engine_(&engine), previous_(gCurrentInput) {
  gCurrentInput = this;
  engine.addSystem(this);
}

InputSystem::~InputSystem() {
  engine_->removeSystem(this);
  if (gCurrentInput == this) gCurrentInput = previous_;
}

InputSystem* InputSystem::current() { return gCurrentInput; }

// Rewinds everything that belongs to the old script's progress. releaseNext_ stays, so a key the
// old script pressed still goes up on the next frame.
void InputSystem::setScript(InputScript script) {
  script_ = std::move(script);
  next_ = 0;
  shift_ = 0;
  waiting_ = false;
  scriptError_.clear();
}

std::size_t InputSystem::pendingSteps() const { return script_.steps().size() - next_; }

void InputSystem::runStep(const InputStep& step) {
  using A = InputStep::Action;
  switch (step.action) {
    case A::Press:
      Input::feedKey(step.key, true);
      releaseNext_.push_back(step.key);
      break;
    case A::Hold: Input::feedKey(step.key, true); break;
    case A::Release: Input::feedKey(step.key, false); break;
    case A::PressButton: TouchControls::tapButton(step.subject); break;
    case A::HoldButton: TouchControls::setButtonHeld(step.subject, true, kScriptSource); break;
    case A::ReleaseButton: TouchControls::setButtonHeld(step.subject, false, kScriptSource); break;
    case A::Axis:
      // An axis value goes to both Input and TouchControls, so AxisOff has to undo both.
      Input::setAxisOverride(step.subject, step.value);
      TouchControls::setAxis(step.subject, step.value, kScriptSource);
      break;
    case A::AxisOff:
      Input::setAxisOverride(step.subject, std::nullopt);
      TouchControls::releaseAxis(step.subject, kScriptSource);
      break;
    case A::Click:
      // A missed click is counted and logged but the script goes on, unlike a wait that runs out.
      if (!ui::click(step.subject)) {
        ++failedClicks_;
        log::warning("input script line " + std::to_string(step.line) + ": nothing to click on '" + step.subject + "'");
      }
      break;
    case A::Tap:
      if (UiSystem* u = UiSystem::current()) u->tap(step.point);
      break;
    case A::Wait: break;  // handled where steps become due
    case A::Quit: engine_->quit(); break;
  }
}

// The order matters: callbacks, releases and due steps come first and the latches last, so what
// they feed is visible in this same frame.
void InputSystem::beginFrame() {
  if (pump_) pump_();
  if (poll_) poll_();
  // Keys pressed by the script last frame go up now (seen released this frame).
  for (KeyCode k : releaseNext_) Input::feedKey(k, false);
  releaseNext_.clear();
  const double now = engine_->time().realtimeSinceStartup;
  // The small tolerance keeps rounding from delaying a step by a frame.
  while (next_ < script_.steps().size() && script_.steps()[next_].time + shift_ <= now + 1e-9) {
    const InputStep step = script_.steps()[next_];
    if (step.action == InputStep::Action::Wait) {
      const double due = step.time + shift_;
      if (engine_->find(step.subject)) {
        // Found at once: nothing moves. Found later: the steps after it move by the wait.
        if (waiting_) shift_ += now - due;
        waiting_ = false;
        ++next_;
        continue;
      }
      if (now - due >= step.seconds - 1e-9) {
        scriptError_ = script_.name() + ":" + std::to_string(step.line) + ": wait " + step.subject +
                       ": no active object of that name after " + fmt::format("{:g}", step.seconds) + " s";
        log::error("input script " + scriptError_);
        waiting_ = false;
        next_ = script_.steps().size();  // the rest of the script would act on the wrong screen
        engine_->quit();
        break;
      }
      // Leaving the loop holds back the later steps, even those already due, but the frame still
      // latches.
      waiting_ = true;
      break;
    }
    // Advanced before the step runs, so if the step leads to setScript, the new script still
    // starts at its first step.
    ++next_;
    runStep(step);
  }
  Input::latch(engine_->time().unscaledDeltaTime);
  TouchControls::latch();
}

}  // namespace ql
