// The built-in bot (--autoplay): plays the game through the same paths a player uses. It reads
// the scene (which panel shows, which level buttons are open, where the player, the enemies and
// the objective triggers stand), clicks buttons by object name and feeds the on-screen control
// set's named axes and buttons; it never calls into the game's classes.
//
// Its course: wait for the main menu (scene 4), dismiss any dialog there, Playbtn, the highest
// open level button, OK; in the gameplay scene (5) StartGamePlay, then pick up a weapon, walk
// the player toward the nearest live "Enemy" and shoot it once in range and in sight, walk onto
// hostages and zones to secure, and on
// the success panel OnNext, which plays the next mission. A full-screen ad is closed once its
// close button shows. Each step is one info line starting "autoplay: ".
//
// Walking: the bot follows the corners of a navigation-mesh path to its target (planned again
// when the target moves, every few seconds, and after it was held up), runs (holds "Run") while
// the target is far, and steers around loose bodies (crates) a short sphere cast ahead finds in
// its way; when it makes no progress for a moment it backs off sideways and plans again. The
// move axes are taken relative to the main camera, as the player's movement reads them: the
// bot turns its world direction into "Horizontal"/"Vertical" with the camera's flattened right
// and forward, and leaves the look axes alone.
//
// Fighting: enemies die only of hits. Unarmed, the bot first walks onto a weapon lying free
// (picked up by touch); it also fetches a rifle when one lies free, and selects the carried
// raycast weapon with the most ammunition through the slot buttons ("Weapon1", ...). Within
// range of an enemy it can see, it stops, holds "Aim", turns the camera toward the enemy's chest
// through the look axes "Mouse X" and "Mouse Y", and holds "Fire" while the camera's ray lies on
// the enemy; it taps "Reload" when the magazine is empty and reserve is left. It counts the
// rounds fired (shots), the hits enemies took (5 health each), the enemies that died (kills) and
// its deaths; summary() is the line the app writes at exit.
//
// Timing is on the engine clock (unscaled run time, so panels that freeze game time do not stop
// it); the pause before each step comes from the bot's own generator, derived from the run's
// seed (not drawn from it), so the same seed and the same scene give the same moves.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class ObjectiveTrigger;

struct AutoplayOptions {
  // Seconds between seeing a situation and acting on it: min plus up to jitter more.
  double reactionMin = 0.35;
  double reactionJitter = 0.4;
  // Metres on the ground plane from which an enemy in sight is shot.
  float shootRange = 16.0f;
  // Degrees of aim error within which the bot fires (and the camera's ray must hit the enemy).
  float fireCone = 2.5f;
  // Seconds the aim is held before the first shot at a new target.
  double settleSeconds = 0.3;
  // A target not approached by this many metres over this many seconds is reported once.
  double stuckSeconds = 6.0;
  // Holds "Run" while the target is farther than this (metres on the ground plane).
  float runDistance = 3.0f;
  // Less than holdUpDistance walked in holdUpSeconds counts as held up: the bot backs off
  // sideways for backOffSeconds and plans its path again.
  float holdUpDistance = 0.4f;
  double holdUpSeconds = 1.2;
  double backOffSeconds = 0.7;
  // A path is planned again at least this often while walking.
  double replanSeconds = 3.0;
};

// Name of the bot's object (kept across scene loads).
inline constexpr const char* kAutoplayObject = "Autoplay";
// Source id of the bot's axis values in ql::TouchControls.
inline constexpr int kAutoplayInputSource = -3000;

class Autoplay : public ql::Behaviour {
 public:
  AutoplayOptions options;

  void awake() override;
  void update() override;
  void onDisable() override;

  // Missions the bot has seen to success in this run.
  int missionsCompleted() const { return completed_; }
  int missionsFailed() const { return failed_; }
  int shots() const { return shots_; }
  int hits() const { return hits_; }
  int kills() const { return kills_; }
  int deaths() const { return deaths_; }
  // "autoplay: missions N succeeded, M failed; shots S, hits H, kills K, deaths D".
  std::string summary() const;

