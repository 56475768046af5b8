// Models as objects: shipped model paths, the once-per-process cache, instantiation of nodes
// as transforms with renderers, and the skinned mesh renderer's bones and bounds.
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/core/slot_list.h"
#include "platform/model.h"
#include "platform/web.h"

namespace ql {

// A linear scan in stored order, so the first of several clips with the same name wins; no match
// gives null.
ClipPtr Model::clip(const std::string& clipName) const {
  for (const ClipPtr& c : clips)
    if (c->name == clipName) return c;
  return nullptr;
}

// The result indexes model.nodes. With duplicate names the lowest index is returned, and -1 stands
// for no match, so callers test the sign before indexing.
int Model::findNode(const std::string& nodeName) const {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].name == nodeName) return static_cast<int>(i);
  return -1;
}

// An existing file wins over a shipped name. The error_code overload makes a filesystem failure
// count as "not a file" instead of throwing. With no such file, "tree" becomes contentPath() +
// "/models/tree.glb", which is not checked for existence here.
std::string modelPath(const std::string& nameOrPath) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(nameOrPath, ec)) return nameOrPath;
  return contentPath() + "/models/" + nameOrPath + ".glb";
}

// The key is the resolved path, so a shipped name and its spelled-out path reach the same entry
// when the strings match. A hit returns the shared object and leaves *error untouched.
ModelPtr sharedModel(const std::string& nameOrPath, std::string* error) {
  static std::map<std::string, ModelPtr> cache;
  const std::string path = modelPath(nameOrPath);
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  ModelPtr m = loadModel(path, error);
  // A failed load is not stored, so the next call for that path tries the file again.
  if (m) cache.emplace(path, m);
  return m;
}

// Works in three passes: create the objects, attach renderers, then hang the detail levels on the
// skinned renderers. The return value is the parent passed in, not a new object.
GameObject& instantiateModel(const Model& model, GameObject& parent) {
  // Indexed like model.nodes; null marks a node the walk never reached, which the later passes
  // test for.
  std::vector<GameObject*> objects(model.nodes.size(), nullptr);
  // Parents before children: walk from the roots. loadModel gives a forest; a model put together
  // otherwise may not be one, so a node is made once at most, and what names a node never made
  // (or none) is passed over.
  const auto made = [&](int index) -> GameObject* {
    return index >= 0 && static_cast<std::size_t>(index) < objects.size() ? objects[static_cast<std::size_t>(index)]
                                                                          : nullptr;
  };
  std::vector<std::pair<int, GameObject*>> stack;
  // Pushed in reverse because the stack pops from the back, so roots, and children below, are
  // created in their listed order.
  for (auto it = model.roots.rbegin(); it != model.roots.rend(); ++it) stack.emplace_back(*it, &parent);
  while (!stack.empty()) {
    auto [index, under] = stack.back();
    stack.pop_back();
    // The range test must come before made(), and a node that already has an object is dropped,
    // which also ends cycles.
    if (index < 0 || static_cast<std::size_t>(index) >= model.nodes.size() || made(index)) continue;
    const ModelNode& n = model.nodes[static_cast<std::size_t>(index)];
    GameObject& o = under->createChild(n.name);
    o.transform().localPosition = n.pose.position;
    o.transform().localRotation = n.pose.rotation;
    o.transform().localScale = n.pose.scale;
    objects[static_cast<std::size_t>(index)] = &o;
    for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) stack.emplace_back(*c, &o);
  }
  // "<base>_LOD<n>" nodes: their meshes are levels of detail of base's renderers.
  auto lodBase = [&](const ModelNode& n) {
    // For "Body_LOD1" with lodError 0 or more this finds the node "Body". A negative lodError, or
    // a base name that no node has, gives -1 and the node is treated as an ordinary one.
    const std::size_t at = n.name.rfind("_LOD");
    if (at == std::string::npos || n.lodError < 0) return -1;
    return model.findNode(n.name.substr(0, at));
  };
  std::vector<std::vector<SkinnedMeshRenderer*>> skinnedOf(model.nodes.size());
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const ModelNode& n = model.nodes[i];
    // Detail levels get no renderer of their own, otherwise they would be drawn on top of their
    // base.
    if (!objects[i] || n.mesh < 0 || n.mesh >= static_cast<int>(model.meshes.size()) || lodBase(n) >= 0) continue;
    for (const ModelPrimitive& p : model.meshes[static_cast<std::size_t>(n.mesh)]) {
      const ModelSkin* skinOf = n.skin >= 0 && n.skin < static_cast<int>(model.skins.size())
                                    ? &model.skins[static_cast<std::size_t>(n.skin)]
                                    : nullptr;
      // One joint without an object rejects the whole skin, since every joint is dereferenced
      // below; the primitive then gets a plain MeshRenderer.
      if (skinOf && std::any_of(skinOf->joints.begin(), skinOf->joints.end(), [&](int j) { return !made(j); }))
        skinOf = nullptr;
      if (p.skin && skinOf) {
        const ModelSkin& skin = *skinOf;
        auto& r = objects[i]->addComponent<SkinnedMeshRenderer>();
        r.mesh = p.mesh;
        // Copied because the inverse bind matrices come from the node's skin; writing them into
        // p.skin would change data held by the shared model.
        auto weights = std::make_shared<SkinWeights>(*p.skin);
        weights->inverseBind = skin.inverseBind;
        r.skin = weights;
        // Joint order is kept: skinMatrices pairs bones[i] with inverseBind[i].
        for (int j : skin.joints) r.bones.push_back(&made(j)->transform());
        r.material = p.material;
        skinnedOf[i].push_back(&r);
      } else {
        auto& r = objects[i]->addComponent<MeshRenderer>();
        r.mesh = p.mesh;
        r.material = p.material;
      }
    }
  }
  // A separate pass, as a level may be listed before its base and needs the base's renderers to
  // exist.
  for (const ModelNode& n : model.nodes) {
    const int base = lodBase(n);
    if (base < 0 || n.mesh < 0 || n.mesh >= static_cast<int>(model.meshes.size()) || n.skin < 0 ||
        static_cast<std::size_t>(base) >= skinnedOf.size())
      continue;
    const auto& prims = model.meshes[static_cast<std::size_t>(n.mesh)];
    auto& renderers = skinnedOf[static_cast<std::size_t>(base)];
    // Primitives and renderers are paired by position, up to the shorter list.
    for (std::size_t k = 0; k < prims.size() && k < renderers.size(); ++k) {
      if (!prims[k].skin) continue;
      auto weights = std::make_shared<SkinWeights>(*prims[k].skin);
      weights->inverseBind = renderers[k]->skin->inverseBind;
      renderers[k]->lods.push_back({prims[k].mesh, weights, n.lodError});
    }
  }
  // Ascending error puts the finest level first, whatever the node order.
  for (auto& list : skinnedOf)
    for (SkinnedMeshRenderer* r : list)
      std::sort(r->lods.begin(), r->lods.end(), [](const auto& a, const auto& b) { return a.error < b.error; });
  return parent;
}

