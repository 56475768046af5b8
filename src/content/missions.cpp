// The mission file, the templates it spawns and the table as the objectives handler's missions.
#include "content/missions.h"

#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "content/enemies.h"
#include "content/level/level_loader.h"
#include "content/radar_hud.h"
#include "gameplay/health/health_manager.h"
#include "gameplay/health/reaction_controller.h"
#include "gameplay/map/map_marker.h"
#include "gameplay/missions/objective_trigger.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/effects.h"
#include "platform/log.h"
#include "platform/model.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace quillon {

namespace {

struct TypeName {
  const char* name;
  ObjectiveTypes type;
  const char* kind;  // spawned by default
};
// The third column is used when an objective gives no kind of its own: a "rescue" without one
// spawns "Hostage". Such a default must be known to templateNamed() or be an enemy kind of the
// file, or readMissions() turns the objective down.
constexpr TypeName kTypes[] = {{"kill", ObjectiveTypes::kill, "Enemy"},
                               {"rescue", ObjectiveTypes::rescue, "Hostage"},
                               {"secure", ObjectiveTypes::secure, "SecureZone"}};

struct Table {
  std::vector<MissionData> missions;
  std::vector<EnemyKind> enemies;
};
Table*& cachedTable() {
  static Table* table = nullptr;
  return table;
}
// Drops the table so that the next table() call reads the file again. References and pointers
// obtained earlier from missionTable(), enemyKinds(), enemyKindNamed() or missionStatement() point
// into the old table and must not be kept across this.
const ql::StaticReset kReset([] {
  delete cachedTable();
  cachedTable() = nullptr;
});

// Reads the file on first use and hands out the same table afterwards. The pointer is stored only
// once both readers have succeeded, so a bad file throws to the caller, leaves nothing half filled
// behind, and is read again on the next call.
const Table& table() {
  if (!cachedTable()) {
    const ql::DataTable file = ql::loadDataFile(dataFile("missions.toml"));
    auto* t = new Table;
    try {
      t->missions = readMissions(file);
      t->enemies = readEnemyKinds(file);
    } catch (...) {
      delete t;
      throw;
    }
    cachedTable() = t;
  }
  return *cachedTable();
}

// A mesh shared by every copy of a template (one instanced draw), kept for the whole process:
// it is never freed at exit, when the renderer's queues may already be gone.
const ql::MeshPtr& shared(ql::MeshPtr mesh) { return *new ql::MeshPtr(std::move(mesh)); }

// The object's icon on the radar.
void mark(ql::GameObject& o, ql::Color color, float size = 9.0f) {
  MapMarker& m = o.addComponent<MapMarker>();
  m.markerSprite = markerDot(color);
  m.markerSize = size;
}

// Adds a visible part as a child, so that its offset moves the drawing and not the object's own
// origin, where the colliders and behaviours sit. The renderer is returned for further changes, as
// the secure zone's pad needs to turn its shadow off.
ql::MeshRenderer& body(ql::GameObject& o, ql::MeshPtr mesh, ql::Color color, glm::vec3 offset) {
  ql::GameObject& part = o.createChild("Body");
  part.transform().localPosition = offset;
  ql::MeshRenderer& r = part.addComponent<ql::MeshRenderer>();
  r.mesh = std::move(mesh);
  r.material.color = color;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The mission file

std::vector<MissionData> readMissions(const ql::DataTable& file) {
  // The enemy kinds are needed before the missions, because an objective may name one of them as
  // what it spawns.
  const std::vector<EnemyKind> enemies = readEnemyKinds(file);
  // A kind is accepted if it is a built-in template or an enemy kind of this file.
  // buildMissionTable() depends on this check: it dereferences the result of templateNamed()
  // without testing it.
  const auto spawnable = [&](const std::string& kind) {
    if (templateNamed(kind)) return true;
    for (const EnemyKind& e : enemies)
      if (e.kind == kind) return true;
    return false;
  };
  std::vector<MissionData> missions;
  for (const ql::DataTable& m : file.tables("mission")) {
    MissionData mission;
    mission.name = m.requiredText("name");
    mission.statement = m.requiredText("statement");
    mission.difficulty = m.integer("difficulty", 1, 1, 100);
    // A mission without a level key keeps the default that MissionData starts with. The check
    // below applies to that default too; "level_2" passes it, while "Level 2" fails on the capital
    // and the space.
    mission.level = m.text("level", mission.level);
    // A level is a file name under levels/: letters, digits and underscores only.
    if (mission.level.empty() || mission.level.size() > 64 ||
        mission.level.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
      m.fail("level", fmt::format("\"{}\" is not a level name (lower-case letters, digits, _)", mission.level));
    for (const ql::DataTable& o : m.tables("objectives")) {
      ObjectiveData objective;
      const std::string type = o.requiredText("type");
      const TypeName* known = nullptr;
      for (const TypeName& t : kTypes)
        if (type == t.name) known = &t;
      // The code after this relies on fail() not returning, since known is dereferenced on the
      // next line.
      if (!known) o.fail("type", fmt::format("no objective type \"{}\" (kill, rescue, secure)", type));
      objective.type = known->type;
      objective.kind = o.text("kind", known->kind);
      if (!spawnable(objective.kind)) o.fail("kind", fmt::format("nothing to spawn is called \"{}\"", objective.kind));
      // Each number is an index into the spawn point list given to buildMissionTable() and stands
      // for one object, so [0, 3, 3] asks for three objects, two of them at point 3. The upper
      // bound cannot be checked here, because the scene's points are not known yet.
      objective.spawnPoints = o.integers("spawn_points", 0);
      if (objective.spawnPoints.empty()) o.fail("spawn_points", "an objective needs at least one spawn point");
      // Has to follow the last read of the objective's keys: a new key must be read above this
      // line or files that use it are refused. The same goes for the calls on the mission and on
      // the whole file.
      o.rejectUnread();
      mission.objectives.push_back(std::move(objective));
    }
    if (mission.objectives.empty()) m.fail("objectives", "a mission needs at least one objective");
    m.rejectUnread();
    missions.push_back(std::move(mission));
  }
  if (missions.empty()) file.fail("mission", "the file has no mission");
  file.rejectUnread();
  return missions;
}

const std::vector<MissionData>& missionTable() { return table().missions; }

// An index outside the table yields the "arena" level instead of an error, unlike
// missionStatement(), which throws for the same index.
std::string missionLevel(int index) {
  const std::vector<MissionData>& t = missionTable();
  if (index < 0 || index >= static_cast<int>(t.size())) return "arena";
  return t[static_cast<std::size_t>(index)].level;
}

const std::vector<EnemyKind>& enemyKinds() { return table().enemies; }

// Returns a pointer into the cached table, or null for a kind the file does not define; the
// built-in template names are not looked up here.
const EnemyKind* enemyKindNamed(std::string_view kind) {
  for (const EnemyKind& e : enemyKinds())
    if (e.kind == kind) return &e;
  return nullptr;
}

int missionCount() { return static_cast<int>(missionTable().size()); }

// The text belongs to the cached table, so the caller must not free it or hold it past a reset of
// the table.
const char* missionStatement(int index) {
  if (index < 0 || index >= missionCount()) throw std::out_of_range(fmt::format("no mission {}", index));
  return missionTable()[static_cast<std::size_t>(index)].statement.c_str();
}

// ---------------------------------------------------------------------------------------------
// Templates

void PlaceholderEnemy::awake() { bind("OnDeath", &PlaceholderEnemy::OnDeath); }

void PlaceholderEnemy::OnDeath() {
  // A second death message for the same enemy must not count as another kill.
  if (dead_) return;
  dead_ = true;
  // The body lies down and stops taking part in the physics: the ray of a later shot passes
  // over it and nothing trips on it.
  transform().setEulerAngles({90.0f, transform().eulerAngles().y, 0.0f});
  if (auto* rb = getComponent<ql::Rigidbody>()) rb->isKinematic = true;
  if (auto* c = getComponent<ql::CapsuleCollider>()) c->setEnabled(false);
  // The health bar hangs on a direct child of the enemy; hiding that child keeps the bar from
  // floating over the body.
  for (ql::Transform* child : transform().children())
    if (child->gameObject().getComponent<CharacterHealthBarUI>()) child->gameObject().setActive(false);
  // The kill is reported last, once the body is already out of play. Without a handler the enemy
  // still dies, and only the mission count goes without it.
  if (ObjectivesHandler* handler = ObjectivesHandler::instance.get()) handler->EnemyKilled();
  else ql::log::warning("enemy died but there is no objectives handler");
}

// Gives an enemy its health, blood effect, sounds and hit reactions. The rigged body must already
// be in place when this is called, since the animator is searched for among the children; a body
// without one, such as the plain capsule, keeps the reaction controller's defaults.
void addEnemyHealth(ql::GameObject& o) {
  ql::GameObject& blood = o.createChild("Blood");
  blood.transform().localPosition = {0, 1.3f, 0.3f};
  ql::addEffect(blood, "blood_spray");
  // The spray would otherwise start as soon as the enemy is spawned, without a hit.
  for (ql::ParticleSystem* p : blood.getComponents<ql::ParticleSystem>()) p->settings.playOnAwake = false;
  HealthManager& health = o.addComponent<HealthManager>();
  health.Health = kEnemyHealth;
  health.HealthBarPrefab = CharacterHealthBarUI::barTemplate();
  health.HitClip = ql::AudioClip::load("hit");
  health.DieClip = ql::AudioClip::load("death");
  o.addComponent<ql::AudioSource>();
  ReactionController& reactions = o.addComponent<ReactionController>();
  // A rigged body's animator carries the reaction layer ("Reactions", above its base layer):
  // a round plays the clip of the side it struck.
  // (found with inactive ones: a template's objects wake only once it is built)
  if (ql::Animator* animator = o.getComponentInChildren<ql::Animator>(true)) {
    reactions.ThisAnimator = ql::Ref<ql::Animator>(animator);
    reactions.ReactionLayer = 1;
    reactions.Default.State = "HitFront";
    reactions.SideStates = {"HitFront", "HitBack", "HitLeft", "HitRight"};
  }
}

const ql::Template& enemyTemplate() {
  static const ql::Template t{"Enemy", [](ql::GameObject& o) {
                                o.setTag("Enemy");
                                static const ql::MeshPtr& capsule = shared(ql::Mesh::capsule(0.4f, 1.8f));
                                static const ql::MeshPtr& head = shared(ql::Mesh::box({0.5f, 0.2f, 0.3f}));
                                body(o, capsule, ql::Color::rgb8(150, 52, 46), {0, 0.9f, 0});
                                // Set forward of the capsule's axis, the box shows which way the
                                // enemy faces.
                                body(o, head, ql::Color::rgb8(40, 40, 40), {0, 1.5f, 0.25f});
                                // A body that stands upright: hits find its capsule, explosions
                                // shove it.
                                ql::Rigidbody& rb = o.addComponent<ql::Rigidbody>();
                                rb.mass = 70.0f;
                                // With rotation frozen a shove moves the enemy without tipping it
                                // over; it lies down only when OnDeath() sets its angles.
                                rb.constraints = ql::kFreezeRotation;
                                ql::CapsuleCollider& c = o.addComponent<ql::CapsuleCollider>();
                                c.radius = 0.4f;
                                c.height = 1.8f;
                                // Half the height of 1.8, so the capsule spans 0 to 1.8 and the
                                // object's origin is at its feet. The visible body uses the same
                                // offset and has to move with it.
                                c.center = {0, 0.9f, 0};
                                addEnemyHealth(o);
                                // OnDeath() looks for the rigidbody and the capsule collider on
                                // this same object, so both have to stay on the root and not on
                                // the "Body" child.
                                o.addComponent<PlaceholderEnemy>();
                                mark(o, ql::Color::rgb8(230, 60, 50));
                              }};
  return t;
}

const ql::Template& hostageTemplate() {
  static const ql::Template t{
      "Hostage", [](ql::GameObject& o) {
        // The downed pilot: the pilot model idling on the character rig,
        // standing on a static capsule, so walking into him neither
        // passes through nor shoves him.
        std::string error;
        if (const ql::ModelPtr model = ql::sharedModel("pilot", &error)) {
          ql::GameObject& holder = ql::instantiateModel(*model, o);
          // The animator goes on the first child of the instantiated model, or on the holder
          // itself when the model has no children.
          ql::Transform* root = holder.transform().childCount() > 0 ? holder.transform().child(0) : &holder.transform();
          ql::Animator& animator = root->gameObject().addComponent<ql::Animator>();
          animator.cullingMode = ql::AnimatorCullingMode::CullUpdateTransforms;
          animator.setClips(model->clips);
          // A controller that cannot be loaded is logged and the pilot stays in the scene without
          // one, so the mission can still be built.
          if (const ql::ControllerPtr c = ql::loadAnimatorController(ql::animatorsFolder() + "/hostage.json", &error))
            animator.setController(c);
          else ql::log::error("hostage animator: " + error);
        } else {
          // A plain capsule takes the pilot's place when the model is unavailable. The collider,
          // trigger and marker that follow are added for either body.
          ql::log::error("hostage model: " + error);
          static const ql::MeshPtr& capsule = shared(ql::Mesh::capsule(0.4f, 1.7f));
          body(o, capsule, ql::Color::rgb8(220, 190, 70), {0, 0.85f, 0});
        }
        ql::CapsuleCollider& c = o.addComponent<ql::CapsuleCollider>();
        c.radius = 0.35f;
        c.height = 1.8f;
        c.center = {0, 0.9f, 0};
        // The radius reaches well beyond the 0.35 of the collider, which would otherwise stop the
        // player short of the hostage.
        o.addComponent<ObjectiveTrigger>().radius = 2.0f;
        mark(o, ql::Color::rgb8(250, 210, 60), 11.0f);
      }};
  return t;
}

// Covers the built-in templates only. Null is a normal answer for an enemy kind of the mission
// file, which callers look up separately.
const ql::Template* templateNamed(std::string_view kind) {
  if (kind == "Enemy") return &enemyTemplate();
  if (kind == "Hostage") return &hostageTemplate();
  if (kind == "SecureZone") return &secureZoneTemplate();
  return nullptr;
}

const ql::Template& secureZoneTemplate() {
  static const ql::Template t{"SecureZone", [](ql::GameObject& o) {
                                static const ql::MeshPtr& pad = shared(ql::Mesh::cylinder(3.0f, 0.1f, 24));
                                static const ql::MeshPtr& pole = shared(ql::Mesh::cylinder(0.08f, 3.0f));
                                // Raised by half its thickness of 0.1, the pad rests on the ground
                                // at the object's origin; the pole's 1.5 is likewise half of its
                                // 3.0. Neither part gets a collider here, so the zone can be
                                // walked into.
                                body(o, pad, ql::Color::rgb8(60, 130, 200), {0, 0.05f, 0}).castShadows = false;
                                body(o, pole, ql::Color::rgb8(230, 230, 230), {0, 1.5f, 0});
                                // Equal to the pad's radius, so the disc on the ground shows the
                                // area that counts; change both together.
                                o.addComponent<ObjectiveTrigger>().radius = 3.0f;
                                mark(o, ql::Color::rgb8(80, 160, 240), 13.0f);
                              }};
  return t;
}

// ---------------------------------------------------------------------------------------------
// The table as missions

std::vector<Mission> buildMissionTable(const std::vector<ql::Ref<ql::GameObject>>& spawnPoints) {
  // Missions come out in the order of the table, so an index into this list means the same mission
  // to missionLevel() and missionStatement().
  std::vector<Mission> missions;
  for (const MissionData& row : missionTable()) {
    Mission m;
    m.Name = row.name;
    m.Statment = row.statement;
    for (const ObjectiveData& o : row.objectives) {
      Objective objective;
      objective.ObjectiveType = o.type;
      for (int point : o.spawnPoints) {
        AssociateObject entry;
        // Enemy kinds of the file are tried first and win over a built-in template of the same
        // name. They alone are built for the mission's difficulty; the built-in templates take no
        // account of it.
        if (const EnemyKind* enemy = enemyKindNamed(o.kind)) {
          entry.AssociatedObject = enemyTemplate(*enemy, row.difficulty);
        } else {
          entry.AssociatedObject = *templateNamed(o.kind);
        }
        // A point the scene does not have leaves the location empty but keeps the object in the
        // objective: with four spawn points, [1, 6] still gives two entries, the second without a
        // location.
        if (point >= 0 && point < static_cast<int>(spawnPoints.size()))
          entry.AssociatedObjectLocation = spawnPoints[static_cast<std::size_t>(point)];
        objective.AssociatedObjects.push_back(std::move(entry));
      }
      m.Objectives.push_back(std::move(objective));
    }
    missions.push_back(std::move(m));
  }
  return missions;
}

}  // namespace quillon
