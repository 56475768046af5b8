// Engine runtime: hook order, delayed calls, routines, scenes, messages, tags and destruction.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/web.h"
#include "support/engine_fixture.h"

using namespace ql;

namespace {

// Where the recorders write. It points at the running EngineHooks test's vector and is null
// otherwise, in which case trace() drops the line. Being global, it lets a component report
// without knowing its fixture.
std::vector<std::string>* gTrace = nullptr;
void trace(const std::string& s) {
  if (gTrace) gTrace->push_back(s);
}

// Records every hook it receives as "<label>.<hook>".
class Recorder : public Behaviour {
 public:
  explicit Recorder(std::string label) : label_(std::move(label)) {}
  void awake() override { trace(label_ + ".awake"); }
  void onEnable() override { trace(label_ + ".onEnable"); }
  void start() override { trace(label_ + ".start"); }
  // The line is written before the callback runs, so whatever the callback sets off, such as
  // another object's awake or onDestroy, appears after this object's own update in the trace.
  void update() override {
    trace(label_ + ".update");
    if (onUpdate) onUpdate(*this);
  }
  void lateUpdate() override { trace(label_ + ".lateUpdate"); }
  void fixedUpdate() override { trace(label_ + ".fixedUpdate"); }
  void onDisable() override { trace(label_ + ".onDisable"); }
  void onDestroy() override {
    trace(label_ + ".onDestroy");
    // Runs while the component is still being destroyed, so a test can look things up from inside
    // the hook.
    if (onDestroyHook) onDestroyHook(*this);
  }
  std::function<void(Recorder&)> onUpdate;
  std::function<void(Recorder&)> onDestroyHook;
  std::string label_;
};

// Target for calls made by name. Both methods note the game time at which they ran, in one shared
// list, so a test that reads the times should use one of the two.
class Counter : public Behaviour {
 public:
  int calls = 0;
  int repeats = 0;
  std::vector<double> times;
  void awake() override {
    // Delayed calls find a method through the name bound here. Binding in awake has it ready
    // before a test can call invoke on the returned component.
    bind("Tick", &Counter::tick);
    bind("Repeat", &Counter::repeat);
  }
  void tick() {
    ++calls;
    times.push_back(gameTime().time);
  }
  void repeat() {
    ++repeats;
    times.push_back(gameTime().time);
  }
};

// Holds the coroutines the routine tests start. Each adds a word to steps as it passes a wait, so
// the list shows which waits have ended and in what order.
class RoutineHost : public Behaviour {
 public:
  std::vector<std::string> steps;
  Routine gameWait(double s) {
    // Comes before the first wait, which shows that startRoutine runs the body at once up to that
    // wait.
    steps.push_back("begin");
    co_await WaitForSeconds(s);
    steps.push_back("game");
  }
  Routine realWait(double s) {
    co_await WaitForSecondsRealtime(s);
    steps.push_back("real");
  }
  Routine frames() {
    for (int i = 0; i < 3; ++i) {
      co_await NextFrame{};
      // Records the frame number at which it was resumed, so a resume that is skipped or doubled
      // shows up in the list.
      steps.push_back("frame" + std::to_string(gameTime().frameCount));
    }
  }
  Routine child() {
    co_await WaitForSeconds(0.5);
    steps.push_back("child");
  }
  Routine parent() {
    // The parent is suspended inside the child and goes on when the child has finished, so "child"
    // comes before "parent".
    co_await child();
    steps.push_back("parent");
  }
  // The pointer is taken by value, so the coroutine holds its own share in the request while it is
  // suspended.
  Routine request(std::shared_ptr<WebRequest> r) {
    const WebResult& res = co_await WaitForRequest(r);
    steps.push_back("request:" + res.body);
  }
  Routine throwing() {
    // The wait puts the exception into a later resume by the engine instead of into the
    // startRoutine call.
    co_await NextFrame{};
    throw std::runtime_error("boom");
  }
};

// Connects the recorders to a vector for the length of one test. TearDown takes the pointer away
// again, so a hook that fires afterwards cannot write into a vector that is gone.
class EngineHooks : public test::EngineTest {
 protected:
  void SetUp() override { gTrace = &trace_; }
  void TearDown() override { gTrace = nullptr; }
  std::vector<std::string> trace_;
};

}  // namespace

TEST_F(EngineHooks, ObjectsFromSceneBuildAwakeBeforeAnyEnableThenStartBeforeFirstUpdate) {
  // Components added inside the build function are held back until the whole scene is built: both
  // awakes run first, then both enables. An object created outside a build gets the two hooks one
  // right after the other.
  engine().registerScene({3, "hooks", [](Scene& s) {
                            s.createObject("a").addComponent<Recorder>("a");
                            s.createObject("b").addComponent<Recorder>("b");
                          }});
  engine().loadSceneNow(3);
  EXPECT_EQ(trace_, (std::vector<std::string>{"a.awake", "b.awake", "a.onEnable", "b.onEnable"}));
  trace_.clear();
  // No fixedUpdate is expected in the trace, because the first frame has no elapsed time.
  engine().runFrame();
  EXPECT_EQ(trace_,
            (std::vector<std::string>{"a.start", "b.start", "a.update", "b.update", "a.lateUpdate", "b.lateUpdate"}));
}

