// Placeholder of FuLLInster_ImageSaver, the full-screen image pre-fetch: its published instance stays empty, so reaching it throws until the saver itself lands.
#pragma once

#include "platform/engine.h"
#include "platform/runtime.h"

class FuLLInster_ImageSaver : public ql::Behaviour {
 public:
  static ql::Instance<FuLLInster_ImageSaver> instance;
  bool is_firstAvailable = false;  // the first entry of the image list is on disk
  bool is_iterationdone = false;   // every entry has been gone through
};
