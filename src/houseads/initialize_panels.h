// InitializePanels: loads the privacy and withdraw panel pictures when its object is created.
#pragma once

#include <optional>
#include <string>

#include "platform/engine.h"

namespace quillon {

class InitializePanels : public ql::Behaviour {
 public:
  ql::Ref<ql::GameObject> PrivacyPanel;   // with a UI image
  ql::Ref<ql::GameObject> WithdrawPanel;  // with a UI image
  std::optional<std::string> imagePath1, imagePath2;

  void awake() override;
};

}  // namespace quillon