TEST_F(EngineHooks, ObjectCreatedDuringUpdateStartsAndUpdatesNextFrame) {
  emptyScene();
  auto& a = engine().createObject("a").addComponent<Recorder>("a");
  bool made = false;
  a.onUpdate = [&](Recorder&) {
    // Without the flag every update would create one more object, and the second frame's trace
    // would not be the expected one.
    if (made) return;
    made = true;
    engine().createObject("n").addComponent<Recorder>("n");
  };
  engine().runFrame();
  // The new object's awake and onEnable run inside a's update, but it gets neither start nor
  // lateUpdate in the frame that made it.
  EXPECT_EQ(trace_, (std::vector<std::string>{"a.awake", "a.onEnable", "a.start", "a.update", "n.awake", "n.onEnable",
                                              "a.lateUpdate"}));
  trace_.clear();
  engine().runFrame();
  // There is no fixed step here either: one frame of 1/60 s has passed, about 0.0167, which is
  // less than the 0.02 of a step.
  EXPECT_EQ(trace_, (std::vector<std::string>{"n.start", "a.update", "n.update", "a.lateUpdate", "n.lateUpdate"}));
}

TEST_F(EngineHooks, AComponentSwitchedOffBeforeItsStartAndThenDestroyedLeavesTheStartQueue) {
  // Made during an update (its start waits for the next frame), switched off, its object
  // destroyed at the end of the frame: the next start pass must not reach for it.
  emptyScene();
  auto& a = engine().createObject("a").addComponent<Recorder>("a");
  bool made = false;
  a.onUpdate = [&](Recorder&) {
    if (made) return;
    made = true;
    GameObject& n = engine().createObject("n");
    n.addComponent<Recorder>("n");
    // The order matters: the start is already queued when the object is switched off, and the
    // destroy does not take effect until the end of the frame.
    n.setActive(false);
    engine().destroy(n);
  };
  engine().runFrame();
  trace_.clear();
  engine().runFrames(2);
  // rfind with position 0 tests for a prefix, so any hook of n after its destruction fails the
  // test.
  for (const std::string& step : trace_) EXPECT_NE(step.rfind("n.", 0), 0u) << step;
  EXPECT_EQ(engine().findIncludingInactive("n"), nullptr);
}

TEST_F(EngineHooks, DisabledComponentGetsNoUpdateAndStartsWhenEnabled) {
  emptyScene();
  GameObject& o = engine().createObject("o");
  // Switched off before the component is added, so even awake is held back until the object
  // becomes active.
  o.setActive(false);
  auto& r = o.addComponent<Recorder>("r");
  engine().runFrame();
  EXPECT_TRUE(trace_.empty());
  o.setActive(true);
  EXPECT_EQ(trace_, (std::vector<std::string>{"r.awake", "r.onEnable"}));
  trace_.clear();
  // Disabled after onEnable but before a start pass has run. The pending start is not lost: it
  // comes once the component is enabled again.
  r.setEnabled(false);
  engine().runFrame();
  EXPECT_EQ(trace_, (std::vector<std::string>{"r.onDisable"}));
  trace_.clear();
  r.setEnabled(true);
  engine().runFrame();
  // By the third frame 2/60 s, about 0.033, has built up, which is enough for a fixed step. This
  // test is not about that step, so it is taken out before comparing.
  std::erase(trace_, "r.fixedUpdate");
  EXPECT_EQ(trace_, (std::vector<std::string>{"r.onEnable", "r.start", "r.update", "r.lateUpdate"}));
}

TEST_F(EngineHooks, FixedStepsFollowGameTimeAndStopWhenFrozen) {
  emptyScene();
  engine().createObject("f").addComponent<Recorder>("f");
  clock().setStep(0.05);  // 2.5 fixed steps of 0.02 a frame
  engine().runFrames(5);  // the first frame has no elapsed time
  const auto fixedCount = std::count(trace_.begin(), trace_.end(), "f.fixedUpdate");
  // The remainder carries over between frames, so the 2.5 steps a frame come out as whole steps
  // without loss: 0.2 / 0.02 = 10.
  EXPECT_EQ(fixedCount, 10);  // 4 frames * 0.05 s = 0.2 s
  trace_.clear();
  engine().setTimeScale(0);
  engine().runFrames(5);
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "f.fixedUpdate"), 0);
  // A time scale of zero stops the fixed steps, but update goes on once a frame.
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "f.update"), 5);
}

TEST_F(EngineHooks, DestroyTakesEffectAtFrameEndWithDisableThenDestroy) {
  emptyScene();
  auto& r = engine().createObject("r").addComponent<Recorder>("r");
  Ref<GameObject> obj(&r.gameObject());
  engine().runFrame();
  trace_.clear();
  // The object asks for its own destruction in the middle of its update. It still gets its
  // lateUpdate, and the two closing hooks follow at the end of the frame.
  r.onUpdate = [&](Recorder& self) { engine().destroy(self.gameObject()); };
  engine().runFrame();
  EXPECT_EQ(trace_, (std::vector<std::string>{"r.update", "r.lateUpdate", "r.onDisable", "r.onDestroy"}));
  EXPECT_FALSE(obj);
  // A reference to a destroyed object tests false, and reaching through it throws instead of
  // touching freed memory.
  EXPECT_THROW(obj->name(), MissingObjectError);
}

