// The generator's model description (engine axes: +X right, +Y up, +Z forward) and its
// writer to .glb through tinygltf, which mirrors it into glTF's right-handed axes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace gen {

// Triangles with normals; optional texture coordinates and four bone influences a vertex.
struct MeshPart {
  std::vector<glm::vec3> positions, normals;
  std::vector<glm::vec2> uvs;
  std::vector<std::uint32_t> indices;
  std::vector<glm::u16vec4> joints;
  std::vector<glm::vec4> weights;
  glm::vec4 color{1.0f};     // sRGB (written as glTF's linear factor)
  glm::vec3 emission{0.0f};  // sRGB, as color
  float metallic = 0.0f, roughness = 0.8f;
  int image = -1;        // base colour: index into ModelDesc::images
  int normalImage = -1;  // tangent-space normal map
  int ormImage = -1;     // R occlusion, G roughness, B metal (one image for both slots)
  int emissiveImage = -1;
  std::string material;  // the material's name (default "<node>_<n>")
  bool doubleSided = false;
  bool alphaBlend = false;
};

struct NodeDesc {
  std::string name;
  int parent = -1;
  glm::vec3 translation{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::vector<MeshPart> parts;  // one glTF mesh of these primitives
  bool skinned = false;         // the parts are bent by the model's skin
  float lodError = -1;          // a coarser copy "<name>_LOD<n>": how far it strays (metres)
};

struct ChannelDesc {
  int node = 0;
  bool translation = false;  // else rotation
  bool step = false;
  std::vector<float> times;
  std::vector<glm::vec3> positions;
  std::vector<glm::quat> rotations;
};

struct ClipDesc {
  std::string name;
  std::vector<ChannelDesc> channels;
};

struct ImageDesc {
  std::string name;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

struct ModelDesc {
  std::vector<NodeDesc> nodes;
  std::vector<int> joints;  // the skin's bones (node indices)
  std::vector<ClipDesc> clips;
  std::vector<ImageDesc> images;
  int addNode(std::string name, int parent, glm::vec3 t, glm::quat r = glm::quat(1, 0, 0, 0));
  int find(const std::string& name) const;
  glm::mat4 worldMatrix(int node) const;
};

// Four bone influences as a skin wants them: each joint once, heaviest first, weights summing to
// 1, unused slots joint 0 with weight 0 (a repeated joint is an error to a glTF reader).
void tidyInfluences(glm::u16vec4& joints, glm::vec4& weights);

// Writes the model as a binary glTF file; false with a message on standard error when it cannot.
bool writeGlb(const ModelDesc& model, const std::string& path);

}  // namespace gen
