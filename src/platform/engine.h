// The engine runtime: objects and transforms, components and their hooks, named calls and
// messages, delayed calls, routines, time, scenes by build index, templates, tags and the frame.
#pragma once

#include <any>
#include <array>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/log.h"
#include "platform/runtime.h"

namespace ql {

class Behaviour;
class Engine;
class GameObject;
class Scene;
class WebRequest;
struct WebResult;

// =============================================================================================
// Transform

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }
  Transform* parent() const { return parent_; }
  const std::vector<Transform*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* child(int index) const { return children_.at(static_cast<size_t>(index)); }
  // Direct child by object name, or a path "a/b/c" of names; nullptr when absent.
  Transform* find(std::string_view path) const;
  // Keeps the world pose when worldPositionStays.
  void setParent(Transform* parent, bool worldPositionStays = true);
  Transform* root();

  glm::vec3 localPosition{0.0f};
  glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale{1.0f};

  glm::vec3 position() const;
  void setPosition(const glm::vec3& world);
  glm::quat rotation() const;
  void setRotation(const glm::quat& world);
  glm::vec3 eulerAngles() const;              // degrees, world
  void setEulerAngles(const glm::vec3& deg);  // degrees, world
  glm::vec3 localEulerAngles() const;
  void setLocalEulerAngles(const glm::vec3& deg);
  glm::vec3 lossyScale() const;

  glm::vec3 forward() const;  // +Z
  glm::vec3 right() const;    // +X
  glm::vec3 up() const;       // +Y

  glm::mat4 localMatrix() const;
  glm::mat4 localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const;
  glm::vec3 transformPoint(const glm::vec3& local) const;
  glm::vec3 inverseTransformPoint(const glm::vec3& world) const;
  glm::vec3 transformDirection(const glm::vec3& local) const;
  glm::vec3 inverseTransformDirection(const glm::vec3& world) const;

  void translate(const glm::vec3& delta, bool worldSpace = false);
  void rotate(const glm::vec3& eulerDeg, bool worldSpace = false);
  void lookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = {0, 1, 0});

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

// A rotation that looks along forward with up (+Z forward, as the transform's axes).
glm::quat lookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});
glm::quat eulerToQuat(const glm::vec3& deg);
glm::vec3 quatToEuler(const glm::quat& q);

// =============================================================================================
// Routines (C++20 coroutines)

// A routine returned by a member function of a component:
//   Routine Foo::wait() { co_await WaitForSeconds(2); doIt(); }
// started with startRoutine(wait()). A routine may co_await another Routine (it runs inside).
class Routine {
 public:
  struct promise_type {
    std::uint64_t id = 0;  // the top-level routine this frame belongs to
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto c = h.promise().continuation;
        return c ? c : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Routine() { destroy(); }
  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }
  Handle handle() const { return handle_; }
  Handle release() { return std::exchange(handle_, {}); }

  // Awaiting a child routine: it inherits this routine's identity and resumes the parent when
  // it ends.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
    handle_.promise().id = parent.promise().id;
    handle_.promise().continuation = parent;
    return handle_;
  }
  void await_resume() {
    if (handle_ && handle_.promise().exception) std::rethrow_exception(handle_.promise().exception);
  }

 private:
  void destroy() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Identifies a started routine (for stopRoutine).
struct RoutineId {
  std::uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
};