// destroyImmediate from inside an update: the objects go at once (hooks, lookups) while the
// dispatch that is running goes on safely over the rest of its list (memory kept to frame end).
TEST_F(EngineHooks, DestroyImmediateInsideUpdateSkipsTheDestroyedAndKeepsTheDispatchSafe) {
  emptyScene();
  auto& a = engine().createObject("a").addComponent<Recorder>("a");
  auto& b = engine().createObject("b").addComponent<Recorder>("b");
  auto& c = engine().createObject("c").addComponent<Recorder>("c");
  engine().runFrame();
  trace_.clear();
  a.onUpdate = [&](Recorder& self) {
    engine().destroyImmediate(b.gameObject());
    // The lambda that is running is stored in the component being destroyed, so that memory has to
    // outlast the call.
    engine().destroyImmediate(self.gameObject());
    EXPECT_EQ(engine().findIncludingInactive("b"), nullptr);
  };
  engine().runFrame();
  // The closing hooks run inside a's update, at the point of the call. b was next in line for
  // update and is passed over, while c still has its turn.
  EXPECT_EQ(trace_, (std::vector<std::string>{"a.update", "b.onDisable", "b.onDestroy", "a.onDisable", "a.onDestroy",
                                              "c.update", "c.lateUpdate"}));
  trace_.clear();
  engine().runFrame();
  // Checks the prefix and not the exact list, so a fixed step of c in this frame does no harm.
  for (const std::string& line : trace_) EXPECT_EQ(line.rfind("c.", 0), 0u) << line;
  (void)c;
}

TEST_F(EngineHooks, DelayedDestroyWaitsForGameTime) {
  emptyScene();
  GameObject& o = engine().createObject("o");
  Ref<GameObject> ref(&o);
  engine().destroy(o, 1.0);
  // The checks fall at 0.9 s and 1.1 s, a tenth to either side of the due time, so rounding to
  // whole frames cannot tip them.
  engine().runFor(0.9);
  EXPECT_TRUE(ref);
  engine().runFor(0.2);
  EXPECT_FALSE(ref);
}

// ---------------------------------------------------------------------------------------------
// Processing switches

// A class hierarchy whose hooks call their parent's, which does not override them (as weapon
// and enemy hierarchies do): detection alone sees the base hook run and drops the component.
class ParentWithoutHooks : public Behaviour {};
class CallsParent : public ParentWithoutHooks {
 public:
  // Says when the component asks for its hooks explicitly: not at all, before it is attached to an
  // object, or in its first hook.
  enum class Switch { None, InConstructor, InAwake };
  explicit CallsParent(Switch s) : switch_(s) {
    if (s == Switch::InConstructor) setProcess(true), setPhysicsProcess(true), setLateProcess(true);
  }
  void awake() override {
    if (switch_ == Switch::InAwake) setProcess(true), setPhysicsProcess(true), setLateProcess(true);
  }
  // The count goes up before the parent's hook runs, so the one call that makes detection drop the
  // component is counted as well.
  void update() override { ++updates, ParentWithoutHooks::update(); }
  void fixedUpdate() override { ++fixedUpdates, ParentWithoutHooks::fixedUpdate(); }
  void lateUpdate() override { ++lateUpdates, ParentWithoutHooks::lateUpdate(); }
  int updates = 0, fixedUpdates = 0, lateUpdates = 0;

 private:
  Switch switch_;
};

struct ParentCallCase {
  const char* name;
  CallsParent::Switch sw;
  int wantUpdates;  // update and lateUpdate calls over 6 frames
  int wantFixed;    // fixedUpdate calls (the first frame has no elapsed time, so no fixed step)
};

class ParentCall : public EngineHooks, public ::testing::WithParamInterface<ParentCallCase> {};

TEST_P(ParentCall, ExplicitSwitchKeepsAHookThatCallsItsParent) {
  emptyScene();
  // Equal to one fixed step, so each frame with elapsed time runs exactly one: six frames give
  // five.
  clock().setStep(0.02);
  auto& c = engine().createObject("c").addComponent<CallsParent>(GetParam().sw);
  engine().runFrames(6);
  EXPECT_EQ(c.updates, GetParam().wantUpdates);
  EXPECT_EQ(c.lateUpdates, GetParam().wantUpdates);
  EXPECT_EQ(c.fixedUpdates, GetParam().wantFixed);
  // An expected count of 1 stands for a hook that was dropped after its first call, so a larger
  // one means the component is still being processed.
  EXPECT_EQ(c.isProcessing(Hook::Update), GetParam().wantUpdates > 1);
}

// Left to detection, each hook runs once, the parent's empty one is seen, and no more calls come.
// The two rows with explicit switches expect the same counts, so it makes no difference whether
// they are set in the constructor or in awake. The last argument puts the row's name into the
// test's name.
INSTANTIATE_TEST_SUITE_P(Table, ParentCall,
                         ::testing::Values(ParentCallCase{"DetectionDropsIt", CallsParent::Switch::None, 1, 1},
                                           ParentCallCase{"OnInConstructor", CallsParent::Switch::InConstructor, 6, 5},
                                           ParentCallCase{"OnInAwake", CallsParent::Switch::InAwake, 6, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineHooks, SwitchingOffTakesEffectAtOnceAndOnFromTheNextDispatch) {
  emptyScene();
  auto& a = engine().createObject("a").addComponent<Recorder>("a");
  // Created second, so b comes after a in the dispatch. The test relies on that order, because a
  // acts on b before b's turn.
  auto& b = engine().createObject("b").addComponent<Recorder>("b");
  engine().runFrame();
  trace_.clear();
  // a switches b off before b's turn in the same dispatch, and b is skipped.
  a.onUpdate = [&](Recorder&) { b.setProcess(false); };
  engine().runFrame();
  std::erase(trace_, "a.fixedUpdate"), std::erase(trace_, "b.fixedUpdate");
  // Switching off update leaves the other hooks alone: b still gets its lateUpdate.
  EXPECT_EQ(trace_, (std::vector<std::string>{"a.update", "a.lateUpdate", "b.lateUpdate"}));
  EXPECT_FALSE(b.isProcessing(Hook::Update));
  // Off survives disabling and enabling.
  a.onUpdate = nullptr;
  trace_.clear();
  b.setEnabled(false);
  b.setEnabled(true);
  engine().runFrame();
  std::erase(trace_, "a.fixedUpdate"), std::erase(trace_, "b.fixedUpdate");
  EXPECT_EQ(trace_,
            (std::vector<std::string>{"b.onDisable", "b.onEnable", "a.update", "a.lateUpdate", "b.lateUpdate"}));
  // Switched on during a dispatch, b joins from the next one.
  a.onUpdate = [&](Recorder&) { b.setProcess(true); };
  trace_.clear();
  engine().runFrame();
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "b.update"), 0);
  engine().runFrame();
  // The trace was not cleared between the two frames, so this is the total over both: none in the
  // first, one in the second.
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "b.update"), 1);
}

