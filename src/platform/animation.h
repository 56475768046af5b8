// Skeletal animation: clips of bone keyframes, the animator controller read from a data file
// (parameters, layers with bone masks, states with clips or blend trees, transitions, events),
// the Animator component that plays it on a rig of transforms, hand and look IK, and the
// system that runs every animator in the engine's animation step.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine.h"

namespace ql {

// =============================================================================================
// Clips

enum class Interpolation { Linear, Step };

// One animated property of one bone. Rotations are quaternions stored as (x, y, z, w);
// translations and scales use x, y, z.
struct ClipChannel {
  enum class Path { Translation, Rotation, Scale };
  std::string bone;
  Path path = Path::Rotation;
  Interpolation interpolation = Interpolation::Linear;
  std::vector<float> times;  // ascending seconds
  std::vector<glm::vec4> values;
  // The value at time t (held before the first and after the last key).
  glm::vec4 sample(float t) const;
};

struct AnimationClip {
  std::string name;
  float duration = 0;  // seconds: the last key time of any channel
  std::vector<ClipChannel> channels;
};
using ClipPtr = std::shared_ptr<const AnimationClip>;

// A bone's local pose.
struct BonePose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
};

// =============================================================================================
// Controller (data)

enum class ParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  ParameterType type = ParameterType::Float;
  float defaultValue = 0;  // bools and triggers: 0 or 1
};

// A clip or a blend of motions by one or two parameters (children may be trees again).
struct Motion {
  enum class Kind { Clip, Blend1D, Blend2D };
  Kind kind = Kind::Clip;
  std::string clip;  // Kind::Clip
  std::string parameterX, parameterY;
  struct Child {
    std::shared_ptr<Motion> motion;
    float threshold = 0;       // 1D
    glm::vec2 position{0.0f};  // 2D
  };
  std::vector<Child> children;
};

struct AnimationEvent {
  float time = 0;        // normalised time within one cycle of the state
  std::string function;  // a named operation of the animator's object (sendMessage)
  std::optional<float> argument;
};

struct Condition {
  enum class Mode { If, IfNot, Greater, Less, Equals, NotEqual };
  std::string parameter;
  Mode mode = Mode::If;
  float threshold = 0;
};

struct Transition {
  std::string to;
  std::vector<Condition> conditions;  // all must hold
  std::optional<float> exitTime;      // normalised time of the source state
  float duration = 0.1f;              // cross-fade seconds
  float offset = 0;                   // normalised start time in the destination
};

struct AnimatorState {
  std::string name;
  Motion motion;
  float speed = 1.0f;
  std::string speedParameter;  // multiplies speed when set
  bool loop = true;
  std::vector<Transition> transitions;
  std::vector<AnimationEvent> events;
};

struct AnimatorLayer {
  std::string name;
  float weight = 1.0f;
  // Bones this layer drives, with all their descendants; empty = every bone.
  std::vector<std::string> mask;
  bool ikPass = false;
  std::string defaultState;
  std::vector<AnimatorState> states;
  std::vector<Transition> anyState;  // checked first, from whatever state is playing
};

struct AnimatorController {
  std::string name;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;
};
using ControllerPtr = std::shared_ptr<const AnimatorController>;

// Reads a controller from JSON text; throws std::runtime_error "SOURCE: field: problem".
AnimatorController parseAnimatorController(const std::string& json, const std::string& source);
// Reads a controller file; nullptr and *error when it cannot be read or parsed.
ControllerPtr loadAnimatorController(const std::string& path, std::string* error = nullptr);
// The folder of the shipped controllers (the build's assets/animators).
std::string animatorsFolder();

// =============================================================================================
// Blending helpers (exposed for tests and tools)

// Weights of a 1D blend's thresholds (ascending or not) at value x: the two neighbours share.
std::vector<float> blendWeights1D(const std::vector<float>& thresholds, float x);
// Weights of a 2D freeform blend of sample positions at point p (gradient bands): a sample
// position gets all the weight at itself, nearby samples share in between.
std::vector<float> blendWeights2D(const std::vector<glm::vec2>& positions, glm::vec2 p);

// =============================================================================================
// IK

enum class AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };

// Turns upper and lower (a chain upper -> lower -> end) so that end reaches target, bending
// toward hint (a world point the middle joint should point at). Beyond reach the chain
// straightens toward the target. weight blends from the current pose (0) to the solved (1).
void solveTwoBoneIK(Transform& upper, Transform& lower, Transform& end, const glm::vec3& target, const glm::vec3& hint,
                    float weight);

// =============================================================================================
// The Animator component

struct AnimatorStateInfo {
  std::string name;
  float normalizedTime = 0;  // whole part = completed cycles
  float length = 0;          // seconds of one cycle
  bool isName(std::string_view n) const { return name == n; }
};

// Whether an animator poses its bones while nobody sees its character.
enum class AnimatorCullingMode {
  AlwaysAnimate,  // poses the bones every step
  // While no renderer on its object or below it was drawn by a camera in the last drawn frame
  // (headless: always), the state machine runs as ever (times, transitions, parameters,
  // triggers, events) but clips are not sampled, nothing is written to the bones and the IK
  // pass does not run: the bones keep their last local pose and follow the object.
  CullUpdateTransforms,
};

class Animator : public Behaviour {
 public:
  Animator();
  ~Animator() override;
  // The controller and the clips its states name (by clip name). Setting either rebinds.
  void setController(ControllerPtr controller);
  void setClips(std::vector<ClipPtr> clips);
  const AnimatorController* controller() const { return controller_.get(); }
  // Bones are found by name among the descendants of this object (the rig).
  void rebind();

