// RateMe: the rate panel's two buttons. Rate now reports the choice and opens the store's
// rating page; both reveal the daily reward afterwards when daily rewards are on.
#pragma once

#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class RateMe : public ql::Behaviour {
 public:
  ql::Ref<ql::GameObject> RatePanel;  // the panel; the buttons leave it as it is

  void awake() override;
  void start() override {}
  void RateNow();
  void RateLater();
};

}  // namespace quillon