TEST_F(EngineHooks, ResetProcessingGoesBackToDetection) {
  emptyScene();
  auto& c = engine().createObject("c").addComponent<CallsParent>(CallsParent::Switch::InConstructor);
  engine().runFrames(3);
  EXPECT_EQ(c.updates, 3);
  // Resets the update hook alone. The parent's hook has already run during the three forced
  // frames, so detection drops the component at once, without a further call.
  c.resetProcessing(Hook::Update);
  EXPECT_FALSE(c.isProcessing(Hook::Update)) << "detection has seen the parent's hook run";
  engine().runFrames(3);
  EXPECT_EQ(c.updates, 3);
  EXPECT_EQ(c.lateUpdates, 6) << "the other switches stay";
}

// ---------------------------------------------------------------------------------------------
// Frame timings

// Keeps the CPU busy in one hook for at least a given wall time, so that phase's timing has a
// known floor.
class Busy : public Behaviour {
 public:
  Hook in = Hook::Update;
  double seconds = 0.003;
  // Each hook passes its own name to spin, which returns at once unless it is the chosen one, so a
  // component loads a single phase.
  void update() override { spin(Hook::Update); }
  void fixedUpdate() override { spin(Hook::FixedUpdate); }
  void lateUpdate() override { spin(Hook::LateUpdate); }

 private:
  void spin(Hook h) const {
    if (h != in) return;
    // Uses the real clock, not the test's stepped one, because the frame timings measure wall
    // time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {}
  }
};

TEST_F(EngineHooks, FrameTimingsPutEachHooksTimeInItsPhase) {
  emptyScene();
  clock().setStep(0.02);  // one fixed step a frame
  const struct {
    Hook hook;
    FramePhase phase;
  } cases[] = {{Hook::Update, FramePhase::Update},
               {Hook::FixedUpdate, FramePhase::FixedSteps},
               {Hook::LateUpdate, FramePhase::LateUpdate}};
  // Makes one busy object for each phase. The frames run here also use up the first one, which has
  // no elapsed time, so both measured frames contain a fixed step.
  for (const auto& c : cases) {
    engine().createObject("busy").addComponent<Busy>().in = c.hook;
    engine().runFrame();
  }
  EXPECT_EQ(engine().frameTimings().frames, 0) << "off by default";
  engine().setFrameTimings(true);
  engine().runFrames(2);
  // Held by reference on purpose: the count read through it after switching off shows that the
  // engine's own record has stopped growing.
  const FrameTimings& t = engine().frameTimings();
  EXPECT_EQ(t.frames, 2);
  for (const auto& c : cases) {
    EXPECT_GE(t.lastOf(c.phase), 0.003) << framePhaseName(c.phase);
    // Both measured frames spend at least 0.003 s in the phase, so the average has the same floor
    // as the last frame.
    EXPECT_GE(t.averageOf(c.phase), 0.003) << framePhaseName(c.phase);
  }
  double sum = 0;
  for (int i = 0; i < kFramePhaseCount; ++i) {
    EXPECT_GE(t.last[i], 0.0);
    sum += t.last[i];
  }
  EXPECT_DOUBLE_EQ(t.lastFrame(), sum);
  engine().setFrameTimings(false);
  engine().runFrame();
  EXPECT_EQ(t.frames, 2) << "switched off, nothing is measured";
  engine().resetFrameTimings();
  EXPECT_EQ(engine().frameTimings().frames, 0);
  // With no frames measured the average is zero, not the result of a division by zero.
  EXPECT_EQ(engine().frameTimings().averageOf(FramePhase::Update), 0.0);
}

TEST(FramePhaseNames, InFrameOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < kFramePhaseCount; ++i) names.push_back(framePhaseName(static_cast<FramePhase>(i)));
  // The names are read by number, so adding or moving a phase in the enum means changing this list
  // in step.
  EXPECT_EQ(names, (std::vector<std::string>{"queue", "start", "fixed", "update", "routines", "animate", "late",
                                             "render", "end"}));
}

// ---------------------------------------------------------------------------------------------
// Delayed calls

class EngineInvokes : public test::EngineTest {};

