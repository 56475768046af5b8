// The level props: barrels, a fence, sandbags, a shipping container, a wall with trim, stairs,
// a street lamp, low plants, a crate, a pallet and the pilot's wrecked seat. Each is a root
// named after it holding "Mesh", standing on the ground at its origin (+Z its front).
#pragma once

#include "glb_writer.h"

namespace gen {

struct PropModel {
  const char* file;
  ModelDesc model;
};
std::vector<PropModel> makeProps();

}  // namespace gen
