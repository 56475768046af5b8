// Enemy kinds from the mission file, their templates and the fireball.
#include "content/enemies.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "content/missions.h"
#include "content/radar_hud.h"
#include "gameplay/enemies/fireball.h"
#include "gameplay/enemies/my_ai_character_simple.h"
#include "gameplay/health/health_manager.h"
#include "gameplay/map/map_marker.h"
#include "platform/animation.h"
#include "platform/effects.h"
#include "platform/log.h"
#include "platform/model.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/ragdoll.h"
#include "platform/render.h"

namespace quillon {

namespace {

// Reader and setter share this one function-local value through the returned reference. The reset
// handler puts it back to 1, so a scale set earlier does not carry past a reset.
float& damageScale() {
  static float scale = 1.0f;
  static const ql::StaticReset reset([] { scale = 1.0f; });
  return scale;
}

// A spawn point further than this from the mesh (horizontally) is off it.
constexpr float kOnMesh = 0.5f;
// How far the nearest mesh point of a spawn point off the mesh is looked for.
constexpr float kSearch = 40.0f;

// Works in two passes, a tight search and then a wide one. It reads the object's current position,
// so that must be the spawn point before this runs.
void placeOnMesh(ql::GameObject& o, const std::string& kind) {
  ql::NavigationSystem& nav = ql::NavigationSystem::of(o.engine());
  const glm::vec3 at = o.transform().position();
  ql::NavMeshHit hit;
  // A point within half a metre counts as on the mesh: it is neither moved nor logged, and the hit
  // found here is dropped.
  if (nav.samplePosition(at, kOnMesh, &hit)) return;
  if (!nav.samplePosition(at, kSearch, &hit)) {
    ql::log::warning(fmt::format("{} spawned at ({:.1f}, {:.1f}, {:.1f}) with no navigation mesh within {:.0f} m", kind,
                                 at.x, at.y, at.z, kSearch));
    // With no mesh in reach the enemy stays where it is and the rest of its template is still
    // built.
    return;
  }
  ql::log::warning(fmt::format(
      "{} spawn point ({:.1f}, {:.1f}, {:.1f}) is off the navigation mesh: moved {:.1f} m to "
      "({:.1f}, {:.1f}, {:.1f})",
      kind, at.x, at.y, at.z, glm::distance(at, hit.position), hit.position.x, hit.position.y, hit.position.z));
  o.transform().setPosition(hit.position);
}

// Loaded on first use and then shared by every enemy. A failed load leaves the pointer empty, so
// the next enemy tries again and logs the error again.
const ql::ControllerPtr& enemyController() {
  static ql::ControllerPtr controller;
  static const ql::StaticReset reset([] { controller.reset(); });
  if (!controller) {
    std::string error;
    controller = ql::loadAnimatorController(ql::animatorsFolder() + "/enemy.json", &error);
    if (!controller) ql::log::error("enemy animator: " + error);
  }
  return controller;
}

// A model that cannot be loaded leaves the enemy without renderers and animator, but still with
// its capsule, agent and AI.
void addModel(ql::GameObject& o, const std::string& name) {
  std::string error;
  const ql::ModelPtr model = ql::sharedModel(name, &error);
  if (!model) {
    ql::log::error("enemy model: " + error);
    return;
  }
  ql::GameObject& holder = ql::instantiateModel(*model, o);
  // The animator goes on the model's first child when there is one, otherwise on the holder
  // itself. EnemyBody later finds it by searching the children, so it does not depend on which was
  // used.
  ql::Transform* root = holder.transform().childCount() > 0 ? holder.transform().child(0) : &holder.transform();
  ql::Animator& animator = root->gameObject().addComponent<ql::Animator>();
  // Nothing reads an enemy's bones but its renderers: unseen, its animator only keeps the
  // states (and the attacks timed by them) going.
  animator.cullingMode = ql::AnimatorCullingMode::CullUpdateTransforms;
  // The clips are set even when the controller failed to load.
  animator.setClips(model->clips);
  if (const ql::ControllerPtr& c = enemyController()) animator.setController(c);
}

// The body of a dead enemy stops taking part: later shots pass over it, nothing trips on it,
// and its floating bar goes.
class EnemyBody : public ql::Behaviour {
 public:
  void awake() override { bind("OnDeath", &EnemyBody::OnDeath); }
  void OnDeath() {
    if (auto* c = getComponent<ql::CapsuleCollider>()) c->setEnabled(false);
    // Only direct children are looked at, so a health bar nested deeper would stay visible.
    for (ql::Transform* child : transform().children())
      if (child->gameObject().getComponent<CharacterHealthBarUI>()) child->gameObject().setActive(false);
    fall();
  }