 private:
  // One visible situation and the button that answers it.
  struct Step {
    std::string situation;  // "" when there is nothing to click
    std::string button;
    std::string line;                     // logged when the click lands
    ql::Ref<ql::GameObject> object = {};  // clicked instead of the first object named button
  };
  struct Named {
    ql::Ref<ql::GameObject> object;
    bool found = false;
  };
  // Objects of the loaded scenes by name, looked up once per scene.
  ql::GameObject* named(std::string_view name);
  bool visible(std::string_view name);
  bool clickable(std::string_view name);
  Step consentStep();
  Step menuStep();
  Step gameplayStep();
  bool closeAd(double now);
  // Waits the reaction time after a new situation, then clicks; true when it clicked.
  bool act(const Step& step, double now);
  void play(double now);
  void chooseTarget(const glm::vec3& at, double now, bool full);
  // Walks the player along its path toward goal (world position).
  void steer(const glm::vec3& at, const glm::vec3& goal, float distance, double now);
  void plan(const glm::vec3& at, const glm::vec3& goal, double now);
  // The world direction (unit, on the ground plane) turned around a loose body just ahead.
  glm::vec3 avoid(const glm::vec3& at, const glm::vec3& direction);
  // Feeds the move axes so that the player moves along the world direction.
  void walkToward(const glm::vec3& direction, bool run);
  void walk(float x, float z);
  void stand();
  // ---- weapons
  // Counts rounds fired, hits and kills from what the scene shows this frame.
  void tally();
  // Picks the weapon to fight with (a slot button) and reloads an empty one; false while the
  // player holds no drawn weapon.
  bool arm();
  // A free weapon to fetch, or nullptr.
  ql::GameObject* wantedWeapon(const glm::vec3& at);
  // Aims at the enemy and fires once on it; false when it cannot be seen from the camera.
  bool engage(ql::GameObject& enemy, double now);
  void look(float x, float y);
  void holdFire(bool on);
  void holdAim(bool on);
  void ceaseFire();
  double reaction();

  std::mt19937_64 rng_;
  std::map<std::string, Named, std::less<>> names_;
  ql::Ref<ql::GameObject> player_;
  std::vector<ql::Ref<ObjectiveTrigger>> triggers_;  // from the last full look for targets
  std::string pending_;                              // the situation being reacted to
  double actAt_ = 0;
  std::string failedClick_;
  int lastScene_ = -2;
  int level_ = -1;  // mission index being played, -1 outside play
  double levelStartedAt_ = 0;
  int completed_ = 0;
  bool walking_ = false;
  // The current target: its object and the best distance so far, for the stuck check.
  ql::Ref<ql::GameObject> target_;
  float bestDistance_ = 0;
  double bestAt_ = 0;
  bool stuckReported_ = false;
  double aimUntil_ = -1;  // shoots once the run clock passes this, while in range
  double rescanAt_ = 0;   // next look for a nearer target
  // The path being walked: corners toward pathGoal_, the next one at corner_.
  std::vector<glm::vec3> path_;
  std::size_t corner_ = 0;
  glm::vec3 pathGoal_{0.0f};
  double replanAt_ = 0;
  // The hold-up check: where the player stood when the current check began.
  glm::vec3 checkFrom_{0.0f};
  double checkAt_ = 0;
  double backOffUntil_ = -1;
  glm::vec3 backOff_{0.0f};
  int backOffs_ = 0;   // alternates the side
  int avoidSide_ = 0;  // the side last steered to around a body (+1 / -1), kept while it blocks
  bool running_ = false;
  // ---- weapons
  bool looking_ = false, firing_ = false, aiming_ = false;
  double onTargetSince_ = -1;
  // The enemy fought, its health when last taken, and since when it has not gone down.
  ql::Ref<ql::GameObject> fightTarget_;
  float fightHealth_ = 0;
  double fightSince_ = 0;
  bool resultCounted_ = false;
  double slotTappedAt_ = -10;
  ql::Ref<ql::Object> lastWeapon_;
  int lastAmmo_ = 0;
  struct Watched {
    ql::Ref<ql::GameObject> enemy;
    float health = 0;
    bool alive = true;
    std::string name;
    glm::vec3 at{0.0f};  // where it was last seen, for the log
  };
  std::vector<Watched> watched_;
  ql::Ref<ql::GameObject> tallyPlayer_;  // the player the watched enemies belong with
  int failed_ = 0, shots_ = 0, hits_ = 0, kills_ = 0, deaths_ = 0;
};

// Puts the bot on a persistent object of the engine. The generator is derived from
// ql::random().seedValue(), so seed the run first.
Autoplay& installAutoplay(ql::Engine& engine, const AutoplayOptions& options = {});

}  // namespace quillon
