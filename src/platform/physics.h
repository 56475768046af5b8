// Physics bodies as scripts address them. Only the body component exists so far: a Rigidbody
// keeps the switches that scripts set and read (isKinematic: scripted motion owns the object,
// the simulation leaves it alone). No simulation steps it yet; the physics layer will extend
// this class rather than replace it.
#pragma once

#include "platform/engine.h"

namespace ql {

class Rigidbody : public Behaviour {
 public:
  bool isKinematic = false;
};

}  // namespace ql
