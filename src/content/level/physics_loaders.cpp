// The physics and navigation components' loaders: colliders with their own materials, bodies,
// the scene's navigation surface and navigation agents.
#include <fmt/format.h>

#include "content/level/level_loader.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace quillon {

namespace {

// Reads the physics and navigation fields of a level entry into freshly added components. Each
// loader passes the component's current value as the fallback, so a field missing from the level
// keeps the engine's default. Sizes that must not be zero go through one helper, since the lower
// bound given to number still admits 0, while speeds and drags may be zero. The three collider
// loaders read their own shape first and then share one function for centre, surface, trigger flag
// and friction. The last function registers the loaders under the type names used in level files.
float positive(const ql::DataTable& f, std::string_view key, float fallback) {
  const double v = f.number(key, fallback, 0.0);
  if (v <= 0) f.fail(key, "must be above 0");
  return static_cast<float>(v);
}

// Fields every collider has (surface: what a bullet striking it throws up); friction, static_friction, bounciness, rolling_friction and
// spinning_friction give it its own material.
void colliderFields(ql::Collider& c, const ql::DataTable& f) {
  c.center = f.vec3("center", c.center);
  // What it is made of, when not what the object wears (level_loader.h: LevelContext::surface).
  c.surface = f.text("surface", c.surface);
  c.isTrigger = f.flag("is_trigger", c.isTrigger);
  // The collider's material is touched only when at least one of these fields is given. A collider
  // that names none of them never reaches c.material().
  if (f.has("friction") || f.has("static_friction") || f.has("bounciness") || f.has("rolling_friction") ||
      f.has("spinning_friction")) {
    ql::PhysicMaterial& m = c.material();
    m.dynamicFriction = static_cast<float>(f.number("friction", m.dynamicFriction, 0.0));
    // Falls back to the dynamic friction just read, so the order of these two lines matters. With
    // friction = 0.3 and no static_friction, both become 0.3.
    m.staticFriction = static_cast<float>(f.number("static_friction", m.dynamicFriction, 0.0));
    m.bounciness = static_cast<float>(f.number("bounciness", m.bounciness, 0.0, 1.0));
    // These two are written only when present, because the fallback of 0 would otherwise replace
    // the material's own value.
    if (f.has("rolling_friction")) m.rollingFriction = static_cast<float>(f.number("rolling_friction", 0.0, 0.0));
    if (f.has("spinning_friction")) m.spinningFriction = static_cast<float>(f.number("spinning_friction", 0.0, 0.0));
  }
}

void loadBoxCollider(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  auto& c = o.addComponent<ql::BoxCollider>();
  c.size = f.vec3("size", c.size);
  // vec3 is given no range here, so the sides are checked after reading. A flat box with one side
  // of 0 is refused too.
  if (c.size.x <= 0 || c.size.y <= 0 || c.size.z <= 0) f.fail("size", "every side must be above 0");
  colliderFields(c, f);
}

void loadSphereCollider(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  auto& c = o.addComponent<ql::SphereCollider>();
  c.radius = positive(f, "radius", c.radius);
  colliderFields(c, f);
}

void loadCapsuleCollider(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  auto& c = o.addComponent<ql::CapsuleCollider>();
  c.radius = positive(f, "radius", c.radius);
  c.height = positive(f, "height", c.height);
  const std::string axis = f.text("direction", "y");
  if (axis != "x" && axis != "y" && axis != "z") f.fail("direction", "expected \"x\", \"y\" or \"z\"");
  // Turns the letter into an axis number: "x" gives 0, "y" gives 1 and "z" gives 2. The check
  // above guarantees one of these letters, so axis[0] exists and the result stays in range.
  c.direction = axis[0] - 'x';
  colliderFields(c, f);
}

void loadRigidbody(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  auto& b = o.addComponent<ql::Rigidbody>();
  b.mass = positive(f, "mass", b.mass);
  b.drag = static_cast<float>(f.number("drag", b.drag, 0.0));
  b.angularDrag = static_cast<float>(f.number("angular_drag", b.angularDrag, 0.0));
  b.useGravity = f.flag("use_gravity", b.useGravity);
  b.isKinematic = f.flag("is_kinematic", b.isKinematic);
  b.detectCollisions = f.flag("detect_collisions", b.detectCollisions);
  // Can only switch interpolation on. Writing false, or leaving the field out, keeps the body's
  // default mode.
  if (f.flag("interpolate", false)) b.interpolation = ql::RigidbodyInterpolation::Interpolate;
  // Adds the rotation bits with an or, so constraints the body already has are kept.
  if (f.flag("freeze_rotation", false)) b.constraints |= ql::kFreezeRotation;
}

void loadNavMeshSurface(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  // A reference into the new component, so the lines below write its settings directly.
  ql::NavMeshSettings& s = o.addComponent<ql::NavMeshSurface>().settings;
  s.agentRadius = positive(f, "agent_radius", s.agentRadius);
  s.agentHeight = positive(f, "agent_height", s.agentHeight);
  s.maxClimb = static_cast<float>(f.number("max_climb", s.maxClimb, 0.0));
  s.maxSlope = static_cast<float>(f.number("max_slope", s.maxSlope, 0.0, 89.0));
  s.cellSize = positive(f, "cell_size", s.cellSize);
  s.cellHeight = positive(f, "cell_height", s.cellHeight);
}

void loadNavMeshAgent(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  auto& a = o.addComponent<ql::NavMeshAgent>();
  a.speed = static_cast<float>(f.number("speed", a.speed, 0.0));
  a.acceleration = static_cast<float>(f.number("acceleration", a.acceleration, 0.0));
  a.angularSpeed = static_cast<float>(f.number("angular_speed", a.angularSpeed, 0.0));
  a.stoppingDistance = static_cast<float>(f.number("stopping_distance", a.stoppingDistance, 0.0));
  a.radius = positive(f, "radius", a.radius);
  a.height = positive(f, "height", a.height);
  // Read without a lower limit, unlike the other numbers here, so a negative offset is accepted.
  a.baseOffset = static_cast<float>(f.number("base_offset", a.baseOffset));
  a.updatePosition = f.flag("update_position", a.updatePosition);
  a.updateRotation = f.flag("update_rotation", a.updateRotation);
}

}  // namespace

void addPhysicsComponentLoaders(ComponentLoaders& loaders) {
  loaders.add("BoxCollider", loadBoxCollider);
  loaders.add("SphereCollider", loadSphereCollider);
  loaders.add("CapsuleCollider", loadCapsuleCollider);
  loaders.add("Rigidbody", loadRigidbody);
  loaders.add("NavMeshSurface", loadNavMeshSurface);
  loaders.add("NavMeshAgent", loadNavMeshAgent);
}

}  // namespace quillon