// Waits in scaled game time (stands still at time scale 0).
struct WaitForSeconds {
  explicit WaitForSeconds(double s) : seconds(s) {}
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Waits in real time (goes on at time scale 0).
struct WaitForSecondsRealtime {
  explicit WaitForSecondsRealtime(double s) : seconds(s) {}
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes on the next frame, after the update.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes on the first frame at which pred() is true (checked once a frame, after the update).
struct WaitUntil {
  explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
  std::function<bool()> pred;
  bool await_ready() const { return pred(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Waits for a web request; yields its result. If the routine's object goes away first, the
// routine never resumes and the result is dropped.
struct WaitForRequest {
  explicit WaitForRequest(std::shared_ptr<WebRequest> r) : request(std::move(r)) {}
  std::shared_ptr<WebRequest> request;
  bool await_ready() const noexcept;
  void await_suspend(Routine::Handle h) const;
  const WebResult& await_resume() const;
};

// =============================================================================================
// Physics contacts (filled by the physics layer)

class Collider;
struct ContactPoint {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
};
struct Collision {
  GameObject* gameObject = nullptr;  // the other object
  Collider* collider = nullptr;      // the other collider
  glm::vec3 relativeVelocity{0.0f};
  std::vector<ContactPoint> contacts;
};

// =============================================================================================
// Behaviour: the base of every component

enum class Hook : std::uint32_t {
  Update = 1u << 0,
  FixedUpdate = 1u << 1,
  LateUpdate = 1u << 2,
  Gui = 1u << 3,
  AnimatorIK = 1u << 4,
};

class Behaviour : public Object {
 public:
  Behaviour() = default;
  ~Behaviour() override;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  const std::string& name() const;
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool destroyed() const { return destroyed_; }

  // Component lookup on the same object.
  template <class T>
  T* getComponent() const;

  // ---- named operations: one table serves delayed calls, messages and UI wiring
  template <class T>
  void bind(std::string name, void (T::*fn)());
  template <class T, class A>
  void bind(std::string name, void (T::*fn)(A));
  void bindFn(std::string name, std::function<void(const std::any&)> fn);
  bool hasBinding(std::string_view name) const;
  // Calls a bound operation now; false when no such name.
  bool call(std::string_view name, const std::any& arg = {});

  // ---- delayed calls in scaled game time
  void invoke(std::string_view name, double delay);
  void invokeRepeating(std::string_view name, double delay, double period);
  void cancelInvoke();
  void cancelInvoke(std::string_view name);
  bool isInvoking() const;
  bool isInvoking(std::string_view name) const;

  // ---- routines (they end when the object is destroyed or deactivated)
  RoutineId startRoutine(Routine routine);
  void stopRoutine(RoutineId id);
  void stopAllRoutines();

  // ---- processing switches
  // Whether the engine calls a per-frame hook of this component. By default a component is
  // called for the hooks it overrides: the base implementation marks itself "not overridden"
  // the first time it runs and the component leaves that list. A derived hook that calls a
  // parent's hook the parent does not override would be dropped that way, so such classes
  // switch the hook on explicitly (in the constructor or awake): an explicit on keeps the
  // component listed while it is active and enabled, an explicit off takes it out, and both
  // take effect at once (a dispatch under way skips a component switched off; one switched on
  // joins from the next dispatch).
  void setProcess(bool on) { setProcessing(Hook::Update, on); }
  void setPhysicsProcess(bool on) { setProcessing(Hook::FixedUpdate, on); }
  void setLateProcess(bool on) { setProcessing(Hook::LateUpdate, on); }
  void setProcessing(Hook hook, bool on);
  // Back to detection for that hook (the default).
  void resetProcessing(Hook hook);
  // True while the engine calls the hook of this component (started, active and enabled).
  bool isProcessing(Hook hook = Hook::Update) const { return (listed_ & static_cast<std::uint32_t>(hook)) != 0; }

  // ---- hooks
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() { missing_ |= static_cast<std::uint32_t>(Hook::Update); }
  virtual void fixedUpdate() { missing_ |= static_cast<std::uint32_t>(Hook::FixedUpdate); }
  virtual void lateUpdate() { missing_ |= static_cast<std::uint32_t>(Hook::LateUpdate); }
  virtual void onGUI() { missing_ |= static_cast<std::uint32_t>(Hook::Gui); }
  virtual void onAnimatorIK(int /*layer*/) { missing_ |= static_cast<std::uint32_t>(Hook::AnimatorIK); }
  virtual void onDisable() {}
  virtual void onDestroy() {}
  // Contact hooks are detected the same way (bits 24-29 of the same word): the physics world
  // skips a component for a contact hook once its base implementation has run.
  virtual void onCollisionEnter(const Collision&) { missing_ |= kMissingCollisionEnter; }
  virtual void onCollisionStay(const Collision&) { missing_ |= kMissingCollisionStay; }
  virtual void onCollisionExit(const Collision&) { missing_ |= kMissingCollisionExit; }
  virtual void onTriggerEnter(Collider&) { missing_ |= kMissingTriggerEnter; }
  virtual void onTriggerStay(Collider&) { missing_ |= kMissingTriggerStay; }
  virtual void onTriggerExit(Collider&) { missing_ |= kMissingTriggerExit; }
  // The contact hooks found not overridden (a mask of the kMissing... bits below).
  std::uint32_t missingContactHooks() const { return missing_ & kMissingContactHooks; }
  static constexpr std::uint32_t kMissingCollisionEnter = 1u << 24, kMissingCollisionStay = 1u << 25,
                                 kMissingCollisionExit = 1u << 26, kMissingTriggerEnter = 1u << 27,
                                 kMissingTriggerStay = 1u << 28, kMissingTriggerExit = 1u << 29,
                                 kMissingContactHooks = 0x3fu << 24;

 private:
  friend class Engine;
  friend class GameObject;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyed_ = false;
  bool enabledCalled_ = false;  // onEnable ran without a matching onDisable
  bool pendingDestroy_ = false;
  // Hook bits: found not overridden (bits 0-7), switched on explicitly (8-15: detection
  // ignored), switched off explicitly (16-23). One word, so the dispatch reads one field.
  std::uint32_t missing_ = 0;
  std::uint32_t listed_ = 0;  // hook lists this component is in
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using BindingTable =
      std::unordered_map<std::string, std::function<void(const std::any&)>, StringHash, std::equal_to<>>;
  std::unique_ptr<BindingTable> bindings_;
  std::vector<std::uint64_t> routines_;
  std::vector<std::uint64_t> invokes_;
};

// =============================================================================================
// GameObject

class GameObject : public Object {
 public:
  GameObject(Engine& engine, std::string name);
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag);
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  int layer = 0;

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void setActive(bool on);
  bool destroyed() const { return destroyed_; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene* scene() const { return scene_; }
  Engine& engine() const { return *engine_; }

  template <class T, class... Args>
  T& addComponent(Args&&... args);
  template <class T>
  T* getComponent() const;
  template <class T>
  std::vector<T*> getComponents() const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* getComponentInParent() const;
  const std::vector<std::unique_ptr<Behaviour>>& components() const { return components_; }

  // Calls the operation bound under name on every component of this object that has it
  // (active, enabled or not, as the engine's messages do). A missing receiver is not an error.
  // Returns the number of receivers.
  int sendMessage(std::string_view name, const std::any& arg = {});
  // The same on this object and all its descendants.
  int broadcastMessage(std::string_view name, const std::any& arg = {});

  // A child object created under this one.
  GameObject& createChild(std::string name);

 private:
  friend class Engine;
  friend class Transform;
  friend class Behaviour;
  void addBehaviour(std::unique_ptr<Behaviour> b);
  void propagateActive(bool wasActive);

  Engine* engine_;
  Scene* scene_ = nullptr;
  std::string name_;
  std::string tag_ = "Untagged";
  bool active_ = true;
  bool destroyed_ = false;
  bool persistent_ = false;
  bool pendingDestroy_ = false;
  std::size_t slot_ = 0;
  Transform transform_;
  std::vector<std::unique_ptr<Behaviour>> components_;
  // getComponent's answers by type (a miss too), so a lookup repeated every frame costs a few
  // pointer compares instead of a dynamic_cast per component; emptied whenever the component
  // list or a component's destroyed flag changes.
  struct Found {
    const std::type_info* type;
    void* component;
  };
  mutable std::vector<Found> found_;
  void forgetLookups() { found_.clear(); }
};

// =============================================================================================
// Scenes and templates

// A scene in the build: index, name and the function that fills it.
struct SceneDef {
  int buildIndex = -1;
  std::string name;
  std::function<void(Scene&)> build;
};

class Scene {
 public:
  int buildIndex() const { return buildIndex_; }
  const std::string& name() const { return name_; }
  bool isLoaded() const { return loaded_; }
  std::vector<GameObject*> rootObjects() const;
  Engine& engine() const { return *engine_; }
  // Creates a root object in this scene.
  GameObject& createObject(std::string name);

 private:
  friend class Engine;
  Engine* engine_ = nullptr;
  int buildIndex_ = -1;
  std::string name_;
  bool loaded_ = false;
  std::uint64_t handle_ = 0;
};

// An object template (prefab): a name and the builder that fills a fresh root object.
struct Template {
  std::string name;
  std::function<void(GameObject&)> build;
  explicit operator bool() const { return static_cast<bool>(build); }
};

// =============================================================================================
// Clocks

class Clock {
 public:
  virtual ~Clock() = default;
  // Real seconds since the clock began; the engine reads it once a frame.
  virtual double now() = 0;
  // Called by the engine at the end of each frame (the virtual clock advances here).
  virtual void frameDone() {}
};

class RealClock : public Clock {
 public:
  RealClock();
  double now() override;

 private:
  std::int64_t start_;
};

// Steps a fixed time per frame, as fast as the CPU allows (headless runs and tests).
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(double step = 1.0 / 60.0) : step_(step) {}
  double now() override { return now_; }
  void frameDone() override { now_ += step_; }
  void advance(double seconds) { now_ += seconds; }
  double step() const { return step_; }
  void setStep(double s) { step_ = s; }

 private:
  double now_ = 0;
  double step_;
};

// =============================================================================================
// Systems: facilities that plug into the frame (physics, animation, input, UI, renderer, audio)

class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void beginFrame() {}                  // before the update (input polling)
  virtual void fixedStep(float /*dt*/) {}       // after the components' fixedUpdate
  virtual void animate(float /*dt*/) {}         // after routines, before lateUpdate
  virtual void render() {}                      // after lateUpdate
  virtual void endFrame() {}                    // after destroys and scene loads
  virtual void objectDestroyed(GameObject&) {}  // before the object is freed
  virtual void sceneUnloaded(Scene&) {}
};

// =============================================================================================
// Time

struct Time {
  double time = 0;       // scaled game seconds since start
  double deltaTime = 0;  // scaled seconds of this frame
  double unscaledTime = 0;
  double unscaledDeltaTime = 0;
  double realtimeSinceStartup = 0;
  double fixedDeltaTime = 0.02;
  double fixedTime = 0;
  double maximumDeltaTime = 1.0 / 3.0;  // a longer frame is cut to this (game time)
  int maxFixedStepsPerFrame = 5;
  std::int64_t frameCount = 0;
  bool inFixedStep = false;
};

// =============================================================================================
// Frame timings

// The phases of Engine::runFrame, in order.
enum class FramePhase : int {
  Queue,       // the clock, the main-thread queue, systems' beginFrame
  Start,       // pending start calls
  FixedSteps,  // fixedUpdate and systems' fixedStep, every step of the frame
  Update,
  Routines,  // delayed calls, then routines
  Animate,   // systems' animate
  LateUpdate,
  Render,  // systems' render (the window draws, onGUI)
  End,     // destroys, scene loads and unloads, compaction, systems' endFrame
};
inline constexpr int kFramePhaseCount = 9;
// "queue", "start", "fixed", "update", "routines", "animate", "late", "render", "end".
const char* framePhaseName(FramePhase phase);

// Wall time (steady clock, seconds) each phase took: in the last frame and summed over the
// frames timed since the timings were switched on or reset.
struct FrameTimings {
  std::array<double, kFramePhaseCount> last{};
  std::array<double, kFramePhaseCount> total{};
  std::int64_t frames = 0;

