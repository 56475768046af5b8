// WatchVideoCaller: the button behaviour that asks for a rewarded video and pays for it.
#pragma once

#include "ads/ads_main_manager_controller.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace ql {
class Text;
}

namespace quillon {

class WatchVideoCaller : public ql::Behaviour {
 public:
  ql::Ref<ql::Text> cointext;  // configured in the scene; shows the running earnings when set
  int rewardamount = 0;        // coins this object has granted

  void awake() override;
  void onDestroy() override;
  // Drops every reward handler, subscribes this object's, and asks the manager for a video.
  void showvideo();

 private:
  void increasetext(ql::Object* sender, const AdEventArgs& args);
};

}  // namespace quillon
