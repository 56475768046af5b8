// Quillonlocal, the start-up scene controller, and XML, the stage of the configuration documents.
//
// For now this file holds only what the configuration parser and the fetch read and write: the
// document stage, the published instance and the home-ad cover panel. The rest of the
// controller (its scene fields, per-frame steps, routines and the two fetch callbacks) comes
// with the start-up scene and is added to this same class.
#pragma once

#include "platform/engine.h"
#include "platform/runtime.h"
#include "startup/network_handler.h"

// Which configuration document is being processed. The numbers are part of the format.
enum class XML { Local = 0, Global = 1, AGlobal = 2 };

// "local", "global", "account": for messages and the maker's tool.
const char* xmlStageName(XML stage);

class Quillonlocal : public ZEBNetworkHandlerDelegate {
 public:
  // ---- static state (process lifetime, reset with the rest of the static state)
  static XML xmltype;                                // which document is being processed
  static ql::Instance<Quillonlocal> Quillonlocal_ins;  // the live instance, set when the scene starts

  // ---- scene fields read by others
  ql::Ref<ql::GameObject> panelhomead;  // cover panel of the home ad; hidden when no ad will follow
};