  double lastOf(FramePhase p) const { return last[static_cast<int>(p)]; }
  double averageOf(FramePhase p) const {
    return frames ? total[static_cast<int>(p)] / static_cast<double>(frames) : 0.0;
  }
  double lastFrame() const;
};

// =============================================================================================
// Engine

class Engine {
 public:
  explicit Engine(std::unique_ptr<Clock> clock = std::make_unique<VirtualClock>());
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine the game code runs in (the one most recently created and still alive).
  static Engine& current();
  static bool exists();

  // ---- time
  const Time& time() const { return time_; }
  double timeScale() const { return timeScale_; }
  void setTimeScale(double scale);
  void setFixedDeltaTime(double dt) { time_.fixedDeltaTime = dt; }
  Clock& clock() { return *clock_; }

  // ---- frame
  void runFrame();
  void runFrames(int count);
  // Where the frames' wall time goes, phase by phase. Off by default: ten steady-clock reads
  // are several times what an idle headless frame costs, so they run only while someone looks
  // (the frame-rate display's phase lines, the headless benchmark).
  void setFrameTimings(bool on) { timingsOn_ = on; }
  bool frameTimingsOn() const { return timingsOn_; }
  const FrameTimings& frameTimings() const { return timings_; }
  void resetFrameTimings() { timings_ = {}; }
  // Runs frames until the run clock has advanced by seconds.
  void runFor(double seconds);
  // Runs frames until pred() holds (checked after each frame) or maxSeconds of run clock pass.
  bool runUntil(const std::function<bool()>& pred, double maxSeconds);
  void addSystem(EngineSystem* system);
  void removeSystem(EngineSystem* system);
  // A system of this engine made on first use (the physics world, navigation): owned by the
  // engine, added to its systems then, freed after every object is gone.
  template <class T>
  T& facility();
  // Quit request (the app loop ends).
  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // ---- scenes
  void registerScene(SceneDef def);
  bool hasScene(int buildIndex) const;
  // Takes effect at the end of the frame: every scene is unloaded (persistent objects stay)
  // and buildIndex is built.
  void loadScene(int buildIndex);
  void loadSceneAdditive(int buildIndex);
  void unloadScene(int buildIndex);
  void reloadScene();
  // Builds and starts a scene at once (the app's first scene and tests).
  void loadSceneNow(int buildIndex, bool additive = false);
  Scene* activeScene() const;
  int activeSceneIndex() const;
  std::vector<Scene*> loadedScenes() const;
  Scene* sceneByIndex(int buildIndex) const;
  // Objects created outside any scene build land in the active scene.
  GameObject& createObject(std::string name, Scene* scene = nullptr);
  void dontDestroyOnLoad(GameObject& object);

