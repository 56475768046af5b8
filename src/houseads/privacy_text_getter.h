// Placeholder of PrivacyTextGetter, the start-up privacy text and splash loader: the component exists on the start-up controller's object and its load does nothing yet.
#pragma once

#include "platform/engine.h"

class PrivacyTextGetter : public ql::Behaviour {
 public:
  void onloadprivacycontent() {}
};
