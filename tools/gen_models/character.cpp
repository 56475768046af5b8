// The mannequin's rig and skinned body: tapered tubes per bone, weighted half and half with
// the neighbouring bone at each joint so elbows, knees and the waist bend smoothly.
#include "character.h"

#include "shapes.h"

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

enum Cloth { kShirt, kPants, kSkin, kShoes, kGear, kCloths };

// A piece of the body: a tube (or an ellipsoid when round) on a bone, blended with
// `blendWith` over its first quarter.
struct Piece {
  Cloth cloth;
  const char* bone;
  const char* blendWith;  // at the start; nullptr: rigid
  glm::vec3 a, b;
  float ra, rb;
  glm::vec2 squash{1, 1};
  bool bulky = false;  // thickened by the look's bulk
  bool round = false;  // an ellipsoid at a with radii (ra, rb, squash.x)
};

// Positions in the bind pose, metres; left side listed, the right mirrored from it.
const std::vector<Piece> kBody = {
    {kPants, "Hips", nullptr, {0, 0.88f, 0}, {0, 1.08f, 0}, 0.150f, 0.140f, {1, 0.68f}, true},
    {kShirt, "Spine", "Hips", {0, 1.06f, 0}, {0, 1.26f, 0}, 0.140f, 0.155f, {1, 0.66f}, true},
    {kShirt, "Chest", "Spine", {0, 1.24f, 0}, {0, 1.44f, 0}, 0.160f, 0.175f, {1, 0.62f}, true},
    {kShirt, "Chest", nullptr, {-0.17f, 1.42f, 0}, {0.17f, 1.42f, 0}, 0.070f, 0.070f, {1, 1}, true},
    {kSkin, "Neck", "Chest", {0, 1.44f, 0}, {0, 1.60f, 0}, 0.050f, 0.045f},
    {kSkin, "Head", nullptr, {0, 1.715f, 0.005f}, {0, 0, 0}, 0.095f, 0.120f, {0.108f, 0}, false, true},
    {kSkin, "Head", nullptr, {0, 1.715f, 0.102f}, {0, 0, 0}, 0.020f, 0.028f, {0.022f, 0}, false, true},  // nose
    {kShirt, "LeftUpperArm", "Chest", {-0.20f, 1.45f, 0}, {-0.20f, 1.17f, 0}, 0.058f, 0.046f, {1, 1}, true},
    {kSkin, "LeftLowerArm", "LeftUpperArm", {-0.20f, 1.17f, 0}, {-0.20f, 0.93f, 0}, 0.045f, 0.034f},
    {kSkin, "LeftHand", "LeftLowerArm", {-0.20f, 0.93f, 0.005f}, {-0.20f, 0.80f, 0.01f}, 0.040f, 0.032f, {0.55f, 1}},
    {kPants, "LeftUpperLeg", "Hips", {-0.10f, 0.95f, 0}, {-0.10f, 0.52f, 0}, 0.085f, 0.060f},
    {kPants, "LeftLowerLeg", "LeftUpperLeg", {-0.10f, 0.52f, 0}, {-0.10f, 0.11f, 0}, 0.058f, 0.042f},
    {kShoes, "LeftFoot", "LeftLowerLeg", {-0.10f, 0.07f, -0.04f}, {-0.10f, 0.05f, 0.12f}, 0.048f, 0.042f, {1, 0.8f}},
    {kShoes, "LeftToes", "LeftFoot", {-0.10f, 0.04f, 0.12f}, {-0.10f, 0.035f, 0.19f}, 0.038f, 0.032f, {1, 0.7f}},
};

// The enemy's gear: a helmet, shoulder pads and a vest.
const std::vector<Piece> kGearPieces = {
    {kGear, "Head", nullptr, {0, 1.76f, -0.005f}, {0, 0, 0}, 0.118f, 0.085f, {0.128f, 0}, false, true},
    {kGear, "LeftUpperArm", nullptr, {-0.21f, 1.44f, 0}, {0, 0, 0}, 0.085f, 0.060f, {0.090f, 0}, false, true},
    {kGear, "Chest", "Spine", {0, 1.18f, 0}, {0, 1.40f, 0}, 0.185f, 0.200f, {1, 0.68f}},
};

std::string mirrorName(const char* name) {
  std::string s = name;
  if (s.rfind("Left", 0) == 0) return "Right" + s.substr(4);
  return s;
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
};
const Detail kDetails[] = {{"", 10, 3, 0.09f, 16, -1}, {"_LOD1", 6, 1, 0.2f, 8, 0.025f}, {"_LOD2", 4, 1, 1.0f, 6, 0.05f}};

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
  NodeDesc& bodyNode = m.nodes[static_cast<std::size_t>(body)];
  bodyNode.skinned = true;
  bodyNode.parts.resize(kCloths);
  const glm::vec4 colors[kCloths] = {look.shirt, look.pants, look.skin, look.shoes, look.gear};
  for (int c = 0; c < kCloths; ++c) bodyNode.parts[static_cast<std::size_t>(c)].color = colors[c];

  auto build = [&](const Piece& p, bool mirrored) {
    MeshPart& part = bodyNode.parts[p.cloth];
    const std::string bone = mirrored ? mirrorName(p.bone) : p.bone;
    const std::uint16_t own = jointIndex(bone);
    const std::uint16_t other = p.blendWith ? jointIndex(mirrored ? mirrorName(p.blendWith) : p.blendWith) : own;
    const gen::Influence influence = [own, other](float along, glm::u16vec4& j, glm::vec4& w) {
      const float share = std::clamp(along / 0.25f, 0.0f, 1.0f);  // own bone's share past the first quarter
      const float mine = 0.5f + 0.5f * share;
      j = glm::u16vec4(own, other, 0, 0);
      w = glm::vec4(mine, 1 - mine, 0, 0);
    };
    glm::vec3 a = p.a, b = p.b;
    if (mirrored) a.x = -a.x, b.x = -b.x;
    const float k = p.bulky ? look.bulk : 1.0f;
    if (p.round) {
      const gen::Influence rigid = [own](float, glm::u16vec4& j, glm::vec4& w) {
        j = glm::u16vec4(own, 0, 0, 0);
        w = glm::vec4(1, 0, 0, 0);
      };
      addEllipsoid(part, a, glm::vec3(p.ra, p.rb, p.squash.x) * k, detail.ellipsoidSegments, rigid);
    } else {
      addTube(part, a, b, p.ra * k, p.rb * k, detail.segments, true, p.squash, influence, detail.capRings, detail.ringSpacing);
    }
  };
  auto buildAll = [&](const std::vector<Piece>& pieces) {
    for (const Piece& p : pieces) {
      build(p, false);
      if (std::string(p.bone).rfind("Left", 0) == 0) build(p, true);
    }
  };
  buildAll(kBody);
  if (look.helmet) buildAll(kGearPieces);
  // Drop empty parts (the player has no gear).
  auto& parts = bodyNode.parts;
  parts.erase(std::remove_if(parts.begin(), parts.end(), [](const MeshPart& p) { return p.indices.empty(); }), parts.end());
}

}  // namespace gen