  bool applyRootMotion = false;  // root motion is not applied: the hips keep their offset
  float speed = 1.0f;
  AnimatorCullingMode cullingMode = AnimatorCullingMode::AlwaysAnimate;
  // True when the next step would leave the bones alone: CullUpdateTransforms and none of the
  // renderers on the object or below it was drawn in the last drawn frame.
  bool isCulled() const;
  // Writes the pose of the states as they stand to the bones now, without stepping them or
  // running IK: for a culled animator whose true pose is needed at once (a ragdoll taking over).
  void writePose();

  // ---- parameters (unknown names log a warning once and are ignored)
  void setFloat(std::string_view name, float value);
  float getFloat(std::string_view name) const;
  void setInteger(std::string_view name, int value);
  int getInteger(std::string_view name) const;
  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  bool hasParameter(std::string_view name) const;

  // ---- states
  // Jumps to a state (by name) of a layer (-1: the first layer that has it).
  void play(std::string_view state, int layer = -1, float normalizedTime = 0);
  // Cross-fades into a state over seconds.
  void crossFade(std::string_view state, float seconds, int layer = -1, float normalizedTime = 0);
  AnimatorStateInfo currentStateInfo(int layer) const;
  bool isInTransition(int layer) const;
  int layerCount() const { return static_cast<int>(layers_.size()); }
  int layerIndex(std::string_view name) const;
  float layerWeight(int layer) const;
  void setLayerWeight(int layer, float weight);

  // ---- IK, set from onAnimatorIK of a component on the same object
  void setIKPosition(AvatarIKGoal goal, const glm::vec3& position);
  void setIKRotation(AvatarIKGoal goal, const glm::quat& rotation);
  void setIKPositionWeight(AvatarIKGoal goal, float weight);
  void setIKRotationWeight(AvatarIKGoal goal, float weight);
  void setLookAtPosition(const glm::vec3& position);
  void setLookAtWeight(float weight, float bodyWeight = 0.0f, float headWeight = 1.0f, float eyesWeight = 0.0f,
                       float clampWeight = 0.5f);
  // The bone of a rig name ("Hips", "LeftHand", ...), nullptr when the rig has none.
  Transform* boneTransform(std::string_view name) const;

  // One step: states and transitions advance by dt seconds, the pose is written to the bones,
  // events fire, then the IK pass runs. The animation system calls it; tests may too.
  void advance(float dt);

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  static const std::vector<Animator*>& all();

 private:
  struct Bound;          // a motion with its clips resolved
  struct StatePlayback;  // a state playing in a layer
  struct LayerRuntime;
  struct Accum {  // weighted sums of one bone's sampled values
    glm::vec3 pos{0.0f}, scale{0.0f};
    glm::vec4 rot{0.0f};
    float wPos = 0, wScale = 0, wRot = 0;
  };
  float motionLength(const Bound& b) const;
  std::vector<float> childWeights(const Bound& b) const;
  void sampleMotion(const Bound& b, float phase, bool loop, float weight);
  void fireEvents(StatePlayback& p, bool loop, bool includeStart);
  bool conditionsHold(const std::vector<Condition>& conditions) const;
  void consumeTriggers(const std::vector<Condition>& conditions);
  void startTransition(LayerRuntime& layer, int state, float duration, float offset);
  int findState(const LayerRuntime& layer, std::string_view name) const;
  float* parameter(std::string_view name, ParameterType type);
  const float* parameter(std::string_view name, ParameterType type) const;
  void runIK();
  void stepStates(float dt);
  void gatherRenderers() const;

  ControllerPtr controller_;
  std::vector<ClipPtr> clips_;
  std::vector<Transform*> bones_;  // every transform below the animator, by index
  std::vector<std::string> boneNames_;
  std::vector<std::shared_ptr<Object*>> boneLife_;  // a bone's object may be destroyed
  std::vector<BonePose> restPose_;
  std::unordered_map<std::string, int> boneIndex_;
  std::vector<float> params_;
  std::unordered_map<std::string, int> paramIndex_;
  std::vector<std::unique_ptr<LayerRuntime>> layers_;
  std::vector<BonePose> pose_, layerPose_;
  std::vector<Accum> acc_;
  std::vector<char> touched_;  // per bone: written by some layer this step
  bool bound_ = false;
  std::set<std::string> warned_;
  std::set<const LayerRuntime*> firstFrame_;  // layers whose state just started
  const AnimatorLayer* currentLayerDef_ = nullptr;

  struct IKGoal {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float positionWeight = 0, rotationWeight = 0;
  };
  IKGoal goals_[4];
  glm::vec3 lookAt_{0.0f};
  float lookWeight_ = 0, lookBody_ = 0, lookHead_ = 1, lookEyes_ = 0, lookClamp_ = 0.5f;
  std::size_t slot_ = static_cast<std::size_t>(-1);
  // The renderers on the object and below it (for culling), gathered again when renderers were
  // enabled anywhere since (rendererEnableCount) or one of them is gone.
  struct WatchedRenderer {
    Ref<Behaviour> life;
    const std::uint64_t* lastDrawn;  // the renderer's lastDrawnFrame
  };
  mutable std::vector<WatchedRenderer> renderers_;
  mutable std::uint64_t renderersGathered_ = static_cast<std::uint64_t>(-1);
};

// Runs every enabled animator in the engine's animation step (after the update and routines,
// before lateUpdate), so lateUpdate sees this frame's pose and may turn bones further.
class AnimationSystem : public EngineSystem {
 public:
  explicit AnimationSystem(Engine& engine);
  ~AnimationSystem() override;
  void animate(float dt) override;

 private:
  Engine* engine_;
  std::vector<Animator*> snapshot_;
};

}  // namespace ql
