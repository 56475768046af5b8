// Models: glTF 2.0 files (.glb, .gltf) read into nodes, meshes with base colour and texture,
// skins and animation clips; instantiated as objects (every node a transform found by name,
// meshes as renderers); and the SkinnedMeshRenderer that draws a mesh bent by its bones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/render.h"

namespace ql {

// Per-vertex bone influences of a mesh (up to four) and the skin's inverse bind matrices.
struct SkinWeights {
  std::vector<glm::u16vec4> joints;    // indices into the renderer's bones, one per vertex
  std::vector<glm::vec4> weights;      // summing to 1
  std::vector<glm::mat4> inverseBind;  // one per bone
};
using SkinWeightsPtr = std::shared_ptr<const SkinWeights>;

// One drawable part of a mesh (a glTF primitive).
struct ModelPrimitive {
  MeshPtr mesh;
  Material material;
  SkinWeightsPtr skin;  // set for skinned primitives (with the node's skin)
};

struct ModelNode {
  std::string name;
  int parent = -1;
  std::vector<int> children;
  BonePose pose;
  int mesh = -1;  // index into Model::meshes
  int skin = -1;  // index into Model::skins
  // A node "<base>_LOD<n>" holding a coarser copy of base's mesh: how far it strays from the
  // full one (metres, from the node's extras "lodError"); -1 for other nodes.
  float lodError = -1;
};

struct ModelSkin {
  std::vector<int> joints;  // node indices
  std::vector<glm::mat4> inverseBind;
};

// A loaded model. Coordinates are the engine's (+X right, +Y up, +Z forward): the file's
// right-handed axes are mirrored across X on the way in, so a model exported facing +Z
// faces the engine's forward and its left side stays its left.
struct Model {
  std::string name;
  std::vector<ModelNode> nodes;
  std::vector<int> roots;
  std::vector<std::vector<ModelPrimitive>> meshes;
  std::vector<ModelSkin> skins;
  std::vector<ClipPtr> clips;
  ClipPtr clip(const std::string& name) const;
  int findNode(const std::string& name) const;
};
using ModelPtr = std::shared_ptr<const Model>;

// What a model file may ask for. A file past any of these is refused whole, before the memory
// is taken: its numbers are outside input (a count of 4e8 costs nothing to write).
struct ModelLimits {
  std::size_t maxFileBytes = 64u << 20;       // the .glb / .gltf file, and each file it names
  std::size_t maxExternalBytes = 256u << 20;  // all the buffer and image files it names together
  std::size_t maxNodes = 65536;
  int maxDepth = 256;                       // nodes from a root down to the deepest child
  std::size_t maxAccessorCount = 1u << 22;  // elements of one accessor
  std::size_t maxValues = 1u << 25;         // numbers read from all accessors together
  std::size_t maxImageBytes = 256u << 20;   // decoded RGBA of all its pictures together
};

// Reads a .glb or .gltf file; nullptr and *error ("FILE: problem", one line) when it cannot.
// Only regular files are read (the model and the files it names), and only files inside the
// model's own folder: a buffer or image address with ".." or a link out of it is refused. The
// node graph must be a forest: no node its own ancestor, none with two parents, every node
// reached from a root within limits.maxDepth. Pictures go through decodeImage.
ModelPtr loadModel(const std::string& path, std::string* error = nullptr, const ModelLimits& limits = {});
// The same from the bytes of a file (a .glb when they start with "glTF", else glTF JSON);
// `name` names it in errors. Such a model names no other files: only embedded data is read.
ModelPtr loadModelFromBytes(const std::string& bytes, const std::string& name, std::string* error = nullptr,
                            const ModelLimits& limits = {});
// The shipped models: name ("mannequin", "pistol", ...) under the build's assets/models, or a
// path as it stands when it names a file.
std::string modelPath(const std::string& nameOrPath);
// Loads a shipped model once per process (the same pointer afterwards); nullptr when missing.
ModelPtr sharedModel(const std::string& nameOrPath, std::string* error = nullptr);

// Builds the model's nodes under parent (or as children of a new root object named after the
// model): every node becomes an object with the node's name and local pose; meshes get
// MeshRenderers, skinned meshes SkinnedMeshRenderers bound to the joints' transforms.
// Returns the object holding the model's roots.
GameObject& instantiateModel(const Model& model, GameObject& parent);

// A mesh deformed by bones: every vertex follows up to four bones' transforms by its weights.
// The bones are transforms in the scene (the rig); the renderer's own transform is not used.
class SkinnedMeshRenderer : public Behaviour {
 public:
  MeshPtr mesh;
  SkinWeightsPtr skin;
  std::vector<Transform*> bones;
  Material material;
  // Coarser copies, finest first: the renderer draws the coarsest whose error (metres) stays
  // under a pixel on screen (two texels in the shadow map).
  struct Level {
    MeshPtr mesh;
    SkinWeightsPtr skin;
    float error = 0;
  };
  std::vector<Level> lods;
  bool castShadows = true;
  bool receiveShadows = true;
  // World bounds: around the bones, grown by the mesh's reach from them.
  Bounds worldBounds() const;
  float boundsPadding = 0.35f;
  // The drawn frame on which a camera last drew it (0: never); see drawnFrame().
  std::uint64_t lastDrawnFrame = 0;
  // The skinning matrices (bone world matrix times inverse bind), written into out.
  void skinMatrices(std::vector<glm::mat4>& out) const;

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  static const std::vector<SkinnedMeshRenderer*>& all();

 private:
  std::size_t slot_ = static_cast<std::size_t>(-1);
  mutable std::vector<Transform*> parentsOf_;  // the bones parentSlots_ was worked out for
  mutable std::vector<int> parentSlots_;       // per bone: the index of its parent bone, or -1
  mutable std::vector<glm::mat4> world_;
};

}  // namespace ql