TEST_F(EngineInvokes, InvokeFiresAfterDelayAndStandsStillAtTimeScaleZero) {
  emptyScene();
  auto& c = engine().createObject("c").addComponent<Counter>();
  c.invoke("Tick", 1.0);
  engine().runFor(0.5);
  engine().setTimeScale(0);
  // Five seconds pass with game time frozen, and none of it counts towards the delay.
  engine().runFor(5.0);
  EXPECT_EQ(c.calls, 0);
  engine().setTimeScale(1);
  // Game time is now 0.5 + 0.45 = 0.95 s, just short of the delay. The next 0.1 s takes it to 1.05
  // s, and the call fires.
  engine().runFor(0.45);
  EXPECT_EQ(c.calls, 0);
  engine().runFor(0.1);
  EXPECT_EQ(c.calls, 1);
}

TEST_F(EngineInvokes, RepeatingCallFiresAtDelayThenEveryPeriodWithoutDrift) {
  emptyScene();
  auto& c = engine().createObject("c").addComponent<Counter>();
  // The first number is the delay before the first call, the second the time between calls.
  c.invokeRepeating("Repeat", 1.0, 2.0);
  engine().runFor(7.1);
  ASSERT_EQ(c.repeats, 4);  // 1, 3, 5, 7
  // The tolerance is one frame for the last call as for the first. If each call were timed from
  // when the one before it actually ran, the lateness could add up and go past it.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.times[static_cast<size_t>(i)], 1.0 + 2.0 * i, 1.0 / 60.0 + 1e-6);
}

TEST_F(EngineInvokes, CancelInvokeByNameLeavesOthers) {
  emptyScene();
  auto& c = engine().createObject("c").addComponent<Counter>();
  c.invoke("Tick", 1.0);
  c.invokeRepeating("Repeat", 0.5, 0.5);
  EXPECT_TRUE(c.isInvoking("Tick"));
  c.cancelInvoke("Tick");
  EXPECT_FALSE(c.isInvoking("Tick"));
  EXPECT_TRUE(c.isInvoking("Repeat"));
  engine().runFor(2.05);
  EXPECT_EQ(c.calls, 0);
  // The calls at 0.5, 1.0, 1.5 and 2.0 s fit into 2.05 s.
  EXPECT_EQ(c.repeats, 4);
  // Without a name it cancels whatever is still pending on the component.
  c.cancelInvoke();
  EXPECT_FALSE(c.isInvoking());
  engine().runFor(2.0);
  EXPECT_EQ(c.repeats, 4);
}

TEST_F(EngineInvokes, ZeroDelayRunsOnTheNextFrameAndUnknownNameWarns) {
  emptyScene();
  auto& c = engine().createObject("c").addComponent<Counter>();
  engine().runFrame();
  c.invoke("Tick", 0);
  c.invoke("Nope", 0);
  // Even a delay of zero does not call the method from within invoke; it waits for the next frame.
  EXPECT_EQ(c.calls, 0);
  engine().runFrame();
  EXPECT_EQ(c.calls, 1);
  // A name that was never bound leaves a line in the log, and the valid call queued beside it
  // still runs.
  EXPECT_TRUE(logs().containsSubstring("Nope couldn't be called"));
}

// ---------------------------------------------------------------------------------------------
// Routines

class EngineRoutines : public test::EngineTest {};

TEST_F(EngineRoutines, ScaledWaitFreezesAtTimeScaleZeroWhileRealtimeWaitGoesOn) {
  emptyScene();
  auto& h = engine().createObject("h").addComponent<RoutineHost>();
  engine().runFrame();
  h.startRoutine(h.gameWait(1.0));
  h.startRoutine(h.realWait(1.0));
  EXPECT_EQ(h.steps, (std::vector<std::string>{"begin"}));  // runs to the first wait at once
  engine().setTimeScale(0);
  // The real-time wait of 1 s ends during these 3 s, although game time stands still.
  engine().runFor(3.0);
  EXPECT_EQ(h.steps, (std::vector<std::string>{"begin", "real"}));
  engine().setTimeScale(1);
  // The scaled wait still has its whole second to go, since the freeze began before any frame had
  // passed, so slightly more than 1 s is run.
  engine().runFor(1.05);
  EXPECT_EQ(h.steps, (std::vector<std::string>{"begin", "real", "game"}));
}

TEST_F(EngineRoutines, NextFrameResumesOncePerFrame) {
  emptyScene();
  auto& h = engine().createObject("h").addComponent<RoutineHost>();
  engine().runFrame();  // frame 1
  h.startRoutine(h.frames());
  // One frame more than the routine needs: it ends in frame 4, and the last frame shows that
  // nothing resumes it again.
  engine().runFrames(4);
  EXPECT_EQ(h.steps, (std::vector<std::string>{"frame2", "frame3", "frame4"}));
  EXPECT_EQ(engine().liveRoutineCount(), 0u);
}

TEST_F(EngineRoutines, AwaitedChildRoutineResumesParent) {
  emptyScene();
  auto& h = engine().createObject("h").addComponent<RoutineHost>();
  h.startRoutine(h.parent());
  // Covers the child's wait of 0.5 s with a few frames to spare.
  engine().runFor(0.6);
  EXPECT_EQ(h.steps, (std::vector<std::string>{"child", "parent"}));
}