// ---------------------------------------------------------------------------------------------
// SkinnedMeshRenderer

namespace {
detail::SlotList<SkinnedMeshRenderer>& registry() {
  static detail::SlotList<SkinnedMeshRenderer> r;
  return r;
}
}  // namespace

const std::vector<SkinnedMeshRenderer*>& SkinnedMeshRenderer::all() { return registry().items(); }

// The accessor gives the list a reference to this renderer's own slot_; add and remove must use
// the same field.
void SkinnedMeshRenderer::onEnable() {
  detail::countRendererEnabled();
  registry().add(this, [](SkinnedMeshRenderer* r) -> std::size_t& { return r->slot_; });
}

void SkinnedMeshRenderer::onDisable() {
  registry().remove(this, [](SkinnedMeshRenderer* r) -> std::size_t& { return r->slot_; });
}

void SkinnedMeshRenderer::onDestroy() { onDisable(); }

// Encloses bone positions, not vertices, so boundsPadding has to cover the skin around them. Bones
// at x 0 and 2 with padding 0.5 span -0.5 to 2.5. Without bones the box is a point at the object's
// position.
Bounds SkinnedMeshRenderer::worldBounds() const {
  if (bones.empty()) return {transform().position(), transform().position()};
  // Starts inside out so that the first bone sets both corners.
  Bounds b{glm::vec3(1e30f), glm::vec3(-1e30f)};
  for (const Transform* t : bones) {
    const glm::vec3 p = t->position();
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  b.min -= glm::vec3(boundsPadding);
  b.max += glm::vec3(boundsPadding);
  return b;
}

// Each result is bone-to-world times inverse bind, taking a bind-pose vertex to world space. out
// is resized to the bone count.
void SkinnedMeshRenderer::skinMatrices(std::vector<glm::mat4>& out) const {
  // A bone whose parent is an earlier bone builds on that one's world matrix, so the rig is
  // walked once instead of once per bone up to the root.
  if (parentSlots_.size() != bones.size() || parentsOf_ != bones) {
    parentsOf_ = bones;
    parentSlots_.assign(bones.size(), -1);
    // Only earlier bones qualify as parents, because world_[p] must already be computed when bone
    // i is reached. A bone listed before its parent keeps -1 and takes the full localToWorldMatrix
    // path.
    for (std::size_t i = 0; i < bones.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (bones[i]->parent() == bones[j]) parentSlots_[i] = static_cast<int>(j);
  }
  world_.resize(bones.size());
  out.resize(bones.size());
  for (std::size_t i = 0; i < bones.size(); ++i) {
    const int p = parentSlots_[i];
    // The parent may have been changed since: check it still is.
    world_[i] = p >= 0 && bones[i]->parent() == bones[static_cast<std::size_t>(p)]
                    ? world_[static_cast<std::size_t>(p)] * bones[i]->localMatrix()
                    : bones[i]->localToWorldMatrix();
    // A bone without an inverse bind matrix uses identity.
    const glm::mat4 inv = skin && i < skin->inverseBind.size() ? skin->inverseBind[i] : glm::mat4(1.0f);
    out[i] = world_[i] * inv;
  }
}

}  // namespace ql
