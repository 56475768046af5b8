// The mannequin's rig and skinned body: tapered tubes and ellipsoids per bone (round shoulders,
// knees, hands with fingers and a thumb, a face with eyes, brows, nose, mouth and ears),
// clothing parts with their own materials, and the looks' gear (helmet, pads, vest, hood).
#include "character.h"

#include <algorithm>

#include "shapes.h"
#include "surfaces.h"

namespace gen {

const std::vector<BoneDef> kRig = {
    {"Hips", nullptr, {0, 1.00f, 0}},
    {"Spine", "Hips", {0, 0.10f, 0}},
    {"Chest", "Spine", {0, 0.18f, 0}},
    {"Neck", "Chest", {0, 0.22f, 0}},
    {"Head", "Neck", {0, 0.10f, 0}},
    {"LeftUpperArm", "Chest", {-0.20f, 0.17f, 0}},
    {"LeftLowerArm", "LeftUpperArm", {0, -0.28f, 0}},
    {"LeftHand", "LeftLowerArm", {0, -0.25f, 0}},
    {"RightUpperArm", "Chest", {0.20f, 0.17f, 0}},
    {"RightLowerArm", "RightUpperArm", {0, -0.28f, 0}},
    {"RightHand", "RightLowerArm", {0, -0.25f, 0}},
    {"LeftUpperLeg", "Hips", {-0.10f, -0.05f, 0}},
    {"LeftLowerLeg", "LeftUpperLeg", {0, -0.43f, 0}},
    {"LeftFoot", "LeftLowerLeg", {0, -0.42f, 0}},
    {"LeftToes", "LeftFoot", {0, -0.07f, 0.13f}},
    {"RightUpperLeg", "Hips", {0.10f, -0.05f, 0}},
    {"RightLowerLeg", "RightUpperLeg", {0, -0.43f, 0}},
    {"RightFoot", "RightLowerLeg", {0, -0.42f, 0}},
    {"RightToes", "RightFoot", {0, -0.07f, 0.13f}},
};

namespace {

enum Cloth { kShirt, kPants, kSkin, kShoes, kGear, kHair, kEyes, kDark, kCloths };

// How a piece is bent: rigid on its bone, or by one of the body's chains, where the weights
// depend only on the height of the vertex, so pieces that overlap (the pelvis and the belly,
// the vest and the shirt) bend together and never part at a joint.
enum Bend { kRigid, kTorso, kArm, kLeg, kFoot };

// A piece of the body: a tube (or an ellipsoid when round) on a bone.
struct Piece {
  Cloth cloth;
  const char* bone;
  Bend bend;
  glm::vec3 a, b;
  float ra, rb;
  glm::vec2 squash{1, 1};
  bool bulky = false;  // thickened by the look's bulk (else by its limbs)
  bool round = false;  // an ellipsoid at a with radii (ra, rb, squash.x)
  bool fine = false;   // only at the first level of detail
};

// Positions in the bind pose, metres; left side listed, the right mirrored from it.
const std::vector<Piece> kBody = {
    // torso: pelvis, belly, chest, the shoulders' yoke and round shoulders
    {kPants, "Hips", kTorso, {0, 0.86f, 0}, {0, 1.08f, 0}, 0.150f, 0.142f, {1, 0.7f}, true},
    {kShirt, "Spine", kTorso, {0, 1.02f, 0}, {0, 1.26f, 0}, 0.140f, 0.155f, {1, 0.68f}, true},
    {kShirt, "Chest", kTorso, {0, 1.22f, 0.005f}, {0, 1.43f, 0}, 0.162f, 0.172f, {1, 0.64f}, true},
    {kShirt, "Chest", kTorso, {-0.15f, 1.42f, 0}, {0.15f, 1.42f, 0}, 0.068f, 0.068f, {1, 0.9f}, true},
    {kShirt, "LeftUpperArm", kArm, {-0.195f, 1.415f, 0}, {0, 0, 0}, 0.063f, 0.066f, {0.062f, 0}, true, true, true},
    {kSkin, "Neck", kTorso, {0, 1.42f, 0.005f}, {0, 1.62f, 0.01f}, 0.052f, 0.046f},
    // head and face
    {kSkin, "Head", kRigid, {0, 1.715f, 0.005f}, {0, 0, 0}, 0.094f, 0.118f, {0.106f, 0}, false, true},
    {kSkin, "Head", kRigid, {0, 1.652f, 0.035f}, {0, 0, 0}, 0.070f, 0.05f, {0.075f, 0}, false, true, true},  // jaw
    {kSkin, "Head", kRigid, {0, 1.712f, 0.104f}, {0, 0, 0}, 0.015f, 0.026f, {0.02f, 0}, false, true},        // nose
    {kSkin,
     "Head",
     kRigid,
     {-0.093f, 1.71f, -0.005f},
     {0, 0, 0},
     0.014f,
     0.028f,
     {0.02f, 0},
     false,
     true,
     true},  // ear
    {kEyes, "Head", kRigid, {-0.034f, 1.737f, 0.088f}, {0, 0, 0}, 0.017f, 0.011f, {0.014f, 0}, false, true, true},
    {kDark,
     "Head",
     kRigid,
     {-0.034f, 1.737f, 0.099f},
     {0, 0, 0},
     0.0075f,
     0.0075f,
     {0.005f, 0},
     false,
     true,
     true},  // pupil
    {kHair,
     "Head",
     kRigid,
     {-0.036f, 1.758f, 0.099f},
     {0, 0, 0},
     0.022f,
     0.005f,
     {0.008f, 0},
     false,
     true,
     true},                                                                                                   // brow
    {kDark, "Head", kRigid, {0, 1.668f, 0.101f}, {0, 0, 0}, 0.024f, 0.005f, {0.008f, 0}, false, true, true},  // mouth
    // arms: upper arm, forearm, palm, fingers and thumb
    {kShirt, "LeftUpperArm", kArm, {-0.205f, 1.45f, 0}, {-0.20f, 1.17f, 0}, 0.060f, 0.047f, {1, 1}, true},
    {kSkin, "LeftLowerArm", kArm, {-0.20f, 1.19f, 0}, {-0.20f, 0.935f, 0.003f}, 0.046f, 0.034f},
    {kSkin, "LeftHand", kArm, {-0.20f, 0.935f, 0.004f}, {-0.20f, 0.845f, 0.01f}, 0.036f, 0.040f, {0.5f, 1}},
    {kSkin,
     "LeftHand",
     kRigid,
     {-0.20f, 0.845f, 0.01f},
     {-0.202f, 0.77f, 0.022f},
     0.036f,
     0.030f,
     {0.42f, 0.95f},
     false,
     false,
     true},
    {kSkin,
     "LeftHand",
     kRigid,
     {-0.188f, 0.905f, 0.03f},
     {-0.181f, 0.85f, 0.052f},
     0.012f,
     0.010f,
     {1, 1},
     false,
     false,
     true},
    // legs: thigh, knee, shin, foot and toes
    {kPants, "LeftUpperLeg", kLeg, {-0.10f, 0.96f, 0}, {-0.10f, 0.52f, 0.005f}, 0.088f, 0.060f},
    {kPants,
     "LeftLowerLeg",
     kLeg,
     {-0.10f, 0.545f, 0.012f},
     {0, 0, 0},
     0.052f,
     0.05f,
     {0.045f, 0},
     false,
     true,
     true},  // knee
    {kPants, "LeftLowerLeg", kLeg, {-0.10f, 0.54f, 0.003f}, {-0.10f, 0.12f, -0.005f}, 0.059f, 0.042f},
    {kShoes, "LeftFoot", kFoot, {-0.10f, 0.075f, -0.045f}, {-0.10f, 0.055f, 0.12f}, 0.05f, 0.044f, {1, 0.8f}},
    {kShoes, "LeftToes", kFoot, {-0.10f, 0.045f, 0.12f}, {-0.10f, 0.038f, 0.19f}, 0.04f, 0.034f, {1, 0.7f}},
};

const std::vector<Piece> kHairPieces = {
    {kHair, "Head", kRigid, {0, 1.752f, -0.016f}, {0, 0, 0}, 0.101f, 0.096f, {0.111f, 0}, false, true},
};
const std::vector<Piece> kHelmet = {
    {kGear, "Head", kRigid, {0, 1.772f, -0.012f}, {0, 0, 0}, 0.116f, 0.088f, {0.126f, 0}, false, true},
    {kGear, "Head", kRigid, {0, 1.772f, 0.012f}, {0, 0, 0}, 0.122f, 0.014f, {0.124f, 0}, false, true, true},  // brim
};
const std::vector<Piece> kPads = {
    {kGear, "LeftUpperArm", kArm, {-0.215f, 1.44f, 0}, {0, 0, 0}, 0.088f, 0.062f, {0.092f, 0}, true, true},
};
const std::vector<Piece> kVest = {
    {kGear, "Chest", kTorso, {0, 1.08f, 0}, {0, 1.40f, 0}, 0.178f, 0.186f, {1, 0.7f}, true},
    {kGear, "Hips", kTorso, {0, 0.98f, 0}, {0, 1.03f, 0}, 0.162f, 0.162f, {1, 0.74f}, true},  // belt
};
const std::vector<Piece> kHood = {
    {kShirt, "Head", kRigid, {0, 1.742f, -0.042f}, {0, 0, 0}, 0.124f, 0.136f, {0.132f, 0}, false, true},
    {kShirt, "Neck", kTorso, {0, 1.42f, -0.02f}, {0, 1.6f, -0.035f}, 0.09f, 0.07f, {1, 1}},
    {kGear, "Neck", kTorso, {0, 1.5f, 0}, {0, 1.585f, 0.012f}, 0.074f, 0.066f, {1, 1}},  // scarf
};

std::string mirrorName(const char* name) {
  std::string s = name;
  if (s.rfind("Left", 0) == 0) return "Right" + s.substr(4);
  return s;
}

// A chain: bones from the top down with the height at which each one takes over from the one
// above, and how far (metres) either side of that height the two share the vertex.
struct Chain {
  std::vector<const char*> bones;
  std::vector<float> from;  // from[i]: where bones[i] takes over (i >= 1), falling
  std::vector<float> band;
};
const Chain kTorsoChain{
    {"Head", "Neck", "Chest", "Spine", "Hips"}, {0, 1.60f, 1.50f, 1.28f, 1.10f}, {0, 0.03f, 0.05f, 0.07f, 0.07f}};
const Chain kArmChain{
    {"Chest", "LeftUpperArm", "LeftLowerArm", "LeftHand"}, {0, 1.47f, 1.17f, 0.925f}, {0, 0.05f, 0.06f, 0.025f}};
const Chain kLegChain{
    {"Hips", "LeftUpperLeg", "LeftLowerLeg", "LeftFoot"}, {0, 0.93f, 0.52f, 0.10f}, {0, 0.07f, 0.07f, 0.025f}};

float smooth01(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

}  // namespace

struct Detail;
void buildBody(ModelDesc& m, int body, const CharacterLook& look, const Detail& detail);

// The body at three levels of detail: full, for the distance, for shadows and far away. The
// error is about how far the coarser cross-sections stray from the round ones (r (1 - cos pi/n)
// for the torso's radius).
struct Detail {
  const char* suffix;
  int segments, capRings;
  float ringSpacing;
  int ellipsoidSegments;
  float error;
  bool fine;
};
const Detail kDetails[] = {
    {"", 10, 2, 0.09f, 12, -1, true}, {"_LOD1", 6, 1, 0.2f, 8, 0.025f, false}, {"_LOD2", 4, 1, 1.0f, 6, 0.05f, false}};

ModelDesc makeCharacter(const std::string& rootName, const CharacterLook& look) {
  ModelDesc m;
  const int root = m.addNode(rootName, -1, {0, 0, 0});
  int bodies[3];
  for (int d = 0; d < 3; ++d) {
    bodies[d] = m.addNode(std::string("Body") + kDetails[d].suffix, root, {0, 0, 0});
    m.nodes[static_cast<std::size_t>(bodies[d])].lodError = kDetails[d].error;
  }
  for (const BoneDef& b : kRig) {
    const int parent = b.parent ? m.find(b.parent) : root;
    m.joints.push_back(m.addNode(b.name, parent, b.offset));
  }
  for (int d = 0; d < 3; ++d) buildBody(m, bodies[d], look, kDetails[d]);
  return m;
}

void buildBody(ModelDesc& m, int body, const CharacterLook& look, const Detail& detail) {
  auto jointIndex = [&](const std::string& bone) {
    for (std::size_t i = 0; i < m.joints.size(); ++i)
      if (m.nodes[static_cast<std::size_t>(m.joints[i])].name == bone) return static_cast<std::uint16_t>(i);
    return static_cast<std::uint16_t>(0);
  };
  std::vector<MeshPart> parts(kCloths);
  const glm::vec4 colors[kCloths] = {look.shirt,
                                     look.pants,
                                     look.skin,
                                     look.shoes,
                                     look.gear,
                                     look.hair,
                                     {0.92f, 0.92f, 0.9f, 1},
                                     {0.12f, 0.06f, 0.05f, 1}};
  const char* sets[kCloths] = {"fabric", "fabric", "skin", "polymer", look.gearSet, "fabric", nullptr, nullptr};
  const char* names[kCloths] = {"Shirt", "Trousers", "Skin", "Shoes", "Gear", "Hair", "Eyes", "Features"};
  for (int c = 0; c < kCloths; ++c) {
    MeshPart& p = parts[static_cast<std::size_t>(c)];
    p.color = colors[c];
    p.material = names[c];
    // Only the first level of detail carries the textures; the far ones keep flat colours.
    if (detail.fine && sets[c]) wear(m, p, sets[c]);
    if (!sets[c]) p.roughness = c == kEyes ? 0.3f : 0.6f;
  }

  auto chainWeights = [&](const Chain& chain, bool mirrored, float height, glm::u16vec4& j, glm::vec4& w) {
    auto bone = [&](std::size_t i) { return jointIndex(mirrored ? mirrorName(chain.bones[i]) : chain.bones[i]); };
    std::size_t i = 0;  // the bone whose stretch holds the height
    while (i + 1 < chain.bones.size() && height < chain.from[i + 1]) ++i;
    j = glm::u16vec4(bone(i), 0, 0, 0);
    w = glm::vec4(1, 0, 0, 0);
    // Shared with the bone above near where this one takes over, or with the one below near
    // where that one does.
    if (i >= 1 && height < chain.from[i] + chain.band[i]) {
      const float t = smooth01((height - (chain.from[i] - chain.band[i])) / (2 * chain.band[i]));
      j = glm::u16vec4(bone(i), bone(i - 1), 0, 0);
      w = glm::vec4(1 - t, t, 0, 0);
    } else if (i + 1 < chain.bones.size() && height < chain.from[i + 1] + chain.band[i + 1]) {
      const float t = smooth01((height - (chain.from[i + 1] - chain.band[i + 1])) / (2 * chain.band[i + 1]));
      j = glm::u16vec4(bone(i), bone(i + 1), 0, 0);
      w = glm::vec4(t, 1 - t, 0, 0);
    }
  };

  auto build = [&](const Piece& p, bool mirrored) {
    if (p.fine && !detail.fine) return;
    MeshPart& part = parts[p.cloth];
    const std::string boneName = mirrored ? mirrorName(p.bone) : p.bone;
    const std::uint16_t own = jointIndex(boneName);
    gen::Influence influence;
    switch (p.bend) {
      case kRigid:
        influence = [own](glm::vec3, float, glm::u16vec4& j, glm::vec4& w) {
          j = glm::u16vec4(own, 0, 0, 0);
          w = glm::vec4(1, 0, 0, 0);
        };
        break;
      case kTorso:
      case kArm:
      case kLeg: {
        const Chain& chain = p.bend == kTorso ? kTorsoChain : p.bend == kArm ? kArmChain : kLegChain;
        influence = [&chain, mirrored, &chainWeights](glm::vec3 pos, float, glm::u16vec4& j, glm::vec4& w) {
          chainWeights(chain, mirrored, pos.y, j, w);
        };
        break;
      }
      case kFoot: {
        // The foot shares its heel with the shin; the toes their root with the foot.
        const std::uint16_t other =
            jointIndex(mirrored ? mirrorName(p.bone == std::string("LeftToes") ? "LeftFoot" : "LeftLowerLeg")
                                : (p.bone == std::string("LeftToes") ? "LeftFoot" : "LeftLowerLeg"));
        influence = [own, other](glm::vec3, float along, glm::u16vec4& j, glm::vec4& w) {
          const float mine = 0.5f + 0.5f * std::clamp(along / 0.25f, 0.0f, 1.0f);
          j = glm::u16vec4(own, other, 0, 0);
          w = glm::vec4(mine, 1 - mine, 0, 0);
        };
        break;
      }
    }
    glm::vec3 a = p.a, b = p.b;
    if (mirrored) a.x = -a.x, b.x = -b.x;
    const float k = p.bulky ? look.bulk : look.limbs;
    if (p.round) {
      // Bulk widens a round piece and moves it out with the shoulders.
      glm::vec3 at = a;
      if (p.bulky) at.x *= 1 + (look.bulk - 1) * 0.6f;
      // Small details (eyes, pupils, brows, the mouth, ears, the nose) need few segments.
      const bool small = std::max({p.ra, p.rb, p.squash.x}) < 0.035f;
      addEllipsoid(part, at, glm::vec3(p.ra, p.rb, p.squash.x) * k, small ? 8 : detail.ellipsoidSegments, influence);
    } else {
      if (p.bulky && p.bend == kArm) a.x *= 1 + (look.bulk - 1) * 0.6f, b.x *= 1 + (look.bulk - 1) * 0.6f;
      addTube(part, a, b, p.ra * k, p.rb * k, detail.segments, true, p.squash, influence, detail.capRings,
              detail.ringSpacing);
    }
  };
  auto buildAll = [&](const std::vector<Piece>& pieces) {
    for (const Piece& p : pieces) {
      build(p, false);
      const bool sided = std::string(p.bone).rfind("Left", 0) == 0 || (p.round && p.a.x < -0.01f);
      if (sided) build(p, true);
    }
  };
  buildAll(kBody);
  if (look.hairCut && !look.helmet && !look.hood) buildAll(kHairPieces);
  if (look.helmet) buildAll(kHelmet);
  if (look.pads) buildAll(kPads);
  if (look.vest) buildAll(kVest);
  if (look.hood) buildAll(kHood);
  // Drop empty parts.
  parts.erase(std::remove_if(parts.begin(), parts.end(), [](const MeshPart& p) { return p.indices.empty(); }),
              parts.end());
  NodeDesc& bodyNode = m.nodes[static_cast<std::size_t>(body)];
  bodyNode.skinned = true;
  bodyNode.parts = std::move(parts);
}

}  // namespace gen