TEST_F(EngineRoutines, DestroyedOrDeactivatedObjectNeverResumes) {
  emptyScene();
  auto& a = engine().createObject("a").addComponent<RoutineHost>();
  auto& b = engine().createObject("b").addComponent<RoutineHost>();
  auto& c = engine().createObject("c").addComponent<RoutineHost>();
  a.startRoutine(a.gameWait(0.5));
  // The wait belongs to the child, so switching the object off has to drop the parent along with
  // it.
  b.startRoutine(b.parent());  // suspended inside the child
  c.startRoutine(c.realWait(0.5));
  engine().destroy(a.gameObject());
  // Switching the object off ends its routines; they are not merely paused.
  b.gameObject().setActive(false);
  engine().runFrame();
  std::vector<std::string> cSteps;
  engine().runFor(1.0);
  EXPECT_EQ(b.steps, std::vector<std::string>{});
  b.gameObject().setActive(true);  // reactivation does not bring the routine back
  engine().runFor(1.0);
  EXPECT_EQ(b.steps, std::vector<std::string>{});
  // The untouched object still finishes its wait, so the empty lists come from destroying and
  // switching off and not from routines failing to run.
  EXPECT_EQ(c.steps, (std::vector<std::string>{"real"}));
  // The destroyed object's steps can no longer be read, so the number of live routines is what
  // shows that its routine is gone.
  EXPECT_EQ(engine().liveRoutineCount(), 0u);
}

TEST_F(EngineRoutines, StopRoutineEndsOnlyThatOne) {
  emptyScene();
  auto& h = engine().createObject("h").addComponent<RoutineHost>();
  RoutineId one = h.startRoutine(h.gameWait(0.5));
  h.startRoutine(h.realWait(0.5));
  h.stopRoutine(one);
  engine().runFor(1.0);
  // "begin" was recorded before the stop, when the routine started. What must be missing is
  // "game".
  EXPECT_EQ(h.steps, (std::vector<std::string>{"begin", "real"}));
}

TEST_F(EngineRoutines, WaitUntilChecksEveryFrame) {
  emptyScene();
  auto& h = engine().createObject("h").addComponent<RoutineHost>();
  bool flag = false;
  // The lambda captures nothing and takes its state as parameters, because a coroutine keeps its
  // parameters in its frame but not the captures of the lambda that made it. The references stay
  // valid since both objects outlive the routine.
  auto r = [](RoutineHost& self, bool& f) -> Routine {
    co_await WaitUntil([&f] { return f; });
    self.steps.push_back("until");
  };
  h.startRoutine(r(h, flag));
  // While the condition is false the routine stays suspended. It is resumed in the first frame
  // after the flag is set.
  engine().runFrames(3);
  EXPECT_TRUE(h.steps.empty());
  flag = true;
  engine().runFrame();
  EXPECT_EQ(h.steps, (std::vector<std::string>{"until"}));
}

TEST_F(EngineRoutines, RequestWaitDeliversOrEndsWithItsObject) {
  emptyScene();
  auto& live = engine().createObject("live").addComponent<RoutineHost>();
  auto& gone = engine().createObject("gone").addComponent<RoutineHost>();
  auto r1 = std::make_shared<WebRequest>("test://one");
  auto r2 = std::make_shared<WebRequest>("test://two");
  live.startRoutine(live.request(r1));
  gone.startRoutine(gone.request(r2));
  engine().runFrames(2);
  engine().destroy(gone.gameObject());
  // The destroy takes effect at the end of this frame, so the second request completes with no
  // routine left to receive its answer.
  engine().runFrame();
  r1->complete(WebResult{true, "", 200, "A"});
  r2->complete(WebResult{true, "", 200, "B"});
  // The answer reaches the waiting routine in a frame after the request has completed.
  engine().runFrame();
  EXPECT_EQ(live.steps, (std::vector<std::string>{"request:A"}));
  EXPECT_EQ(engine().liveRoutineCount(), 0u);
}

