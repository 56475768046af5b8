// The level reader: objects and their poses, and the registry of component loaders.
#include "content/level/level_loader.h"

#include <fmt/format.h>

#include "platform/physics.h"
#include "platform/web.h"

namespace quillon {

// Turns a level table into scene objects in one pass, in file order. For each object it finds the
// parent, creates the object, records its name, sets the pose and then passes each component entry
// to the loader registered for its type. The loaders share a LevelContext, through which later
// objects find earlier ones and a renderer or model tells the object's colliders their surface.
// Fields left unread at the end of a component, an object or the level are errors, so each known
// field must be read before its check.
std::string dataFile(std::string_view rel) { return ql::contentPath() + "/data/" + std::string(rel); }

ql::GameObject* LevelContext::find(std::string_view name) const {
  auto it = objects.find(name);
  return it == objects.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// Registry

ComponentLoaders& ComponentLoaders::game() {
  // The initialiser runs once, on the first call, and later calls return the same registry.
  static ComponentLoaders* loaders = [] {
    auto* l = new ComponentLoaders;  // kept for the process: scenes build until the very end
    addGameComponentLoaders(*l);
    return l;
  }();
  return *loaders;
}

void ComponentLoaders::add(std::string type, ComponentLoader loader) { loaders_[std::move(type)] = std::move(loader); }

// The pointer refers to the map's own entry, so a later add for the same type changes what it
// points to.
const ComponentLoader* ComponentLoaders::find(std::string_view type) const {
  auto it = loaders_.find(type);
  return it == loaders_.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentLoaders::types() const {
  std::vector<std::string> out;
  for (const auto& [type, loader] : loaders_) out.push_back(type);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Objects

void loadLevel(ql::Scene& scene, const ql::DataTable& level, LevelContext& context, const ComponentLoaders& loaders) {
  // The value is dropped, but reading it marks the field as known for the rejectUnread at the end.
  level.text("name", "");  // for whoever reads the file
  for (const ql::DataTable& o : level.tables("object")) {
    const std::string name = o.requiredText("name");
    ql::GameObject* parent = nullptr;
    if (o.has("parent")) {
      const std::string parentName = o.requiredText("parent");
      parent = context.find(parentName);
      if (!parent) o.fail("parent", fmt::format("no earlier object is named \"{}\"", parentName));
    }
    ql::GameObject& object = parent ? parent->createChild(name) : scene.createObject(name);
    context.objects[name] = &object;
    if (o.has("tag")) object.setTag(o.requiredText("tag"));
    ql::Transform& t = object.transform();
    t.localPosition = o.vec3("position", t.localPosition);
    if (o.has("rotation")) t.setLocalEulerAngles(o.vec3("rotation", {}));
    t.localScale = o.vec3("scale", t.localScale);
    // Runs after position, which it looks from, and after rotation, which it replaces when both
    // are given.
    if (o.has("look_at")) t.lookAt(o.vec3("look_at", {}));
    // Without this an object would inherit the surface of the one before it.
    context.surface.clear();
    for (const ql::DataTable& c : o.tables("components")) {
      const std::string type = c.requiredText("type");
      const ComponentLoader* loader = loaders.find(type);
      if (!loader) c.fail("type", fmt::format("no component type \"{}\"", type));
      (*loader)(object, c, context);
      c.rejectUnread();
    }
    if (!context.surface.empty())
      for (ql::Collider* collider : object.getComponents<ql::Collider>())
        if (collider->surface.empty()) collider->surface = context.surface;
    // Left until the components are built, so they are added while the object is still active.
    if (!o.flag("active", true)) object.setActive(false);
    o.rejectUnread();
  }
  level.rejectUnread();
}

void loadLevelFile(ql::Scene& scene, std::string_view rel, LevelContext& context, const ComponentLoaders& loaders) {
  loadLevel(scene, ql::loadDataFile(dataFile(rel)), context, loaders);
}

}  // namespace quillon
