// libFuzzer target: arbitrary bytes as a .glb or .gltf model. A model is either refused with one
// line naming it or loads into nodes that form a forest and meshes whose indices name their
// vertices, and instantiates; never a crash, an allocation past the limits or undefined behaviour.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/engine.h"
#include "platform/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ql::Engine* engine = new ql::Engine();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ql::ModelLimits limits;  // small, so the fuzzer's memory stays small
  limits.maxNodes = 4096;
  limits.maxAccessorCount = 1u << 16;
  limits.maxValues = 1u << 20;
  limits.maxImageBytes = 16u << 20;
  std::string error;
  const ql::ModelPtr model = ql::loadModelFromBytes(bytes, "fuzz.glb", &error, limits);
  if (!model) {
    if (error.rfind("fuzz.glb: ", 0) != 0 || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  std::size_t children = 0;
  for (const ql::ModelNode& n : model->nodes) children += n.children.size();
  if (children + model->roots.size() != model->nodes.size()) std::abort();  // a forest
  for (const auto& prims : model->meshes)
    for (const ql::ModelPrimitive& p : prims)
      for (std::uint32_t i : p.mesh->indices)
        if (i >= p.mesh->vertices.size()) std::abort();
  ql::GameObject& root = engine->createObject("Model");
  ql::instantiateModel(*model, root);
  engine->destroyImmediate(root);
  return 0;
}
