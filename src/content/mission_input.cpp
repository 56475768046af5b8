// MissionInput: pause keys, pointer capture, on-screen control visibility and the hold under
// full-screen ads in a mission scene.
#include "content/mission_input.h"

#include "common/game_keys.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/render.h"

namespace quillon {

ql::Instance<MissionInput> MissionInput::instance;

namespace {
bool shows(const ql::Ref<ql::GameObject>& o) {
  const ql::GameObject* g = o.get();
  return g && g->activeInHierarchy();
}
}  // namespace

void toggleMissionPause() {
  if (MissionInput* m = MissionInput::instance.get()) m->togglePause();
}

void MissionInput::awake() { instance = this; }

void MissionInput::start() {
  showTouchControls(touchControls == TouchControlsMode::Always ||
                    (touchControls == TouchControlsMode::Auto && !ql::TouchControls::desktopFallback()));
}

void MissionInput::setTouchControlsMode(TouchControlsMode mode) {
  if (mode == touchControls) return;
  touchControls = mode;
  touchUsed_ = false;
  showTouchControls(mode == TouchControlsMode::Always ||
                    (mode == TouchControlsMode::Auto && !ql::TouchControls::desktopFallback()));
}

bool MissionInput::adCovers() const {
  if (ql::ads::fullScreenCreative()) return true;
  // The house ads are scenes of their own laid over the mission.
  for (const ql::Scene* s : engine().loadedScenes())
    if (s->buildIndex() == kGifHouseAdScene || s->buildIndex() == kFullScreenHouseAdScene) return true;
  return false;
}

bool MissionInput::playing() const {
  if (!shows(InGameUI) || adHold_ || engine().timeScale() <= 0) return false;
  const ql::Canvas* c = Controls.get();
  return !c || c->enabled();
}

bool MissionInput::wantsCapture() const {
  if (!mouseCapture || !playing()) return false;
  // Only a window has a pointer to capture; a headless run's mouse looks as without capture.
  const ql::Window* w = ql::Window::current();
  return w && w->isOpen() && w->hasFocus();
}

bool MissionInput::togglePause() {
  if (adCovers()) return false;  // the ad has the screen; its own close button goes first
  if (shows(Pausedpanel)) return ql::ui::click(resumeButton);
  if (playing()) return ql::ui::click(pauseButton);
  return false;
}

void MissionInput::holdForAd(bool on) {
  if (on == adHold_) return;
  adHold_ = on;
  if (on) {
    heldTimeScale_ = static_cast<float>(engine().timeScale());
    engine().setTimeScale(0);
    pausedAudio_ = !ql::AudioListener::pause();
    if (pausedAudio_) ql::AudioListener::setPause(true);
    // The ad covers the controls as it would on a phone: their keys act no more than they do.
    ql::Canvas* c = Controls.get();
    controlsOffForAd_ = c && c->enabled();
    if (controlsOffForAd_) c->setEnabled(false);
  } else {
    // Whatever froze time meanwhile (a panel) keeps it frozen.
    if (engine().timeScale() == 0) engine().setTimeScale(heldTimeScale_);
    if (pausedAudio_) ql::AudioListener::setPause(false);
    pausedAudio_ = false;
    if (ql::Canvas* c = Controls.get(); c && controlsOffForAd_ && !c->enabled()) c->setEnabled(true);
    controlsOffForAd_ = false;
  }
}

void MissionInput::showTouchControls(bool on) {
  touchShown_ = on;
  if (ql::RectTransform* w = weaponInfo.get()) w->anchoredPosition = on ? weaponInfoWithControls : weaponInfoAlone;
  ql::Canvas* c = Controls.get();
  if (!c) return;
  ql::CanvasGroup* g = c->gameObject().getComponent<ql::CanvasGroup>();
  if (!g) g = &c->gameObject().addComponent<ql::CanvasGroup>();
  // Hidden, the controls stay in place (their names answer scripts and the bot) but draw
  // nothing and take no pointer, so a click on the view is a shot, not a press on a pad.
  g->alpha = on ? 1.0f : 0.0f;
  g->blocksRaycasts = on;
}

void MissionInput::applyCapture(bool on) {
  captured_ = on;
  lastCaptureTry_ = engine().time().realtimeSinceStartup;
  ql::TouchControls::setMouseLook(on);
  if (ql::Window* w = ql::Window::current()) w->setMouseCaptured(on);
}

void MissionInput::update() {
  // A full-screen ad over the running mission holds it (not one over a panel: time is frozen
  // there already).
  const bool covered = adCovers();
  if (covered && !adHold_ && engine().timeScale() > 0 && shows(InGameUI)) holdForAd(true);
  if (!covered && adHold_) holdForAd(false);

  if (ql::Input::getKeyDown(ql::KeyCode::Escape)) togglePause();

  // On-screen controls: the first touch shows them, the keyboard, the mouse or a pad hides them.
  if (touchControls == TouchControlsMode::Auto && ql::TouchControls::desktopFallback()) {
    if (ql::Input::touchCount() > 0) {
      touchUsed_ = true;
    } else if (ql::Input::anyKeyDown() || ql::Input::mouseDelta() != glm::vec2(0.0f) ||
               ql::Gamepads::activeThisFrame()) {
      touchUsed_ = false;
    }
    if (touchUsed_ != touchShown_) showTouchControls(touchUsed_);
  }

  const bool capture = wantsCapture() && !(touchControls == TouchControlsMode::Auto && touchShown_);
  if (capture != captured_) {
    applyCapture(capture);
  } else if (capture) {
    // The window system may refuse the grab (another program holds the pointer) or take it
    // away: asked again once a second, not every frame.
    const ql::Window* w = ql::Window::current();
    const double now = engine().time().realtimeSinceStartup;
    if (w && !w->mouseCaptured() && now - lastCaptureTry_ >= 1.0) applyCapture(true);
  }
}

void MissionInput::onDisable() {
  if (captured_) applyCapture(false);
  holdForAd(false);
}

void MissionInput::onDestroy() {
  onDisable();
  if (instance.get() == this) instance = nullptr;
}

}  // namespace quillon
