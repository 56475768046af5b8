// MainMenu: the simpler menu controller. A play button that moves on to the next scene in build
// order, an exit dialog, and the Android back key (Escape on the desktop) that opens it.
#pragma once

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace ql {
class Text;
}

namespace quillon {

class MainMenu : public ql::Behaviour {
 public:
  static bool ads;             // not used
  static bool mainmenufirst;   // true until the first play
  static bool adsalternative;  // not used

  ql::Ref<ql::GameObject> dialogexit;  // the exit dialog
  ql::Ref<ql::GameObject> play;
  ql::Ref<ql::GameObject> ContinueBtn;
  ql::Ref<ql::GameObject> feedback;
  ql::Ref<ql::GameObject> exitbt;
  ql::Ref<ql::GameObject> playerobj1;  // hidden while the dialog is open from the exit button
  ql::AudioClipPtr buttonSound;        // played once on this object's audio source

  void awake() override;
  void start() override {}
  // The back key: sound, the dialog shown, play, feedback and exit hidden (playerobj1 stays).
  void update() override;

  void Play();
  void Continue();
  void Exit();
  void ButtonYes();
  void ButtonNo();
  void FeedBack() {}

 private:
  void sound();
  void setButtons(bool on, bool withPlayer);
  void* exitClass = nullptr;  // Android-side handles, not used on this platform
  void* exitClassObject = nullptr;
};

}  // namespace quillon