 private:
  // The body goes limp on its rig and falls where it stood, pushed a little away from the
  // player whose round ended it.
  void fall() {
    ql::Animator* animator = gameObject().getComponentInChildren<ql::Animator>();
    if (!animator) return;
    animator->writePose();  // an unseen rig holds an old pose: the bodies start from this one
    ql::GameObject& rigObject = animator->gameObject();
    ql::RagdollRig* rig = rigObject.getComponent<ql::RagdollRig>();
    if (!rig) rig = &rigObject.addComponent<ql::RagdollRig>();
    // When the rig cannot be built the animator is still enabled, so the body keeps its animation
    // instead of going limp. That is why the animator is switched off only after this line.
    if (!rig->built() && !rig->build()) return;
    // From here the simulation moves the bones; a running animator would pose the same ones.
    animator->setEnabled(false);
    glm::vec3 push(0.0f);
    if (ql::GameObject* player = engine().findWithTag("Player")) {
      // The limbs fall through the player: a body dropping onto a character in reach of its
      // blow would otherwise throw it off its feet.
      for (ql::Collider* mine : rig->colliders())
        for (ql::Collider* theirs : player->getComponentsInChildren<ql::Collider>())
          ql::physics::ignoreCollision(*mine, *theirs);
      glm::vec3 away = transform().position() - player->transform().position();
      // Height is dropped so that the push is level, even when the player stands above or below
      // the body.
      away.y = 0;
      // Normalising a zero vector gives no valid direction, so a player within about 1 mm
      // horizontally (1e-6 is the squared distance) causes no push. Otherwise its length is 1.5
      // whatever the distance.
      if (glm::dot(away, away) > 1e-6f) push = glm::normalize(away) * 1.5f;
    }
    rig->setSimulated(true, push);
  }
};

// Rounds to the nearest whole number, halves away from zero: damage 5 at scale 0.5 gives 2.5 and
// so 3, while damage 1 at scale 0.4 gives 0.
int scaled(int damage) { return static_cast<int>(std::lround(static_cast<float>(damage) * enemyDamageScale())); }

}  // namespace

const EnemyLevel& EnemyKind::level(int difficulty) const {
  // Difficulty counts from 1 and the index from 0. With three levels, difficulty 0 is raised to 1
  // and reads index 0, and 5 is lowered to 3 and reads index 2. The list must not be empty, which
  // readEnemyKinds ensures for the kinds it returns.
  const std::size_t i = static_cast<std::size_t>(std::clamp(difficulty, 1, static_cast<int>(levels.size())) - 1);
  return levels[i];
}

// Checks each table as it reads it and returns the kinds in file order. Missing optional values
// keep the defaults declared in the structs.
std::vector<EnemyKind> readEnemyKinds(const ql::DataTable& file) {
  std::vector<EnemyKind> kinds;
  for (const ql::DataTable& e : file.tables("enemy")) {
    EnemyKind k;
    k.kind = e.requiredText("kind");
    for (const EnemyKind& earlier : kinds)
      if (earlier.kind == k.kind) e.fail("kind", fmt::format("\"{}\" is described twice", k.kind));
    const std::string attack = e.requiredText("attack");
    if (attack != "melee" && attack != "ranged") e.fail("attack", fmt::format("\"{}\" is not melee or ranged", attack));
    k.ranged = attack == "ranged";
    k.stoppingDistance = static_cast<float>(e.number("stopping_distance", k.stoppingDistance, 0.1, 30));
    k.model = e.text("model", k.model);
    // Slashes, backslashes and dots are refused, so the value is a bare name and can be neither a
    // path nor carry a file extension.
    if (k.model.empty() || k.model.find_first_of("/\\.") != std::string::npos)
      e.fail("model", fmt::format("\"{}\" is not a model name", k.model));
    for (const ql::DataTable& l : e.tables("levels")) {
      // Each level starts from the struct's defaults, not from the level before it, so a value
      // left out of a harder level is not inherited.
      EnemyLevel level;
      level.speed = static_cast<float>(l.number("speed", level.speed, 0.1, 20));
      level.range = static_cast<float>(l.number("range", level.range, 0, 200));
      level.attackDelay = static_cast<float>(l.number("attack_delay", level.attackDelay, 0.05, 60));
      level.damage = l.integer("damage", level.damage, 0, 1000);
      // Must follow the last read of this table, since a key not read by then is rejected. A new
      // setting has to be read above this line.
      l.rejectUnread();
      k.levels.push_back(level);
    }
    if (k.levels.empty()) e.fail("levels", "an enemy needs at least one level");
    e.rejectUnread();
    kinds.push_back(std::move(k));
  }
  return kinds;
}

float enemyDamageScale() { return damageScale(); }
// A negative scale becomes 0, and so does NaN, because std::max keeps its first argument when the
// comparison is false. Enemies already built keep the damage they were given.
void setEnemyDamageScale(float scale) { damageScale() = std::max(0.0f, scale); }

const ql::Template& fireballTemplate() {
  static const ql::Template t{"Fireball", [](ql::GameObject& o) {
                                // One sphere is made on first use and shared by all fireballs. It
                                // is allocated and never freed, so no destructor runs for it at
                                // program exit.
                                static const ql::MeshPtr& ball = *new ql::MeshPtr(ql::Mesh::sphere(0.18f, 12));
                                ql::MeshRenderer& r = o.addComponent<ql::MeshRenderer>();
                                r.mesh = ball;
                                r.material.color = ql::Color::rgb8(255, 200, 90);
                                r.material.unlit = true;
                                r.castShadows = false;
                                o.addComponent<Fireball>();
                                // The trail is decoration: if the effect cannot be added, the
                                // fireball still flies without it and the reason is logged.
                                try {
                                  ql::addEffect(o, "fireball_trail");
                                } catch (const std::exception& e) {
                                  ql::log::warning(e.what());
                                }
                              }};
  return t;
}

// The builder captures copies, so the template stays valid after the kind is gone. Difficulty is
// settled here, but the damage scale is read each time an enemy is built, so a changed setting
// reaches later spawns from the same template.
ql::Template enemyTemplate(const EnemyKind& kind, int difficulty) {
  const EnemyLevel level = kind.level(difficulty);
  const std::string name = kind.kind;
  const bool ranged = kind.ranged;
  const float stopping = kind.stoppingDistance;
  const std::string model = kind.model;
  return ql::Template{name, [name, ranged, stopping, level, model](ql::GameObject& o) {
                        o.setTag(kEnemyTag);
                        // Comes before the agent is added, so that the agent starts from the
                        // corrected position.
                        placeOnMesh(o, name);
                        ql::Rigidbody& body = o.addComponent<ql::Rigidbody>();
                        // The navigation agent moves the enemy, so physics forces must not.
                        body.isKinematic = true;
                        ql::CapsuleCollider& capsule = o.addComponent<ql::CapsuleCollider>();
                        capsule.radius = 0.35f;
                        capsule.height = 1.8f;
                        // Half the height of 1.8, which puts the capsule's bottom at the object's
                        // origin, at the feet.
                        capsule.center = {0, 0.9f, 0};
                        addModel(o, model);
                        addEnemyHealth(o);
                        o.addComponent<EnemyBody>();
                        ql::NavMeshAgent& agent = o.addComponent<ql::NavMeshAgent>();
                        agent.speed = level.speed;
                        agent.stoppingDistance = stopping;
                        agent.radius = 0.4f;
                        agent.height = 1.8f;
                        agent.acceleration = 10.0f;
                        MyAICharacterSimple& ai = o.addComponent<MyAICharacterSimple>();
                        ai.Range = level.range;
                        ai.FollowOnceSeen = true;
                        ai.AttackDelay = level.attackDelay;
                        ai.damage_int = scaled(level.damage);
                        // Takes the same rounded whole number as damage_int, so the two fields
                        // agree.
                        ai.damage_float = scaled(level.damage);
                        ai.DeathState = {"DeathBack", "DeathFront"};
                        // Only a ranged kind gets a projectile; a melee kind leaves that field at
                        // its default.
                        if (ranged) {
                          ai.AttackState = {"Throw"};
                          ai.projectile = fireballTemplate();
                        } else {
                          ai.AttackState = {"Punch", "Kick"};
                        }
                        MapMarker& marker = o.addComponent<MapMarker>();
                        marker.markerSprite =
                            markerDot(ranged ? ql::Color::rgb8(250, 140, 40) : ql::Color::rgb8(230, 60, 50));
                        marker.markerSize = 9.0f;
                      }};
}

// The placeholder is asked first, and its answer is final. A tagged object with neither a
// placeholder nor an AI component counts as not alive.
bool isLiveEnemy(const ql::GameObject& o) {
  if (!o.compareTag(kEnemyTag) || o.destroyed()) return false;
  if (const PlaceholderEnemy* p = o.getComponent<PlaceholderEnemy>()) return !p->dead();
  const MyAICharacterSimple* ai = o.getComponent<MyAICharacterSimple>();
  return ai && !ai->DeathChk;
}

}  // namespace quillon
