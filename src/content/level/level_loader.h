// Levels as data: a level file lists objects (name, parent, tag, pose) each with a list of
// components and their fields; each component type is read by a loader from a registry, so a
// new kind of component joins the data by registering its loader, not by editing this one.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data.h"
#include "platform/engine.h"

namespace quillon {

// The shipped data files live in the build's asset folder: contentPath()/data/REL.
std::string dataFile(std::string_view rel);

// What the loaders of one level share while it builds.
struct LevelContext {
  ql::Scene& scene;
  // The level's objects by name, the last of each name (parents and references).
  std::map<std::string, ql::GameObject*, std::less<>> objects;
  // The missions' spawn points by index (SpawnPoint components).
  std::map<int, ql::GameObject*> spawnPoints;
  // What the object being built is made of: the material set of its MeshRenderer or its prop
  // model's. Once its components are built, each of its colliders that names no `surface` of
  // its own takes this one (what a bullet striking it throws up).
  std::string surface{};
  ql::GameObject* find(std::string_view name) const;
};

// Adds and configures one component from its fields (the table of one components[] entry; its
// "type" is already read). A problem is reported with fields.fail(field, problem).
using ComponentLoader = std::function<void(ql::GameObject& object, const ql::DataTable& fields, LevelContext& level)>;

class ComponentLoaders {
 public:
  // The registry with the game's loaders (content/level/component_loaders.cpp), made once.
  static ComponentLoaders& game();

  // A second loader for a type replaces the first.
  void add(std::string type, ComponentLoader loader);
  const ComponentLoader* find(std::string_view type) const;
  std::vector<std::string> types() const;

 private:
  std::map<std::string, ComponentLoader, std::less<>> loaders_;
};

// Builds the level's objects into scene, in file order. Object fields:
//   name (required), parent (an earlier object's name), tag, active (true),
//   position, rotation (Euler degrees), scale: local, [x, y, z]; look_at: a world point,
//   components: [{ type = "...", fields... }, ...]
// Unknown fields and component types are errors; every error is a ql::DataError
// "FILE: field: problem".
void loadLevel(ql::Scene& scene, const ql::DataTable& level, LevelContext& context,
               const ComponentLoaders& loaders = ComponentLoaders::game());
// The same from a file of the build's data folder (levels/arena.toml).
void loadLevelFile(ql::Scene& scene, std::string_view rel, LevelContext& context,
                   const ComponentLoaders& loaders = ComponentLoaders::game());

// Registers the game's built-in component loaders: MeshRenderer, Camera, Light, SpawnPoint,
// Controller (its key bindings from a data file), PlayerBehaviour, CameraBehaviour and
// CharacterModel.
void addGameComponentLoaders(ComponentLoaders& loaders);
// Registers the physics and navigation loaders (content/level/physics_loaders.cpp):
// BoxCollider, SphereCollider, CapsuleCollider, Rigidbody, NavMeshSurface, NavMeshAgent.
void addPhysicsComponentLoaders(ComponentLoaders& loaders);
// Registers the UI loaders (content/level/ui_loaders.cpp): Rect, Image, Text, Button, Click;
// and the options screen's rows (content/options_screen.cpp): Option, KeyBinding.
void addUiComponentLoaders(ComponentLoaders& loaders);
void addOptionsComponentLoaders(ComponentLoaders& loaders);
// Registers the weapon loader (content/level/weapon_loaders.cpp): Weapon { kind }.
void addWeaponComponentLoaders(ComponentLoaders& loaders);

// Marks a spawn point of the level: the missions' entries spawn at spawn point index.
class SpawnPoint : public ql::Behaviour {
 public:
  int index = 0;
};

}  // namespace quillon