  // ---- templates
  GameObject& instantiate(const Template& t, const glm::vec3& position,
                          const glm::quat& rotation = glm::quat(1, 0, 0, 0), Transform* parent = nullptr);
  GameObject& instantiate(const Template& t, Transform* parent = nullptr);

  // ---- destruction (at the end of the frame, or after delay seconds of game time)
  void destroy(GameObject& object, double delay = 0);
  void destroy(Behaviour& component);
  // Frees at once (outside a frame only).
  void destroyImmediate(GameObject& object);

  // ---- lookup
  GameObject* findWithTag(std::string_view tag) const;  // first active object with the tag
  std::vector<GameObject*> findGameObjectsWithTag(std::string_view tag) const;
  GameObject* find(std::string_view name) const;  // first active object with the name
  // Any object (active or not) with that name.
  GameObject* findIncludingInactive(std::string_view name) const;
  template <class T>
  T* findObjectOfType() const;
  template <class T>
  std::vector<T*> findObjectsOfType() const;
  std::vector<GameObject*> allObjects() const;

  // ---- internal, used by components and awaitables
  void scheduleGameWake(Routine::Handle h, double delay);
  void scheduleRealWake(Routine::Handle h, double delay);
  void scheduleNextFrame(Routine::Handle h);
  void scheduleWhen(Routine::Handle h, std::function<bool()> pred);
  void scheduleRequest(Routine::Handle h, const std::shared_ptr<WebRequest>& request);
  std::uint64_t startRoutine(Behaviour& owner, Routine routine);
  void stopRoutine(std::uint64_t id);
  bool routineAlive(std::uint64_t id) const;
  void addInvoke(Behaviour& owner, std::string_view name, double delay, double period);
  void cancelInvokes(Behaviour& owner, std::string_view name, bool all);
  bool hasInvoke(const Behaviour& owner, std::string_view name, bool any) const;
  void componentAdded(Behaviour& b);
  // A processing switch of b changed: it joins or leaves that hook's list at once.
  void processingChanged(Behaviour& b, Hook hook);
  // While a build scope is open (scene builds, template instantiation) new components wait
  // for the scope to close before awake and onEnable run, so their fields are set first.
  void beginBuild();
  void endBuild();
  // Calls onGUI of every active component that has it (the renderer calls it while drawing).
  void dispatchGui();
  void componentEnabledChanged(Behaviour& b, bool on);
  void tagChanged(GameObject& o, const std::string& oldTag);
  void objectActivated(GameObject& o, bool on);
  // Counts the changes of the object tree (re-parenting, an object switched on or off), so a
  // system holding what it found by walking the parents knows when to walk again.
  std::uint64_t hierarchyVersion() const { return hierarchyVersion_; }
  std::size_t pendingInvokeCount() const;
  std::size_t liveRoutineCount() const;
  EngineSystem* findFacility(const void* key) const;
  void adoptFacility(const void* key, std::unique_ptr<EngineSystem> system);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t hierarchyVersion_ = 0;
  std::unique_ptr<Clock> clock_;
  Time time_;
  FrameTimings timings_;
  bool timingsOn_ = false;
  double timeScale_ = 1.0;
  bool quitRequested_ = false;
  friend class GameObject;
  friend class Behaviour;
};

inline Engine& engine() { return Engine::current(); }
// Shorthands for the game code.
inline const Time& gameTime() { return Engine::current().time(); }
inline double deltaTime() { return Engine::current().time().deltaTime; }
inline void destroy(GameObject& object, double delay = 0) { Engine::current().destroy(object, delay); }

// =============================================================================================
// Template definitions

template <class T>
T* Behaviour::getComponent() const {
  return gameObject_->getComponent<T>();
}

template <class T>
void Behaviour::bind(std::string name, void (T::*fn)()) {
  T* self = static_cast<T*>(this);
  bindFn(std::move(name), [self, fn](const std::any&) { (self->*fn)(); });
}

namespace detail {
// Converts a message argument to the bound parameter type (numbers convert among themselves).
template <class A>
A messageArg(const std::any& arg) {
  using D = std::decay_t<A>;
  if (!arg.has_value()) return D{};
  if (auto* p = std::any_cast<D>(&arg)) return *p;
  if constexpr (std::is_arithmetic_v<D>) {
    if (auto* p = std::any_cast<int>(&arg)) return static_cast<D>(*p);
    if (auto* p = std::any_cast<float>(&arg)) return static_cast<D>(*p);
    if (auto* p = std::any_cast<double>(&arg)) return static_cast<D>(*p);
    if (auto* p = std::any_cast<bool>(&arg)) return static_cast<D>(*p);
  }
  if constexpr (std::is_same_v<D, std::string>) {
    if (auto* p = std::any_cast<const char*>(&arg)) return std::string(*p);
  }
  throw std::bad_any_cast();
}
}  // namespace detail

template <class T, class A>
void Behaviour::bind(std::string name, void (T::*fn)(A)) {
  T* self = static_cast<T*>(this);
  bindFn(std::move(name), [self, fn](const std::any& arg) { (self->*fn)(detail::messageArg<A>(arg)); });
}

template <class T, class... Args>
T& GameObject::addComponent(Args&&... args) {
  auto owned = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *owned;
  addBehaviour(std::move(owned));
  return ref;
}

template <class T>
T* GameObject::getComponent() const {
  const std::type_info* type = &typeid(T);
  for (const Found& f : found_)
    if (f.type == type) return static_cast<T*>(f.component);
  T* hit = nullptr;
  for (const auto& c : components_)
    if (!c->destroyed_)
      if (auto* t = dynamic_cast<T*>(c.get())) {
        hit = t;
        break;
      }
  found_.push_back({type, const_cast<void*>(static_cast<const void*>(hit))});
  return hit;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_)
    if (!c->destroyed_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (T* t = getComponent<T>()) return t;
  for (Transform* c : transform_.children())
    if (T* t = c->gameObject().getComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy()) return out;
  for (T* t : getComponents<T>()) out.push_back(t);
  for (Transform* c : transform_.children())
    for (T* t : c->gameObject().getComponentsInChildren<T>(includeInactive)) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::getComponentInParent() const {
  for (const Transform* t = &transform_; t; t = t->parent())
    if (T* c = t->gameObject().getComponent<T>()) return c;
  return nullptr;
}

namespace detail {
template <class T>
inline const char facilityKey = 0;
}  // namespace detail

template <class T>
T& Engine::facility() {
  if (EngineSystem* s = findFacility(&detail::facilityKey<T>)) return static_cast<T&>(*s);
  auto owned = std::make_unique<T>(*this);
  T& ref = *owned;
  adoptFacility(&detail::facilityKey<T>, std::move(owned));
  return ref;
}

template <class T>
T* Engine::findObjectOfType() const {
  for (GameObject* o : allObjects())
    if (o->activeInHierarchy())
      if (T* t = o->getComponent<T>()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> Engine::findObjectsOfType() const {
  std::vector<T*> out;
  for (GameObject* o : allObjects())
    if (o->activeInHierarchy())
      for (T* t : o->getComponents<T>()) out.push_back(t);
  return out;
}

}  // namespace ql
