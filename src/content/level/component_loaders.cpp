// The game's component loaders: drawing, camera and light, spawn points, the player's
// Controller with its key bindings file, the player character, its camera and its model.
#include <fmt/format.h>

#include "content/gameplay_scene.h"
#include "content/level/level_loader.h"
#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/input/controller.h"
#include "gameplay/player/player_behaviour.h"
#include "platform/animation.h"
#include "platform/input.h"
#include "platform/model.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace quillon {

namespace {

// [r, g, b] or [r, g, b, a] in 0-255.
ql::Color color(const ql::DataTable& f, std::string_view key, ql::Color fallback) {
  // An absent key comes back as an empty list, which selects the fallback. Otherwise the list
  // holds three or four numbers, so c[0] to c[2] can be read without a further check.
  const std::vector<double> c = f.numbers(key, 3, 4);
  if (c.empty()) return fallback;
  for (double v : c)
    if (v < 0 || v > 255) f.fail(key, "components are 0 to 255");
  // Scales a 0-255 component to 0-1. For example [255, 51, 0] becomes {1.0, 0.2, 0.0}, with alpha
  // 1.0 because no fourth number was given.
  const auto byte = [](double v) { return static_cast<float>(v) / 255.0f; };
  return {byte(c[0]), byte(c[1]), byte(c[2]), c.size() == 4 ? byte(c[3]) : 1.0f};
}

// The procedural meshes by name and their size fields.
ql::MeshPtr mesh(const ql::DataTable& f) {
  // Each shape reads only the fields it uses and returns. A field of another shape, such as height
  // on a sphere, therefore stays unread and is reported by the rejectUnread call in loadLevel.
  const std::string kind = f.requiredText("mesh");
  // Wrapped in a lambda so that the field is read just for the round shapes. Reading it up front
  // would make segments on a box or plane pass unnoticed.
  const auto segments = [&] { return f.integer("segments", 16, 4, 256); };
  if (kind == "box") return ql::Mesh::box(f.vec3("size", {1, 1, 1}));
  if (kind == "plane") {
    const std::vector<double> size = f.numbers("size", 2, 2);
    const float uv = static_cast<float>(f.number("uv_repeat", 1.0, 0.0));
    if (size.empty()) return ql::Mesh::plane(10.0f, 10.0f, uv);
    return ql::Mesh::plane(static_cast<float>(size[0]), static_cast<float>(size[1]), uv);
  }
  const float radius = static_cast<float>(f.number("radius", 0.5, 0.0));
  if (kind == "sphere") return ql::Mesh::sphere(radius, segments());
  const float height = static_cast<float>(f.number("height", 2.0, 0.0));
  if (kind == "capsule") return ql::Mesh::capsule(radius, height, segments());
  if (kind == "cylinder") return ql::Mesh::cylinder(radius, height, segments());
  // Reached when no shape matched. There is no return after it, so the function relies on fail
  // throwing.
  f.fail("mesh", fmt::format("no mesh \"{}\" (box, plane, sphere, capsule, cylinder)", kind));
}

// Builds the renderer in layers: mesh, colour, material set, then single overrides. Each later
// step reads or replaces what the earlier one left, so the order matters.
void loadMeshRenderer(ql::GameObject& o, const ql::DataTable& f, LevelContext& level) {
  ql::MeshRenderer& r = o.addComponent<ql::MeshRenderer>();
  r.mesh = mesh(f);
  r.material.color = color(f, "color", r.material.color);
  // A material set of the build's textures, tinted by color; uv_scale (metres per repeat)
  // gives the mesh texture coordinates in world metres.
  if (f.has("material")) {
    const std::string name = f.requiredText("material");
    std::string error;
    const std::shared_ptr<const ql::Material> set = ql::materialSet(name, &error);
    if (!set) f.fail("material", error);
    // The assignment of the whole set on the next line overwrites the colour read above, so the
    // tint is saved first and put back afterwards.
    const ql::Color tint = r.material.color;
    r.material = *set;
    r.material.color = tint;
    level.surface = name;  // what the object's colliders are made of
  }
  if (f.has("uv_scale")) {
    const float metres = static_cast<float>(f.number("uv_scale", 1.0, 1e-3));
    // Replaces the mesh built above, so it has to follow it. The scale is already final here,
    // because loadLevel sets the object's pose before it runs the component loaders.
    r.mesh = ql::withWorldUvs(*r.mesh, o.transform().lossyScale(), metres);
  }
  // Read after the material set is copied in, so an omitted metallic or roughness keeps the set's
  // value and a given one overrides it.
  r.material.metallic = static_cast<float>(f.number("metallic", r.material.metallic, 0.0, 1.0));
  r.material.roughness = static_cast<float>(f.number("roughness", r.material.roughness, 0.0, 1.0));
  r.castShadows = f.flag("cast_shadows", r.castShadows);
  r.receiveShadows = f.flag("receive_shadows", r.receiveShadows);
}

void loadCamera(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  ql::Camera& c = o.addComponent<ql::Camera>();
  c.backgroundColor = color(f, "background", c.backgroundColor);
  c.fieldOfView = static_cast<float>(f.number("field_of_view", c.fieldOfView, 1.0, 179.0));
  c.nearClipPlane = static_cast<float>(f.number("near", c.nearClipPlane, 1e-4));
  c.farClipPlane = static_cast<float>(f.number("far", c.farClipPlane, 1e-3));
  // Compares the final values, whether given or default. A level that only raises near past the
  // default far is also stopped here, with the error on far.
  if (c.farClipPlane <= c.nearClipPlane) f.fail("far", "must lie beyond near");
}

void loadLight(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  ql::Light& l = o.addComponent<ql::Light>();
  l.color = color(f, "color", l.color);
  l.intensity = static_cast<float>(f.number("intensity", l.intensity, 0.0));
  l.shadows = f.flag("shadows", l.shadows);
  l.shadowDistance = static_cast<float>(f.number("shadow_distance", l.shadowDistance, 0.0));
}

void loadSpawnPoint(ql::GameObject& o, const ql::DataTable& f, LevelContext& level) {
  const int index = f.requiredInteger("index", 0, 4095);
  // emplace does not overwrite an existing key, and its second result is false for a duplicate.
  // Each index therefore belongs to one object, and a repeat stops the load before the component
  // is added.
  if (!level.spawnPoints.emplace(index, &o).second)
    f.fail("index", fmt::format("spawn point {} is given twice", index));
  o.addComponent<SpawnPoint>().index = index;
}

// One binding: { key = "Space", button = "Jump" }.
KeyInfo binding(const ql::DataTable& f, std::string_view key) {
  const std::optional<ql::DataTable> t = f.table(key);
  // A binding left out of the file gives an empty KeyInfo. loadController still assigns it, so it
  // replaces any default the Controller's field had.
  if (!t) return {};
  const std::string name = t->requiredText("key");
  const auto code = ql::keyFromName(name);
  if (!code) t->fail("key", fmt::format("no key \"{}\"", name));
  KeyInfo k{*code, t->requiredText("button")};
  // The entry is a table of its own, so its unknown fields are checked here, once both known ones
  // have been read.
  t->rejectUnread();
  return k;
}

// The Controller's options in the level, its bindings from the bindings file.
void loadController(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  Controller& c = o.addComponent<Controller>();
  c.automaticPickUp = f.flag("automatic_pick_up", c.automaticPickUp);
  c.automaticClimb = f.flag("automatic_climb", c.automaticClimb);
  c.canCrouch = f.flag("can_crouch", c.canCrouch);
  c.canSwitchAimSide = f.flag("can_switch_aim_side", c.canSwitchAimSide);
  // Only the two spellings pass the check below, so the later choice can treat anything that is
  // not "hold" as toggle.
  const std::string aim = f.text("aim_mode", "hold");
  if (aim != "hold" && aim != "toggle") f.fail("aim_mode", "expected \"hold\" or \"toggle\"");
  c.aimMode = aim == "hold" ? Controller::AimMode::Hold : Controller::AimMode::Toggle;

  // From here on the fields come from a second table, so problems with keys and buttons are
  // reported through b, while the options above are reported through f.
  const ql::DataTable b = ql::loadDataFile(dataFile(f.text("bindings", "bindings.toml")));
  // Pairs each table name in the bindings file with the Controller field it fills. A new fixed
  // binding needs an entry here, or the final rejectUnread will refuse its table.
  for (auto [name, field] : {std::pair{"JumpKey", &c.JumpKey},
                             {"RunKey", &c.RunKey},
                             {"CrouchKey", &c.CrouchKey},
                             {"ShootKey", &c.ShootKey},
                             {"AimKey", &c.AimKey},
                             {"SwitchAimSideKey", &c.SwitchAimSideKey},
                             {"ReloadKey", &c.ReloadKey},
                             {"PickUpWeaponKey", &c.PickUpWeaponKey},
                             {"EquipWeaponKey", &c.EquipWeaponKey}})
    *field = binding(b, name);
  // A list of any length, appended in file order. Unlike the named bindings above, each entry must
  // be complete: a missing key or button is an error.
  for (const ql::DataTable& slot : b.tables("keyCodes")) {
    const std::string name = slot.requiredText("key");
    const auto code = ql::keyFromName(name);
    if (!code) slot.fail("key", fmt::format("no key \"{}\"", name));
    c.keyCodes.push_back({*code, slot.requiredText("button")});
    slot.rejectUnread();
  }
  // Has to stay after the loop over the named bindings and the keyCodes list, since it reports
  // whatever neither of them has read, such as a misspelt binding name.
  b.rejectUnread();
}

void loadPlayerBehaviour(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  PlayerBehaviour& p = o.addComponent<PlayerBehaviour>();
  // Comes before the fields are read because max_life is written straight into the object that
  // p.life() returns.
  p.ensureParts();
  // Uses the field's current value as the fallback, so a number missing from the level leaves the
  // component's default in place. The last argument is the lowest value accepted.
  const auto number = [&](const char* key, float& field, double min) {
    field = static_cast<float>(f.number(key, field, min));
  };
  PlayerBehaviour::Movement& m = p.movement;
  number("max_life", p.life().MaxLife, 1e-6);
  number("crouch_speed", m.crouchSpeed, 0.0);
  number("walk_speed", m.walkSpeed, 0.0);
  number("run_speed", m.runSpeed, 0.0);
  number("aim_walk_speed", m.aimWalkSpeed, 0.0);
  number("jump_force", m.jumpForce, 0.0);
  number("character_height", m.characterHeight, 1e-3);
  number("crouch_height", m.crouchHeight, 1e-3);
  m.ragdollWhenFall = f.flag("ragdoll_when_fall", m.ragdollWhenFall);
}

void loadCameraBehaviour(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  CameraBehaviour& c = o.addComponent<CameraBehaviour>();
  // Both numbers or none: a list of any other length is refused, and an absent one keeps the
  // component's own offset.
  const std::vector<double> offset = f.numbers("camera_offset", 2, 2);
  if (!offset.empty()) c.cameraOffset = {static_cast<float>(offset[0]), static_cast<float>(offset[1])};
  c.maxDistance = static_cast<float>(f.number("max_distance", c.maxDistance, 0.1));
  c.aimDifference = static_cast<float>(f.number("aim_difference", c.aimDifference, 0.0));
  c.mouseSensitivity = static_cast<float>(f.number("mouse_sensitivity", c.mouseSensitivity, 0.0));
  c.recoilInfluence = f.flag("recoil_influence", c.recoilInfluence);
  // The pitch the camera starts with, degrees down.
  c.camAngleZ = static_cast<float>(f.number("pitch", c.camAngleZ, -60.0, 89.0));
}

// What the shipped props are mostly made of (the material set of their largest part).
struct PropSurface {
  // Compared with the whole model name, so a variant such as barrel_blue needs its own entry
  // beside barrel.
  std::string_view model;
  const char* surface;
};
// A model that is not listed leaves level.surface untouched, so a surface set by an earlier
// MeshRenderer on the same object still counts.
constexpr PropSurface kPropSurfaces[] = {
    {"barrel", "painted_metal"},
    {"barrel_blue", "painted_metal"},
    {"container", "painted_metal"},
    {"container_blue", "painted_metal"},
    {"lamp", "painted_metal"},
    {"fence", "wood"},
    {"crate", "wood"},
    {"pallet", "wood"},
    {"sandbags", "fabric"},
    {"wall_trim", "brick"},
    {"stairs", "concrete"},
    {"bush", "grass"},
    {"tufts", "grass"},
};

// A shipped model built under the object, with an Animator on the model's root (the object
// holding the rig) running a shipped animator controller. A prop's colliders on the object
// take its surface.
void loadCharacterModel(ql::GameObject& o, const ql::DataTable& f, LevelContext& level) {
  const std::string name = f.requiredText("model");
  std::string error;
  const ql::ModelPtr model = ql::sharedModel(name, &error);
  if (!model) f.fail("model", error);
  for (const PropSurface& p : kPropSurfaces)
    if (p.model == name) level.surface = p.surface;
  ql::GameObject& holder = ql::instantiateModel(*model, o);
  // A model without an animator, such as a plain prop, is finished here. The surface has already
  // been set above, so it applies in both cases.
  if (!f.has("animator")) return;
  const std::string file = f.requiredText("animator");
  const ql::ControllerPtr controller = ql::loadAnimatorController(ql::animatorsFolder() + "/" + file + ".json", &error);
  if (!controller) f.fail("animator", error);
  // The Animator goes on the holder's first child, or on the holder itself when the model produced
  // no children.
  ql::Transform* root = holder.transform().childCount() > 0 ? holder.transform().child(0) : &holder.transform();
  ql::Animator& animator = root->gameObject().addComponent<ql::Animator>();
  // The clips come from the model and the controller from its own file, so one controller file can
  // be named together with different models.
  animator.setClips(model->clips);
  animator.setController(controller);
}

}  // namespace

// The strings are the "type" values that level files use, so renaming one breaks the files that
// name it. ComponentLoaders::game() calls this while its static is still being initialised, so
// nothing called from here may call game(). The groups added last would replace an earlier loader
// of the same name.
void addGameComponentLoaders(ComponentLoaders& loaders) {
  loaders.add("MeshRenderer", loadMeshRenderer);
  loaders.add("Camera", loadCamera);
  loaders.add("Light", loadLight);
  loaders.add("SpawnPoint", loadSpawnPoint);
  loaders.add("Controller", loadController);
  loaders.add("PlayerBehaviour", loadPlayerBehaviour);
  loaders.add("CameraBehaviour", loadCameraBehaviour);
  loaders.add("CharacterModel", loadCharacterModel);
  addPhysicsComponentLoaders(loaders);
  addWeaponComponentLoaders(loaders);
  addUiComponentLoaders(loaders);
  addOptionsComponentLoaders(loaders);
}

}  // namespace quillon
