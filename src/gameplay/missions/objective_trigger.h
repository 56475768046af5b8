// ObjectiveTrigger: completes a rescue or secure objective. It sits on what such an objective
// spawns (a hostage, a zone) and reports Progressed once, when the object tagged "Player" comes
// within its radius or when something sends it "Reached".
#pragma once

#include "platform/engine.h"

namespace quillon {

class ObjectiveTrigger : public ql::Behaviour {
 public:
  float radius = 2.5f;  // metres, measured on the ground plane

  void awake() override;
  void update() override;
  // Reports the current objective done (once per trigger).
  void Reached();
  bool reached() const { return reached_; }

 private:
  bool reached_ = false;
};

}  // namespace quillon
