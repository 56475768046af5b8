// The level props: barrels, a fence, sandbags, shipping containers, a wall with trim, stairs,
// a street lamp, low plants, a crate and a pallet. Each is a root named after it holding
// "Mesh", standing on the ground at its origin (the crate: centred on it), +Z its front.
#pragma once

#include "glb_writer.h"

namespace gen {

struct PropModel {
  const char* file;
  ModelDesc model;
};
std::vector<PropModel> makeProps();

}  // namespace gen
