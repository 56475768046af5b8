// The mission table and the templates it spawns.
#include "content/missions.h"

#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "gameplay/missions/objective_trigger.h"
#include "platform/log.h"
#include "platform/render.h"

namespace quillon {

namespace {

struct ObjectiveRow {
  ObjectiveTypes type;
  std::vector<int> points;  // spawn point per entry
};

struct MissionRow {
  const char* name;
  const char* statement;
  std::vector<ObjectiveRow> objectives;
};

constexpr ObjectiveTypes kKill = ObjectiveTypes::kill;
constexpr ObjectiveTypes kRescue = ObjectiveTypes::rescue;
constexpr ObjectiveTypes kSecure = ObjectiveTypes::secure;

// Kill objectives grow from two enemies to ten; a few missions end on or pass through a rescue
// or a zone to secure.
const std::vector<MissionRow>& table() {
  static const std::vector<MissionRow> rows{
      {"Outpost", "Raiders have dug in at the old quarry outpost. Take out the lookouts, then the squad behind them.",
       {{kKill, {0, 1}}, {kKill, {2, 3, 4}}}},
      {"Pilot", "A pilot went down inside the walls. Break the guard around the wreck and get to him.",
       {{kKill, {5, 6, 7}}, {kRescue, {8}}}},
      {"Crossfire", "Two patrols are closing in from both flanks. Hold your ground and drop them all.",
       {{kKill, {0, 2, 4, 6}}, {kKill, {1, 3, 5}}}},
      {"Supply drop", "Our crate landed in the east yard. Clear the yard and secure the drop zone.",
       {{kKill, {8, 9, 10, 11}}, {kSecure, {12}}}},
      {"Night watch", "The night shift is coming on duty. Silence both watches before they raise the alarm.",
       {{kKill, {0, 1, 2, 3, 4}}, {kKill, {5, 6, 7, 8, 9}}}},
      {"Convoy", "A convoy crew is held by the ramps. Clear the road, free the driver and hold off the reply.",
       {{kKill, {10, 11, 12, 13, 14}}, {kRescue, {15}}, {kKill, {0, 2, 4, 6, 8, 10}}}},
      {"Ridge", "The ridge ledges give them the high ground. Take it back and plant our beacon.",
       {{kKill, {1, 3, 5, 7, 9, 11}}, {kSecure, {13}}, {kKill, {0, 4, 8, 12, 14, 15}}}},
      {"Stronghold", "Their stronghold is in the middle of the arena. Two waves stand between you and it.",
       {{kKill, {0, 1, 2, 3, 4, 5, 6}}, {kKill, {7, 8, 9, 10, 11, 12, 13}}}},
      {"Last line", "They took an engineer to the last line of crates. Fight through, get him out, finish them.",
       {{kKill, {0, 1, 2, 3, 4, 5, 6, 7}}, {kRescue, {14}}, {kKill, {8, 9, 10, 11, 12, 13}}}},
      {"Endgame", "Everything they have left is in the arena. Break them, secure the centre and end it.",
       {{kKill, {0, 2, 4, 6, 8, 10, 12, 14}}, {kSecure, {15}}, {kKill, {1, 3, 5, 6, 7, 9, 11, 12, 13, 15}}}},
  };
  return rows;
}

const ql::Template& templateFor(ObjectiveTypes type) {
  switch (type) {
    case ObjectiveTypes::rescue: return hostageTemplate();
    case ObjectiveTypes::secure: return secureZoneTemplate();
    case ObjectiveTypes::kill: break;
  }
  return enemyTemplate();
}

// A mesh shared by every copy of a template (one instanced draw), kept for the whole process:
// it is never freed at exit, when the renderer's queues may already be gone.
const ql::MeshPtr& shared(ql::MeshPtr mesh) { return *new ql::MeshPtr(std::move(mesh)); }

ql::MeshRenderer& body(ql::GameObject& o, ql::MeshPtr mesh, ql::Color color, glm::vec3 offset) {
  ql::GameObject& part = o.createChild("Body");
  part.transform().localPosition = offset;
  ql::MeshRenderer& r = part.addComponent<ql::MeshRenderer>();
  r.mesh = std::move(mesh);
  r.material.color = color;
  return r;
}

}  // namespace

int missionCount() { return static_cast<int>(table().size()); }

const char* missionStatement(int index) {
  if (index < 0 || index >= missionCount()) throw std::out_of_range(fmt::format("no mission {}", index));
  return table()[static_cast<std::size_t>(index)].statement;
}

// ---------------------------------------------------------------------------------------------
// Templates

void PlaceholderEnemy::awake() { bind("OnDeath", &PlaceholderEnemy::OnDeath); }

void PlaceholderEnemy::OnDeath() {
  if (dead_) return;
  dead_ = true;
  transform().setEulerAngles({90.0f, transform().eulerAngles().y, 0.0f});
  if (ObjectivesHandler* handler = ObjectivesHandler::instance.get())
    handler->EnemyKilled();
  else
    ql::log::warning("enemy died but there is no objectives handler");
}

const ql::Template& enemyTemplate() {
  static const ql::Template t{"Enemy", [](ql::GameObject& o) {
                                o.setTag("Enemy");
                                static const ql::MeshPtr& capsule = shared(ql::Mesh::capsule(0.4f, 1.8f));
                                static const ql::MeshPtr& head = shared(ql::Mesh::box({0.5f, 0.2f, 0.3f}));
                                body(o, capsule, ql::Color::rgb8(150, 52, 46), {0, 0.9f, 0});
                                body(o, head, ql::Color::rgb8(40, 40, 40), {0, 1.5f, 0.25f});
                                o.addComponent<PlaceholderEnemy>();
                              }};
  return t;
}

const ql::Template& hostageTemplate() {
  static const ql::Template t{"Hostage", [](ql::GameObject& o) {
                                static const ql::MeshPtr& capsule = shared(ql::Mesh::capsule(0.4f, 1.7f));
                                body(o, capsule, ql::Color::rgb8(220, 190, 70), {0, 0.85f, 0});
                                o.addComponent<ObjectiveTrigger>().radius = 2.0f;
                              }};
  return t;
}

const ql::Template& secureZoneTemplate() {
  static const ql::Template t{"SecureZone", [](ql::GameObject& o) {
                                static const ql::MeshPtr& pad = shared(ql::Mesh::cylinder(3.0f, 0.1f, 24));
                                static const ql::MeshPtr& pole = shared(ql::Mesh::cylinder(0.08f, 3.0f));
                                body(o, pad, ql::Color::rgb8(60, 130, 200), {0, 0.05f, 0}).castShadows = false;
                                body(o, pole, ql::Color::rgb8(230, 230, 230), {0, 1.5f, 0});
                                o.addComponent<ObjectiveTrigger>().radius = 3.0f;
                              }};
  return t;
}

// ---------------------------------------------------------------------------------------------
// The table as missions

std::vector<Mission> buildMissionTable(const std::vector<ql::Ref<ql::GameObject>>& spawnPoints) {
  std::vector<Mission> missions;
  for (const MissionRow& row : table()) {
    Mission m;
    m.Name = row.name;
    m.Statment = row.statement;
    for (const ObjectiveRow& o : row.objectives) {
      Objective objective;
      objective.ObjectiveType = o.type;
      for (int point : o.points) {
        AssociateObject entry;
        entry.AssociatedObject = templateFor(o.type);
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
