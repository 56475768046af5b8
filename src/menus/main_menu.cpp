// MainMenu's handlers and its back key.
#include "menus/main_menu.h"

#include "platform/input.h"

namespace quillon {

// Runs a small menu in which play and exit actions sound a click, then switch objects or leave the
// scene. Exit and Escape both open the exit dialog, from which ButtonYes quits and ButtonNo
// restores the menu. Object switching goes through setActive, which skips empty references.
bool MainMenu::ads = false;
bool MainMenu::mainmenufirst = true;
bool MainMenu::adsalternative = true;

namespace {
const ql::StaticReset kReset([] {
  MainMenu::ads = false;
  MainMenu::mainmenufirst = true;
  MainMenu::adsalternative = true;
});

void setActive(const ql::Ref<ql::GameObject>& object, bool on) {
  if (ql::GameObject* o = object.get()) o->setActive(on);
}
}  // namespace

void MainMenu::awake() {
  bind("Play", &MainMenu::Play);
  bind("Continue", &MainMenu::Continue);
  bind("Exit", &MainMenu::Exit);
  bind("ButtonYes", &MainMenu::ButtonYes);
  bind("ButtonNo", &MainMenu::ButtonNo);
  bind("FeedBack", &MainMenu::FeedBack);
}

void MainMenu::sound() {
  if (!buttonSound) return;
  ql::AudioSource* source = getComponent<ql::AudioSource>();
  if (!source) source = &gameObject().addComponent<ql::AudioSource>();
  source->playOneShot(buttonSound);
}

void MainMenu::setButtons(bool on, bool withPlayer) {
  setActive(play, on);
  setActive(feedback, on);
  setActive(exitbt, on);
  if (withPlayer) setActive(playerobj1, on);
}

void MainMenu::update() {
  if (!ql::Input::getKeyDown(ql::KeyCode::Escape)) return;
  sound();
  setActive(dialogexit, true);
  setButtons(false, false);
}

void MainMenu::Play() {
  sound();
  mainmenufirst = false;
  // Relative to the active scene: from index 1 it loads 2, so build order decides where Play
  // leads.
  engine().loadScene(engine().activeSceneIndex() + 1);
}

void MainMenu::Continue() { Play(); }

void MainMenu::Exit() {
  sound();
  setActive(dialogexit, true);
  setButtons(false, true);
}

void MainMenu::ButtonYes() {
  sound();
  engine().quit();
}

void MainMenu::ButtonNo() {
  sound();
  setActive(dialogexit, false);
  // Also fits a dialog opened by Escape, which left playerobj1 alone: switching on an object that
  // is already on changes nothing.
  setButtons(true, true);
}

}  // namespace quillon