TEST_F(EngineRoutines, ExceptionInRoutineIsLoggedAndEndsIt) {
  emptyScene();
  auto& h = engine().createObject("h").addComponent<RoutineHost>();
  h.startRoutine(h.throwing());
  // The exception does not come out of runFrame. The engine logs its text, drops the routine and
  // carries on with the next frame.
  engine().runFrames(2);
  EXPECT_TRUE(logs().containsSubstring("boom"));
  EXPECT_EQ(engine().liveRoutineCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Scenes, persistence, messages, tags

class EngineScenes : public test::EngineTest {
 protected:
  void SetUp() override {
    // Each build function captures the index by value, because it is stored and runs long after
    // the loop has ended. Scene 1 creates "obj1", so a lookup by name shows which scenes are
    // loaded.
    for (int i = 0; i < 3; ++i)
      engine().registerScene(
          {i, "s" + std::to_string(i), [i](Scene& s) { s.createObject("obj" + std::to_string(i)); }});
  }
};

TEST_F(EngineScenes, SingleLoadReplacesAtFrameEndAndLogsOnEngineChannel) {
  engine().loadSceneNow(0);
  // Asks for the load without doing it at once, unlike loadSceneNow, which is why the old scene's
  // object can still be found on the next line.
  engine().loadScene(1);
  EXPECT_NE(engine().find("obj0"), nullptr);  // not before the frame ends
  engine().runFrame();
  EXPECT_EQ(engine().find("obj0"), nullptr);
  EXPECT_NE(engine().find("obj1"), nullptr);
  EXPECT_EQ(engine().activeSceneIndex(), 1);
  // The old scene is unloaded before the new one is reported as loaded.
  EXPECT_EQ(logs().texts(LogLevel::Engine),
            (std::vector<std::string>{"scene 0 loaded", "scene 0 unloaded", "scene 1 loaded"}));
}

TEST_F(EngineScenes, AdditiveLoadKeepsActiveSceneAndUnloadRemovesOnlyIt) {
  engine().loadSceneNow(0);
  engine().loadSceneAdditive(2);
  engine().runFrame();
  // An additive load does not change the active scene, even once the new scene's objects are
  // there.
  EXPECT_EQ(engine().activeSceneIndex(), 0);
  EXPECT_NE(engine().find("obj0"), nullptr);
  EXPECT_NE(engine().find("obj2"), nullptr);
  engine().unloadScene(2);
  engine().runFrame();
  EXPECT_EQ(engine().find("obj2"), nullptr);
  EXPECT_NE(engine().find("obj0"), nullptr);
  EXPECT_EQ(engine().loadedScenes().size(), 1u);
}

TEST_F(EngineScenes, PersistentObjectsSurviveLoadsAndReload) {
  engine().loadSceneNow(0);
  GameObject& keeper = engine().createObject("keeper");
  keeper.createChild("kid");
  // Marking the parent is enough: the child is kept along with it.
  engine().dontDestroyOnLoad(keeper);
  engine().loadScene(1);
  engine().runFrame();
  engine().reloadScene();
  engine().runFrame();
  EXPECT_NE(engine().find("keeper"), nullptr);
  EXPECT_NE(engine().find("kid"), nullptr);
  EXPECT_NE(engine().find("obj1"), nullptr);
  // One line comes from the load and one from the reload, so the scene really was built a second
  // time while the kept objects stayed.
  EXPECT_EQ(logs().count("scene 1 loaded"), 2);
}

TEST_F(EngineScenes, UnknownSceneIsAnErrorLineNotACrash) {
  engine().loadSceneNow(0);
  engine().loadScene(42);
  engine().runFrame();
  EXPECT_TRUE(logs().containsSubstring("build index 42"));
  // The failed load leaves the current scene in place instead of unloading it first.
  EXPECT_EQ(engine().activeSceneIndex(), 0);
}

namespace {
// Receives messages by name. One method takes no argument and the other a float, so both forms of
// sendMessage are covered.
class Listener : public Behaviour {
 public:
  std::vector<std::string> got;
  void awake() override {
    bind("OnDeath", &Listener::onDeath);
    bind("ApplyDamage", &Listener::applyDamage);
  }
  void onDeath() { got.push_back("death"); }
  void applyDamage(float amount) { got.push_back("damage " + std::to_string(static_cast<int>(amount))); }
};
// Binds no names, so a message passes it by and it is not counted as a receiver.
class Bystander : public Behaviour {};
}  // namespace

TEST_F(EngineScenes, MessagesReachEveryComponentAndMissingReceiverIsFine) {
  engine().loadSceneNow(0);
  GameObject& o = engine().createObject("o");
  auto& l1 = o.addComponent<Listener>();
  o.addComponent<Bystander>();
  auto& l2 = o.addComponent<Listener>();
  // Disabling a component does not keep messages from it.
  l2.setEnabled(false);
  // The result is the number of components that had the name bound: two of the three here, and
  // zero when there is none.
  EXPECT_EQ(o.sendMessage("OnDeath"), 2);
  EXPECT_EQ(o.sendMessage("ApplyDamage", 25), 2);  // int converts to the float parameter
  EXPECT_EQ(o.sendMessage("NoSuchThing"), 0);
  EXPECT_EQ(l1.got, (std::vector<std::string>{"death", "damage 25"}));
  EXPECT_EQ(l2.got, l1.got);
}

TEST_F(EngineScenes, TemplatesInstantiateAtPoseWithFieldsSetBeforeAwake) {
  engine().loadSceneNow(0);
  struct Configured : Behaviour {
    int value = 0;
    int seenAtAwake = -1;
    // Copies the field at the moment awake runs, which shows whether the template had set it by
    // then.
    void awake() override { seenAtAwake = value; }
  };
  Template t{"Crate", [](GameObject& g) {
               g.setTag("Enemy");
               // The value is assigned after addComponent has returned, so awake has to wait until
               // the template's function has finished. Otherwise it would see 0.
               g.addComponent<Configured>().value = 7;
             }};
  GameObject& a = engine().instantiate(t, {1, 2, 3}, eulerToQuat({0, 90, 0}));
  EXPECT_EQ(a.name(), "Crate(Clone)");
  EXPECT_EQ(a.getComponent<Configured>()->seenAtAwake, 7);
  EXPECT_NEAR(a.transform().position().y, 2.0f, 1e-5f);
  // A yaw of 90 degrees turns the forward axis from +z to +x.
  EXPECT_NEAR(a.transform().forward().x, 1.0f, 1e-5f);
  EXPECT_EQ(engine().findWithTag("Enemy"), &a);
}

TEST_F(EngineScenes, TagIndexFollowsTagChangesActivationAndDestruction) {
  engine().loadSceneNow(0);
  GameObject& a = engine().createObject("a");
  GameObject& b = engine().createObject("b");
  a.setTag("Player");
  b.setTag("Enemy");
  EXPECT_EQ(engine().findWithTag("Player"), &a);
  // Objects that are not active are left out of the tag lookup, although they keep their tag.
  a.setActive(false);
  EXPECT_EQ(engine().findWithTag("Player"), nullptr);
  b.setTag("Player");
  EXPECT_EQ(engine().findWithTag("Player"), &b);
  // Changing the tag has to remove the object from its old entry as well as add it to the new one.
  EXPECT_TRUE(engine().findGameObjectsWithTag("Enemy").empty());
  engine().destroy(b);
  engine().runFrame();
  EXPECT_EQ(engine().findWithTag("Player"), nullptr);
}

TEST_F(EngineScenes, TransformParentingKeepsWorldPose) {
  engine().loadSceneNow(0);
  GameObject& p = engine().createObject("p");
  GameObject& c = engine().createObject("c");
  p.transform().setPosition({10, 0, 0});
  p.transform().setEulerAngles({0, 90, 0});
  c.transform().setPosition({10, 0, 5});
  // Attaching to a parent changes the local pose so that the world pose stays as it was.
  c.transform().setParent(&p.transform());
  EXPECT_NEAR(c.transform().position().z, 5.0f, 1e-4f);
  // The child lies 5 along world z from its parent. With the parent turned by 90 degrees its own x
  // axis points along -z, so the same offset reads as -5 in local x.
  EXPECT_NEAR(c.transform().localPosition.x, -5.0f, 1e-4f);
  EXPECT_EQ(p.transform().find("c"), &c.transform());
  p.setActive(false);
  // The child was never switched off itself; it counts as inactive because its parent is.
  EXPECT_FALSE(c.activeInHierarchy());
  EXPECT_EQ(engine().find("c"), nullptr);
  EXPECT_EQ(engine().findIncludingInactive("c"), &c);
}

TEST(PublishedInstance, ReachingAnAbsentOneThrowsAndResetClearsIt) {
  // Being static, it would outlast the engine and its objects, so a component left in it would
  // dangle after the test.
  static Instance<Behaviour> instance;
  EXPECT_THROW(instance->enabled(), MissingObjectError);
  Engine e;
  e.registerScene({0, "s", [](Scene&) {}});
  e.loadSceneNow(0);
  auto& b = e.createObject("x").addComponent<Bystander>();
  instance = &b;
  EXPECT_TRUE(instance->enabled());
  // Runs while the engine and the component still exist, and empties the holder without the test
  // naming it.
  resetAllStatics();
  EXPECT_FALSE(instance);
}

namespace {

// An object destroyed twice in a frame, or both on its own and with its parent (a body removed
// by its objective while its own delayed destroy comes due), is freed once, children first.
TEST_F(EngineHooks, AnObjectDestroyedTwiceOrWithItsParentInOneFrameIsFreedOnce) {
  // The two flags choose whether the child or the parent is destroyed first and whether the parent
  // and the grandchild are destroyed on top of that.
  struct Case {
    bool childFirst, twice;
  };
  for (const Case c : {Case{true, false}, Case{false, false}, Case{false, true}, Case{true, true}}) {
    GameObject& parent = engine().createObject("Parent");
    GameObject& child = parent.createChild("Child");
    GameObject& grandchild = child.createChild("Grandchild");
    // Taken before anything is destroyed, since these references are how the test finds out
    // afterwards that the three objects are gone.
    const Ref<GameObject> refs[] = {Ref<GameObject>(&parent), Ref<GameObject>(&child), Ref<GameObject>(&grandchild)};
    if (c.childFirst) engine().destroy(child);
    engine().destroy(parent);
    if (!c.childFirst) engine().destroy(child);
    if (c.twice) {
      engine().destroy(parent);
      // The grandchild is already covered by both its ancestors, so this request is one more for
      // the same object.
      engine().destroy(grandchild);
    }
    engine().runFrame();
    // On failure the flags are printed side by side, so "10" means child first and not twice.
    for (const Ref<GameObject>& r : refs) EXPECT_FALSE(r) << c.childFirst << c.twice;
    EXPECT_EQ(engine().find("Parent"), nullptr);
  }
}

}  // namespace

// getComponent remembers its answers per type (a miss too): adding a component, destroying one
// and a component's onDestroy asking for itself must all be seen by the next lookup.
TEST_F(EngineHooks, ComponentLookupsFollowAddsAndDestroys) {
  emptyScene();
  GameObject& o = engine().createObject("o");
  EXPECT_EQ(o.getComponent<Counter>(), nullptr);  // a miss, remembered
  Counter& c = o.addComponent<Counter>();
  EXPECT_EQ(o.getComponent<Counter>(), &c);
  // Looking up a base class also finds a component of a derived type.
  EXPECT_EQ(o.getComponent<Behaviour>(), &c);  // through a base class
  Recorder& r = o.addComponent<Recorder>("r");
  // Adding the second component must not change the answer for the base class: the earlier one
  // still comes first.
  EXPECT_EQ(o.getComponent<Behaviour>(), &c);  // the first in order still
  EXPECT_EQ(o.getComponent<Recorder>(), &r);
  Recorder* seenInDestroy = &r;
  r.onDestroyHook = [&](Recorder& self) { seenInDestroy = self.getComponent<Recorder>(); };
  engine().destroy(c);
  engine().destroy(r);
  // The destroyed component can still be found until the frame ends, in line with destruction
  // being put off until then.
  EXPECT_EQ(o.getComponent<Counter>(), &c);  // until the frame's end
  engine().runFrame();
  EXPECT_EQ(seenInDestroy, &r);  // its own hook still finds it
  EXPECT_EQ(o.getComponent<Counter>(), nullptr);
  EXPECT_EQ(o.getComponent<Recorder>(), nullptr);
  // The answer for the base class was remembered separately, so it has to be forgotten too when a
  // derived component goes.
  EXPECT_EQ(o.getComponent<Behaviour>(), nullptr);
  Counter& again = o.addComponent<Counter>();
  // The miss just remembered for the base class has to give way to the component that was added
  // after it.
  EXPECT_EQ(o.getComponent<Behaviour>(), &again);
}
