// FirebaseInitial: asks the Firebase SDK to check its dependencies when its scene starts.
#pragma once

#include "platform/engine.h"

namespace quillon {

class FirebaseInitial : public ql::Behaviour {
 public:
  // Logs "FirebaseApp is Ready", or the two errors naming the status, when the answer comes.
  void start() override;
};

}  // namespace quillon
