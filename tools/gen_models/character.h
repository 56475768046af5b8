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
  glm::vec4 hair{0.2f, 0.13f, 0.08f, 1};
  float bulk = 1.0f;                // torso, shoulder and arm thickness
  float limbs = 1.0f;               // leg and forearm thickness
  bool helmet = false;              // a rounded helmet over the head
  bool pads = false;                // shoulder pads
  bool vest = false;                // a vest over the torso
  bool hood = false;                // a hood over the head and a scarf over the mouth
  bool hairCut = true;              // short hair (hidden under a helmet or hood)
  const char* gearSet = "polymer";  // the material set of the gear
};

// The rig's nodes and joints (under a root named rootName) and the skinned body.
ModelDesc makeCharacter(const std::string& rootName, const CharacterLook& look);
// Every clip of the character's controllers, keyed to the rig's bones.
void addCharacterClips(ModelDesc& model);

}  // namespace gen
