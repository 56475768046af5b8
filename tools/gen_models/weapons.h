// The weapons (pistol, rifle, shotgun, rocket launcher) with their named grip and muzzle
// children and clips, the rocket, and the bullet-hole decal.
#pragma once

#include "glb_writer.h"

namespace gen {

ModelDesc makePistol();
ModelDesc makeRifle();
ModelDesc makeShotgun();
ModelDesc makeRocketLauncher();
ModelDesc makeRocket();
ModelDesc makeBulletHole();

}  // namespace gen
