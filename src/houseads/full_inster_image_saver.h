// FuLLInster_ImageSaver: downloads every full-screen house image of the configuration into the
// persistent-data folder, one after the other, and says when the first one is ready.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class FuLLInster_ImageSaver : public ql::Behaviour {
 public:
  static ql::Instance<FuLLInster_ImageSaver> instance;
  static constexpr const char* fullinster_key = "%fullinster";

  std::string url, tempaddpackage;
  int iterateicon = 0;
  bool is_firstAvailable = false;  // the first entry of the image list is on disk
  bool is_iterationdone = false;   // every entry has been gone through

  void awake() override;
  // On activation the saver already knows whether the first picture is on disk (a second start
  // with it cached can show the home picture at once, before start() runs the pre-fetch).
  void onEnable() override;
  void start() override;
  void load_fullinsterimage();

 private:
  ql::Routine prefetch();
};

}  // namespace quillon
