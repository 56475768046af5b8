// The humanoid mannequin: its rig (bone table), skinned body and clips.
#pragma once

#include <map>
#include <string>

#include "glb_writer.h"

namespace gen {

// A bone of the rig: name, parent name and offset from the parent in the bind pose (all bind
// rotations are identity, so a bone's local axes are the body's: +X right, +Y up, +Z forward).
struct BoneDef {
  const char* name;
  const char* parent;
  glm::vec3 offset;
};
extern const std::vector<BoneDef> kRig;

struct CharacterLook {
  glm::vec4 shirt, pants, skin, shoes, gear;
  float bulk = 1.0f;       // torso and arm thickness
  bool helmet = false;     // the enemy's silhouette: helmet, shoulder pads, vest
};

// The rig's nodes and joints (under a root named rootName) and the skinned body.
ModelDesc makeCharacter(const std::string& rootName, const CharacterLook& look);
// Every clip of the character's controllers, keyed to the rig's bones.
void addCharacterClips(ModelDesc& model);

}  // namespace gen
