// The animator: transitions (conditions, exit time, triggers consumed once, any state), events
// fired once at their normalised time also when a frame jumps past them, blend weights, layers
// with bone masks, the engine's animation step, culling (unseen rigs keep their states but not
// their pose), IK reaching goals and stopping at full stretch, and the shipped controllers
// against the shipped clips.
#include <gtest/gtest.h>

#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/animation.h"
#include "platform/model.h"
#include "support/engine_fixture.h"

namespace ql {
namespace {

// A clip turning one bone about Y from 0 to `degrees` over `seconds`.
ClipPtr turnClip(const std::string& name, const std::string& bone, float degrees, float seconds = 1.0f) {
  // The clip has two rotation keys, at 0 and at `seconds`, so the angle grows evenly with
  // normalised time: the 90 degree "Turn" clip stands at 45 degrees at 0.5. That is where the
  // angles expected in the tests below come from. `seconds` must not be zero, as the angle is
  // divided by it.
  auto c = std::make_shared<AnimationClip>();
  c->name = name;
  c->duration = seconds;
  ClipChannel ch;
  ch.bone = bone;
  ch.path = ClipChannel::Path::Rotation;
  for (float t : {0.0f, seconds}) {
    const glm::quat q = glm::angleAxis(glm::radians(degrees * t / seconds), glm::vec3(0, 1, 0));
    ch.times.push_back(t);
    // Channel values are stored x, y, z, w, while glm's quaternion constructor takes w first, so
    // the order has to be spelled out.
    ch.values.emplace_back(q.x, q.y, q.z, q.w);
  }
  c->channels.push_back(ch);
  return c;
}

// glm takes the middle Euler angle from an arcsine, so this reads correctly between -90 and 90
// degrees. A clip turning further about Y would fold back, which is why the clips here stop at 90.
float yaw(const Transform& t) { return glm::degrees(glm::eulerAngles(t.localRotation).y); }

// Records the messages the animator's events send.
class Listener : public Behaviour {
 public:
  std::vector<std::string> heard;
  void awake() override {
    // The bound names are the strings that the controller's events carry in "function", so they
    // must match kController letter for letter.
    bind("Step", &Listener::step);
    bind("Land", &Listener::land);
  }
  void step() { heard.push_back("Step"); }
  void land() { heard.push_back("Land"); }
};

// The controller that both animator fixtures parse. Idle is the state it starts in. The
// transitions all have duration 0, so they switch at once, and the blending test has to ask for a
// fade itself. Walk is left when Go is false, so a test that plays Walk directly must set Go first
// or the next step returns it to Idle. Base alone has the IK pass, so a posed step calls the IK
// hook once. Upper is masked to B and starts in a state without a motion.
const char* const kController = R"({
  "parameters": [
    {"name": "Go", "type": "bool"}, {"name": "Speed", "type": "float"}, {"name": "Hop", "type": "trigger"},
    {"name": "Die", "type": "trigger"}, {"name": "Mode", "type": "int"}
  ],
  "layers": [{
    "name": "Base", "ik": true,
    "states": [
      {"name": "Idle", "motion": "Still", "events": [{"time": 0.0, "function": "Land"}],
       "transitions": [
         {"to": "Walk", "conditions": [{"parameter": "Go"}], "duration": 0},
         {"to": "Run", "conditions": [{"parameter": "Speed", "mode": "greater", "threshold": 2}], "duration": 0},
         {"to": "Hop", "conditions": [{"parameter": "Hop"}], "duration": 0},
         {"to": "Run", "conditions": [{"parameter": "Mode", "mode": "equals", "threshold": 3}], "duration": 0}]},
      {"name": "Walk", "motion": "Turn", "events": [{"time": 0.25, "function": "Step"}, {"time": 0.75, "function": "Step"}],
       "transitions": [{"to": "Idle", "conditions": [{"parameter": "Go", "mode": "ifnot"}], "duration": 0}]},
      {"name": "Run", "motion": "Turn", "speed": 2,
       "transitions": [{"to": "Idle", "exitTime": 0.5, "conditions": [{"parameter": "Speed", "mode": "less", "threshold": 1}], "duration": 0}]},
      {"name": "Hop", "motion": "Turn", "loop": false,
       "transitions": [{"to": "Idle", "exitTime": 1.0, "duration": 0}, {"to": "Hop", "conditions": [{"parameter": "Hop"}], "duration": 0}]},
      {"name": "Dead", "motion": "Still", "loop": false}
    ],
    "anyState": [{"to": "Dead", "conditions": [{"parameter": "Die"}], "duration": 0}]
  }, {
    "name": "Upper", "mask": ["B"], "weight": 1,
    "states": [{"name": "Empty"}, {"name": "Wave", "motion": "Wave", "loop": false}]
  }]
})";

// Builds a chain Rig > A > B > C with the listener and the animator on the root. Clips find their
// bones by these names. No AnimationSystem is made here, so a test moves time itself through
// advance() unless it builds one.
class AnimatorTest : public test::EngineTest {
 protected:
  AnimatorTest() {
    emptyScene();
    GameObject& root = engine().createObject("Rig");
    a_ = &root.createChild("A").transform();
    b_ = &a_->gameObject().createChild("B").transform();
    c_ = &b_->gameObject().createChild("C").transform();
    listener_ = &root.addComponent<Listener>();
    animator_ = &root.addComponent<Animator>();
    animator_->setClips({turnClip("Still", "A", 0), turnClip("Turn", "A", 90), turnClip("Wave", "B", 60)});
    animator_->setController(std::make_shared<AnimatorController>(parseAnimatorController(kController, "test")));
  }
  std::string state(int layer = 0) { return animator_->currentStateInfo(layer).name; }

  Transform *a_, *b_, *c_;
  Listener* listener_;
  Animator* animator_;
};

// ---- transitions
struct TransitionCase {
  // Also becomes the suffix of the generated test's name, so it must be unique in the table and
  // made of letters, digits or underscores.
  const char* name;
  // May advance the animator itself when a case needs a state to be reached before the inputs
  // change again.
  std::function<void(Animator&)> act;
  float seconds;       // advanced after act
  const char* expect;  // state afterwards
};

class AnimatorTransitions : public AnimatorTest, public ::testing::WithParamInterface<TransitionCase> {};

// Steps in slices of 0.05 s, as frames would, so a chain of transitions gets several chances to
// run: 0.1 s makes two steps. With `seconds` at 0 the loop does nothing, and PlayJumps therefore
// checks that play() changes the state without any step.
TEST_P(AnimatorTransitions, EndInState) {
  const TransitionCase& c = GetParam();
  c.act(*animator_);
  for (float t = 0; t < c.seconds; t += 0.05f) animator_->advance(0.05f);
  EXPECT_EQ(state(), c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnimatorTransitions,
    ::testing::Values(
        TransitionCase{"BoolTrue", [](Animator& a) { a.setBool("Go", true); }, 0.1f, "Walk"},
        TransitionCase{"BoolBack",
                       [](Animator& a) {
                         // The step in between is what brings the rig into Walk. Without it Go
                         // would be false again before a transition was looked at, and ending in
                         // Idle would prove nothing.
                         a.setBool("Go", true);
                         a.advance(0.1f);
                         a.setBool("Go", false);
                       },
                       0.1f, "Idle"},
        TransitionCase{"FloatAtThresholdHolds", [](Animator& a) { a.setFloat("Speed", 2.0f); }, 0.2f, "Idle"},
        TransitionCase{"FloatAbove", [](Animator& a) { a.setFloat("Speed", 2.5f); }, 0.1f, "Run"},
        TransitionCase{"IntEquals", [](Animator& a) { a.setInteger("Mode", 3); }, 0.1f, "Run"},
        // Run plays at double speed: normalised 0.5 after 0.25 s; before that it stays.
        TransitionCase{"ExitTimeNotYet",
                       [](Animator& a) {
                         // Speed 3 enters Run on the first step, and Speed 0 then meets the
                         // condition for leaving, so the exit time alone holds the state. The
                         // three later steps add 0.05 * 2 = 0.1 each, which leaves Run short of
                         // 0.5.
                         a.setFloat("Speed", 3);
                         a.advance(0.05f);
                         a.setFloat("Speed", 0);
                       },
                       0.15f, "Run"},
        TransitionCase{"ExitTimeReached",
                       [](Animator& a) {
                         // The same start, but six later steps bring Run to at least 0.6, past its
                         // exit time of 0.5. Speed is 0 by then, so Idle does not send it back to
                         // Run.
                         a.setFloat("Speed", 3);
                         a.advance(0.05f);
                         a.setFloat("Speed", 0);
                       },
                       0.3f, "Idle"},
        TransitionCase{"AnyStateFromAnywhere",
                       [](Animator& a) {
                         // The rig is moved out of Idle first. Neither Idle nor Walk lists a
                         // transition to Dead, so arriving there shows that the any-state list was
                         // used.
                         a.setBool("Go", true);
                         a.advance(0.1f);
                         a.setTrigger("Die");
                       },
                       0.1f, "Dead"},
        TransitionCase{"PlayJumps", [](Animator& a) { a.play("Run"); }, 0.0f, "Run"},
        TransitionCase{"CrossFadeArrivesAfterItsTime", [](Animator& a) { a.crossFade("Hop", 0.2f); }, 0.3f, "Hop"}),
    [](const ::testing::TestParamInfo<TransitionCase>& i) { return i.param.name; });

TEST_F(AnimatorTest, TriggerIsConsumedOnce) {
  animator_->setTrigger("Hop");
  animator_->advance(0.05f);
  EXPECT_EQ(state(), "Hop");
  // getBool on a trigger tells whether it is still set, so false here means that taking the
  // transition cleared it.
  EXPECT_FALSE(animator_->getBool("Hop"));
  // Hop's own "Hop" transition would restart it if the trigger were still set: it runs out
  // once and goes back to Idle, where nothing fires again.
  for (int i = 0; i < 30; ++i) animator_->advance(0.05f);
  // Thirty steps of 0.05 s make 1.5 s, longer than the one-second clip, so Hop has passed its exit
  // time of 1.0.
  EXPECT_EQ(state(), "Idle");
  animator_->setTrigger("Hop");
  // Set and reset before a step runs, so no transition ever gets to see the trigger.
  animator_->resetTrigger("Hop");
  animator_->advance(0.05f);
  EXPECT_EQ(state(), "Idle");
}

TEST_F(AnimatorTest, CrossFadeBlendsThePose) {
  animator_->setBool("Go", true);    // Walk stays
  animator_->play("Walk", 0, 0.5f);  // A at 45 degrees
  // A step of zero length writes the pose without moving time, so the angle is exactly that of the
  // time given to play().
  animator_->advance(0);
  EXPECT_NEAR(yaw(*a_), 45, 0.5f);
  animator_->crossFade("Idle", 0.2f);  // toward 0
  animator_->advance(0.1f);
  EXPECT_TRUE(animator_->isInTransition(0));
  // Half of the 0.2 s fade has passed, so the angle should be near half of Walk's 45 degrees or
  // slightly more. The bounds are wide enough for Walk turning on during the fade, yet exclude
  // both end poses.
  const float mid = yaw(*a_);
  EXPECT_GT(mid, 10);
  EXPECT_LT(mid, 40);
  // 0.1 + 0.15 s exceeds the fade's 0.2 s. Go is still true and Idle leaves for Walk on it, so the
  // pose has to be checked right after this step and not after a further one.
  animator_->advance(0.15f);
  EXPECT_FALSE(animator_->isInTransition(0));
  EXPECT_NEAR(yaw(*a_), 0, 0.5f);
}

// ---- events
TEST_F(AnimatorTest, EventsFireOnceEachAlsoWhenAFrameJumpsPastThem) {
  animator_->advance(0.01f);
  EXPECT_EQ(listener_->heard, std::vector<std::string>{"Land"});  // an event at 0 fires on entry
  // The entry event is dropped so that the counts below hold Walk's steps alone.
  listener_->heard.clear();
  animator_->setBool("Go", true);
  // Taking the transition in a step of zero length keeps the arithmetic simple: Walk lasts one
  // second, so from here its normalised time is the sum of the steps.
  animator_->advance(0.0f);  // into Walk at 0
  animator_->advance(0.2f);  // 0.2: none yet
  EXPECT_TRUE(listener_->heard.empty());
  animator_->advance(0.1f);  // 0.3: the first step
  EXPECT_EQ(listener_->heard.size(), 1u);
  animator_->advance(0.1f);  // 0.4: nothing new
  EXPECT_EQ(listener_->heard.size(), 1u);
  // One long frame from 0.4 to 1.9: 0.75, 1.25, 1.75 each once.
  animator_->advance(1.5f);
  EXPECT_EQ(listener_->heard.size(), 4u);
  // From 1.9 to 1.95 no event is crossed, the next one being at 2.25. A step that looked again at
  // the stretch already covered would raise the count.
  animator_->advance(0.05f);
  EXPECT_EQ(listener_->heard.size(), 4u);
}

// ---- layers
TEST_F(AnimatorTest, MaskedLayerDrivesOnlyItsBones) {
  animator_->setBool("Go", true);
  animator_->play("Walk", 0, 0.5f);
  // Wave does not loop, so at 1.0 it holds its last key of 60 degrees.
  animator_->play("Wave", 1, 1.0f);
  animator_->advance(0);
  EXPECT_NEAR(yaw(*a_), 45, 0.5f);  // the base layer's bone
  EXPECT_NEAR(yaw(*b_), 60, 0.5f);  // the upper layer's
  // Turn has no channel for B, so below the upper layer the bone is at its rest angle of 0. Half
  // weight then gives 0 + 0.5 * 60 = 30.
  animator_->setLayerWeight(1, 0.5f);
  animator_->advance(0);
  EXPECT_NEAR(yaw(*b_), 30, 0.5f);
  EXPECT_EQ(animator_->layerIndex("Upper"), 1);
}

TEST_F(AnimatorTest, UnknownNamesWarnAndChangeNothing) {
  animator_->setFloat("Nope", 1);
  animator_->play("Nowhere");
  // No step has run, so this is still the state the controller started in: a failed play() must
  // leave it alone.
  EXPECT_EQ(state(), "Idle");
  EXPECT_FALSE(animator_->hasParameter("Nope"));
  EXPECT_TRUE(logs().containsSubstring("no parameter 'Nope'"));
  EXPECT_TRUE(logs().containsSubstring("no state 'Nowhere'"));
}

// ---- the engine's animation step: after update, before lateUpdate, with the IK hook
class FrameProbe : public Behaviour {
 public:
  // Must be set before the first frame runs, because update and lateUpdate follow it without a
  // check.
  Transform* bone = nullptr;
  // -1 lies outside the tolerance around 0 that the test allows, so a hook that never ran cannot
  // pass for a bone at rest.
  float seenInUpdate = -1, seenInLate = -1;
  int ikCalls = 0;
  void update() override { seenInUpdate = yaw(*bone); }
  void lateUpdate() override { seenInLate = yaw(*bone); }
  void onAnimatorIK(int) override { ++ikCalls; }
};

TEST_F(AnimatorTest, RunsInTheAnimationStepBetweenUpdateAndLateUpdate) {
  // Not used by name again: it is built for what it does to the engine's frames, and has to live
  // until the last runFrame of the test.
  AnimationSystem system(engine());
  auto& probe = animator_->gameObject().addComponent<FrameProbe>();
  probe.bone = a_;
  animator_->setBool("Go", true);
  animator_->play("Walk", 0, 0.5f);
  engine().runFrame();
  // play() sets the state and its time but does not touch the bones, so update still sees the rest
  // pose.
  EXPECT_NEAR(probe.seenInUpdate, 0, 0.5f);  // not animated yet
  EXPECT_GT(probe.seenInLate, 40);           // this frame's pose
  EXPECT_EQ(probe.ikCalls, 1);               // the base layer has the IK pass
  engine().setTimeScale(0);
  const float frozen = yaw(*a_);
  engine().runFrames(3);
  EXPECT_NEAR(yaw(*a_), frozen, 1e-3f);  // game time stands still, so does the pose
}

// ---- culling: rigs with a renderer below the animator that the test marks drawn as the
// window would (drawnFrame numbers the drawn frames; nothing is drawn headless)
class AnimatorCullingTest : public test::EngineTest {
 public:
  // Plain pointers to components the engine owns. A case that destroys the renderer's object must
  // not use `renderer` afterwards.
  struct Rig {
    Transform* a = nullptr;
    Listener* listener = nullptr;
    Animator* animator = nullptr;
    FrameProbe* probe = nullptr;
    MeshRenderer* renderer = nullptr;
  };
  AnimatorCullingTest() { emptyScene(); }
  // The renderer sits three levels below the animator, on C, so finding it takes a search through
  // the descendants and not just the animator's own object. The probe gets its bone here, before
  // any frame can run.
  Rig makeRig(const char* name, AnimatorCullingMode mode) {
    Rig r;
    GameObject& root = engine().createObject(name);
    r.a = &root.createChild("A").transform();
    GameObject& b = r.a->gameObject().createChild("B");
    r.renderer = &b.createChild("C").addComponent<MeshRenderer>();
    r.renderer->mesh = Mesh::box();
    r.listener = &root.addComponent<Listener>();
    r.probe = &root.addComponent<FrameProbe>();
    r.probe->bone = r.a;
    r.animator = &root.addComponent<Animator>();
    r.animator->cullingMode = mode;
    r.animator->setClips({turnClip("Still", "A", 0), turnClip("Turn", "A", 90), turnClip("Wave", "B", 60)});
    r.animator->setController(std::make_shared<AnimatorController>(parseAnimatorController(kController, "test")));
    return r;
  }
  // Public because the case table's lambdas are not members of the fixture and need a way to
  // destroy objects.
  void destroy(GameObject& o) { engine().destroyImmediate(o); }
  // A frame drawn by some camera that saw exactly these renderers.
  static void drawFrameSeeing(std::initializer_list<MeshRenderer*> seen) {
    // Each call begins a new drawn frame and stamps just the renderers given. A renderer left out
    // keeps its older number, so an empty list means a frame in which nothing was seen.
    const std::uint64_t frame = beginDrawnFrame();
    for (MeshRenderer* r : seen) r->lastDrawnFrame = frame;
  }
};

TEST_F(AnimatorCullingTest, UnseenTheStatesEventsAndTransitionsKeepTimeButTheBonesStay) {
  AnimationSystem system(engine());
  Rig seen = makeRig("Seen", AnimatorCullingMode::AlwaysAnimate);
  Rig hidden = makeRig("Hidden", AnimatorCullingMode::CullUpdateTransforms);
  struct Frame {
    std::string state;
    float time;
    bool inTransition;
    std::size_t heard;
    // Times are compared exactly, not within a tolerance: both rigs go through the same steps, so
    // culling must not change even the last bit.
    bool operator==(const Frame&) const = default;
  };
  auto record = [](const Rig& r) {
    return Frame{r.animator->currentStateInfo(0).name, r.animator->currentStateInfo(0).normalizedTime,
                 r.animator->isInTransition(0), r.listener->heard.size()};
  };
  const glm::quat rest = hidden.a->localRotation;
  float seenTurned = 0;
  // Walk (a step event at a quarter and three quarters of each cycle) for 80 frames, then back
  // to Idle (its event at 0) and a hop (a trigger consumed, an exit-time transition).
  for (int i = 0; i < 160; ++i) {
    // Inputs change for both rigs ahead of the same frame, otherwise their records would differ
    // for a reason unrelated to culling.
    if (i == 0)
      for (Rig* r : {&seen, &hidden}) r->animator->setBool("Go", true);
    if (i == 80)
      for (Rig* r : {&seen, &hidden}) r->animator->setBool("Go", false);
    if (i == 90)
      for (Rig* r : {&seen, &hidden}) r->animator->setTrigger("Hop");
    engine().runFrame();
    ASSERT_EQ(record(hidden), record(seen)) << "frame " << i;
    // Exact equality again, since a culled rig's bone must not be written at all.
    ASSERT_EQ(hidden.a->localRotation, rest) << "frame " << i;
    // The largest angle is kept because the rig is back in Idle, at 0 degrees, when the loop ends.
    seenTurned = std::max(seenTurned, std::abs(yaw(*seen.a)));
  }
  EXPECT_TRUE(hidden.animator->isCulled());
  EXPECT_FALSE(seen.animator->isCulled());
  EXPECT_GT(seenTurned, 30) << "the seen rig was posed";
  // With frames of a sixtieth of a second, 80 of them carry Walk to about 1.33, past 0.25, 0.75
  // and 1.25: three steps. The two landings are the return to Idle at frame 80 and the one after
  // the hop. There is none at the start, because Go is set before the first frame and Idle is left
  // before its event at 0 fires.
  EXPECT_EQ(seen.listener->heard, (std::vector<std::string>{"Step", "Step", "Step", "Land", "Land"}));
  EXPECT_EQ(hidden.listener->heard, seen.listener->heard);
  EXPECT_EQ(hidden.probe->ikCalls, 0) << "no IK pass while culled";
  EXPECT_EQ(seen.probe->ikCalls, 160);
  EXPECT_EQ(hidden.animator->getBool("Hop"), false) << "the trigger was consumed";

  // Seen in a drawn frame: the next step poses the bones where the seen rig's are.
  for (Rig* r : {&seen, &hidden}) r->animator->setBool("Go", true);
  // The stamp has to come before runFrame, since the step decides by the last drawn frame whether
  // to write the bones.
  drawFrameSeeing({hidden.renderer});
  EXPECT_FALSE(hidden.animator->isCulled());
  engine().runFrame();
  EXPECT_EQ(record(hidden), record(seen));
  // Makes the next comparison mean something: two rigs both left at 0 degrees would agree as well.
  EXPECT_GT(std::abs(yaw(*seen.a)), 0.5f);
  EXPECT_NEAR(yaw(*hidden.a), yaw(*seen.a), 1e-4f);
  EXPECT_EQ(hidden.probe->ikCalls, 1);
  // A later frame drawn without it: the pose is left where it was.
  drawFrameSeeing({});
  const glm::quat held = hidden.a->localRotation;
  // Walk turns 90 degrees a second, so five frames move the seen rig by several degrees, well over
  // the one degree asked for below.
  engine().runFrames(5);
  EXPECT_TRUE(hidden.animator->isCulled());
  EXPECT_EQ(hidden.a->localRotation, held);
  EXPECT_GT(std::abs(yaw(*seen.a) - yaw(*hidden.a)), 1) << "the seen rig went on turning";
}

// Which animators count as culled (each case then advances once and checks the bone).
struct CullCase {
  const char* name;
  AnimatorCullingMode mode;
  // Runs after play() and before the check. It gets the fixture as well, so that a case can
  // destroy objects.
  std::function<void(AnimatorCullingTest&, MeshRenderer& renderer, Animator& animator)> set;
  // Both the expected answer of isCulled() and the choice between the rest angle and the posed
  // one.
  bool culled;
};

class AnimatorCullingCases : public AnimatorCullingTest, public ::testing::WithParamInterface<CullCase> {};

TEST_P(AnimatorCullingCases, PosesTheBonesUnlessCulled) {
  const CullCase& c = GetParam();
  Rig r = makeRig("Rig", c.mode);
  // Keeps the rig in Walk during the step below. With Go false that step would go to Idle, and 0
  // degrees would look like a culled rig.
  r.animator->setBool("Go", true);
  r.animator->play("Walk", 0, 0.5f);  // A at 45 degrees when posed
  c.set(*this, *r.renderer, *r.animator);
  // Asked before any step, so the answer must follow from the drawn frames alone and not from
  // something an earlier step left behind.
  EXPECT_EQ(r.animator->isCulled(), c.culled);
  r.animator->advance(0.0f);
  EXPECT_NEAR(yaw(*r.a), c.culled ? 0.0f : 45.0f, 0.5f);
}

using Fixture = AnimatorCullingTest;
INSTANTIATE_TEST_SUITE_P(
    Table, AnimatorCullingCases,
    ::testing::Values(CullCase{"AlwaysAnimateHeadless", AnimatorCullingMode::AlwaysAnimate,
                               [](Fixture&, MeshRenderer&, Animator&) {}, false},
                      CullCase{"AlwaysAnimateUnseen", AnimatorCullingMode::AlwaysAnimate,
                               [](Fixture&, MeshRenderer&, Animator&) { Fixture::drawFrameSeeing({}); }, false},
                      CullCase{"CulledHeadless", AnimatorCullingMode::CullUpdateTransforms,
                               [](Fixture&, MeshRenderer&, Animator&) {}, true},
                      CullCase{"DrawnInTheLastFrame", AnimatorCullingMode::CullUpdateTransforms,
                               [](Fixture&, MeshRenderer& m, Animator&) { Fixture::drawFrameSeeing({&m}); }, false},
                      CullCase{"DrawnOnlyInAnEarlierFrame", AnimatorCullingMode::CullUpdateTransforms,
                               [](Fixture&, MeshRenderer& m, Animator&) {
                                 // The second call begins a newer frame without the renderer,
                                 // whose stamp is now one behind: having been seen once is not
                                 // enough.
                                 Fixture::drawFrameSeeing({&m});
                                 Fixture::drawFrameSeeing({});
                               },
                               true},
                      CullCase{"RendererOnTheAnimatorsOwnObject", AnimatorCullingMode::CullUpdateTransforms,
                               [](Fixture& f, MeshRenderer& m, Animator& a) {
                                 // Removes the only renderer below the root, so the one added to
                                 // the animator's own object is what decides. `m` is gone from
                                 // here on.
                                 f.destroy(m.gameObject());
                                 auto& own = a.gameObject().addComponent<MeshRenderer>();
                                 own.mesh = Mesh::box();
                                 Fixture::drawFrameSeeing({&own});
                               },
                               false},
                      CullCase{"RendererAddedAfterTheFirstStep", AnimatorCullingMode::CullUpdateTransforms,
                               [](Fixture&, MeshRenderer& m, Animator& a) {
                                 // Asking isCulled() before the child exists matters: a set of
                                 // renderers remembered from that moment would miss the one added
                                 // next.
                                 Fixture::drawFrameSeeing({});
                                 EXPECT_TRUE(a.isCulled());
                                 auto& late = m.gameObject().createChild("Late").addComponent<MeshRenderer>();
                                 late.mesh = Mesh::box();
                                 Fixture::drawFrameSeeing({&late});
                               },
                               false},
                      CullCase{"ItsOnlyRendererDestroyed", AnimatorCullingMode::CullUpdateTransforms,
                               [](Fixture& f, MeshRenderer& m, Animator& a) {
                                 // The rig first counts as seen, so the later answer shows that
                                 // the destroyed renderer no longer speaks for it. With no
                                 // renderer left, the rig counts as culled.
                                 Fixture::drawFrameSeeing({&m});
                                 EXPECT_FALSE(a.isCulled());
                                 f.destroy(m.gameObject());
                               },
                               true}),
    [](const ::testing::TestParamInfo<CullCase>& i) { return i.param.name; });

TEST_F(AnimatorCullingTest, WritePosePosesACulledRigOnceWithoutSteppingIt) {
  Rig r = makeRig("Rig", AnimatorCullingMode::CullUpdateTransforms);
  r.animator->setBool("Go", true);
  r.animator->play("Walk", 0, 0.5f);
  // Moves Walk from 0.5 to 0.6 while the bone stays at rest. writePose() then has to bring it to
  // 90 * 0.6 = 54 degrees without changing that time.
  r.animator->advance(0.1f);
  ASSERT_TRUE(r.animator->isCulled());
  EXPECT_NEAR(yaw(*r.a), 0, 1e-4f);
  const float time = r.animator->currentStateInfo(0).normalizedTime;
  r.animator->writePose();
  EXPECT_NEAR(yaw(*r.a), 90 * time, 0.5f);
  EXPECT_EQ(r.animator->currentStateInfo(0).normalizedTime, time);
  EXPECT_EQ(r.probe->ikCalls, 0);
}

// ---- blend weights
TEST(BlendWeights, OneDimension) {
  struct Case {
    float x;
    std::vector<float> expect;
  };
  const std::vector<float> thresholds{0, 1, 2};
  // Outside the thresholds the nearest end takes the full weight. Between two neighbours the share
  // is linear: 0.25 lies a quarter of the way from 0 to 1, giving 0.75 and 0.25.
  for (const Case& c : {Case{-1, {1, 0, 0}}, Case{0, {1, 0, 0}}, Case{0.25f, {0.75f, 0.25f, 0}},
                        Case{1.5f, {0, 0.5f, 0.5f}}, Case{5, {0, 0, 1}}}) {
    const std::vector<float> w = blendWeights1D(thresholds, c.x);
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], c.expect[i], 1e-5f) << "x=" << c.x << " i=" << i;
  }
}

TEST(BlendWeights, TwoDimensionsAtChosenPoints) {
  // Centre and four directions, as the locomotion trees are laid out.
  const std::vector<glm::vec2> pos{{0, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  struct Case {
    glm::vec2 p;
    std::vector<float> expect;
  };
  // Weights come in the order of `pos`: centre, forward, right, back, left. A point on a motion's
  // position gives that motion everything, and (0, 0.5), halfway from centre to forward, gives
  // each of them half.
  for (const Case& c : {Case{{0, 0}, {1, 0, 0, 0, 0}}, Case{{0, 1}, {0, 1, 0, 0, 0}},
                        Case{{0, 0.5f}, {0.5f, 0.5f, 0, 0, 0}}, Case{{1, 0}, {0, 0, 1, 0, 0}}}) {
    const std::vector<float> w = blendWeights2D(pos, c.p);
    float sum = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      EXPECT_NEAR(w[i], c.expect[i], 1e-4f) << c.p.x << "," << c.p.y << " i=" << i;
      sum += w[i];
    }
    EXPECT_NEAR(sum, 1, 1e-5f);
  }
  // Between forward and right both share and nothing goes backward.
  const std::vector<float> w = blendWeights2D(pos, {0.7f, 0.7f});
  EXPECT_GT(w[1], 0.2f);
  EXPECT_GT(w[2], 0.2f);
  EXPECT_NEAR(w[3], 0, 1e-5f);
  EXPECT_NEAR(w[4], 0, 1e-5f);
}

// ---- IK
class IKTest : public test::EngineTest {
 protected:
  // The arm hangs straight down from the origin, 0.3 to the elbow and 0.25 more to the hand, so it
  // reaches 0.55 at most. Being straight it has no bend of its own, which leaves the hint to
  // choose the side.
  IKTest() {
    emptyScene();
    GameObject& shoulder = engine().createObject("Shoulder");
    upper_ = &shoulder.transform();
    lower_ = &shoulder.createChild("Elbow").transform();
    lower_->localPosition = {0, -0.3f, 0};
    end_ = &lower_->gameObject().createChild("Hand").transform();
    end_->localPosition = {0, -0.25f, 0};
  }
  Transform *upper_, *lower_, *end_;
};

TEST_F(IKTest, ReachesAReachableGoalKeepingTheBonesLengths) {
  // About 0.38 from the shoulder, inside the reach of 0.55, so the elbow has to bend.
  const glm::vec3 goal(0.2f, -0.2f, 0.25f);
  solveTwoBoneIK(*upper_, *lower_, *end_, goal, glm::vec3(0, 0, -1), 1.0f);
  EXPECT_NEAR(glm::distance(end_->position(), goal), 0, 1e-3f);
  EXPECT_NEAR(glm::distance(upper_->position(), lower_->position()), 0.3f, 1e-4f);
  EXPECT_NEAR(glm::distance(lower_->position(), end_->position()), 0.25f, 1e-4f);
  // On the line from shoulder to goal the elbow would be at about 0.15 in z. Bent back it comes to
  // about 0, bent forward to about 0.3, so 0.1 tells the two apart.
  EXPECT_LT(lower_->position().z, 0.1f);  // the elbow bends toward the hint, back
}

TEST_F(IKTest, StopsAtFullStretchTowardAnUnreachableGoal) {
  const glm::vec3 goal(2, 0, 0);
  solveTwoBoneIK(*upper_, *lower_, *end_, goal, glm::vec3(0, 0, -1), 1.0f);
  EXPECT_NEAR(glm::distance(upper_->position(), end_->position()), 0.55f, 1e-3f);
  // The shoulder is at the origin, so the hand's position is also its direction. The cross product
  // of two unit vectors is as long as the sine of the angle between them, here 0 when the arm lies
  // along the x axis.
  EXPECT_NEAR(glm::length(glm::cross(glm::normalize(end_->position()), glm::vec3(1, 0, 0))), 0, 1e-3f);
}

TEST_F(IKTest, WeightBlendsFromThePose) {
  const glm::vec3 before = end_->position();
  // The goal is within reach, so it is the weight of 0 that must keep the hand where it was.
  solveTwoBoneIK(*upper_, *lower_, *end_, glm::vec3(0.3f, -0.3f, 0), glm::vec3(0, 0, -1), 0.0f);
  EXPECT_NEAR(glm::distance(end_->position(), before), 0, 1e-6f);
}

TEST(AnimatorIK, GoalsSetInTheIKHookAreReached) {
  Engine engine;
  // This test has no fixture, so it registers and loads an empty scene before creating objects.
  engine.registerScene({0, "t", [](Scene&) {}});
  engine.loadSceneNow(0);
  std::string error;
  ModelPtr model = loadModel(modelPath("mannequin"), &error);
  ASSERT_TRUE(model) << error;
  GameObject& player = engine.createObject("Player");
  instantiateModel(*model, player);
  GameObject& rig = player.transform().find("Mannequin")->gameObject();
  struct Reach : Behaviour {
    Animator* animator = nullptr;
    // Called during advance(), after which the animator solves the goals set here, so a single
    // step is enough for the checks below.
    void onAnimatorIK(int) override {
      animator->setIKPosition(AvatarIKGoal::RightHand, {0.25f, 1.35f, 0.35f});
      animator->setIKPositionWeight(AvatarIKGoal::RightHand, 1);
      animator->setIKRotation(AvatarIKGoal::RightHand, glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
      animator->setIKRotationWeight(AvatarIKGoal::RightHand, 1);
      animator->setLookAtPosition({2, 1.7f, 2});  // 45 degrees to the right
      animator->setLookAtWeight(1, 0, 1, 0, 0);   // head only, unclamped
    }
  };
  auto& animator = rig.addComponent<Animator>();
  // The hook's component goes on the animator's own object, and its pointer is filled in before
  // the first step, as the hook uses it unchecked.
  rig.addComponent<Reach>().animator = &animator;
  animator.setClips(model->clips);
  ControllerPtr controller = loadAnimatorController(animatorsFolder() + "/player.json", &error);
  ASSERT_TRUE(controller) << error;
  animator.setController(controller);
  animator.advance(0.1f);
  Transform* hand = animator.boneTransform("RightHand");
  EXPECT_NEAR(glm::distance(hand->position(), glm::vec3(0.25f, 1.35f, 0.35f)), 0, 0.01f);
  // A quaternion and its negative are the same rotation, hence the absolute value. 0.9999 allows a
  // difference of about 1.6 degrees.
  EXPECT_GT(std::abs(glm::dot(hand->rotation(), glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)))), 0.9999f);
  Transform* head = animator.boneTransform("Head");
  const glm::vec3 toTarget = glm::normalize(glm::vec3(2, 1.7f, 2) - head->position());
  // The head looks along its local +z axis. A cosine of 0.995 allows it to be about 6 degrees off
  // the target.
  EXPECT_GT(glm::dot(head->rotation() * glm::vec3(0, 0, 1), toTarget), 0.995f);
}

// ---- controllers
TEST(Controllers, ShippedOnesNameOnlyClipsTheModelsHave) {
  for (const auto& [file, modelName] : {std::pair{"player", "mannequin"}, {"enemy", "enemy"}, {"weapon", "rifle"}}) {
    std::string error;
    ControllerPtr c = loadAnimatorController(animatorsFolder() + "/" + file + ".json", &error);
    ASSERT_TRUE(c) << error;
    ModelPtr m = loadModel(modelPath(modelName), &error);
    ASSERT_TRUE(m) << error;
    // Blend trees nest, so the check calls itself for the children. It is a std::function because
    // a lambda held in `auto` could not name itself.
    std::function<void(const Motion&)> check = [&](const Motion& motion) {
      if (motion.kind == Motion::Kind::Clip) {
        // A state may have no motion, as "Empty" does in kController, and then there is no clip to
        // look for.
        if (!motion.clip.empty()) {
          EXPECT_TRUE(m->clip(motion.clip)) << file << ": " << motion.clip;
        }
        return;
      }
      for (const Motion::Child& ch : motion.children) check(*ch.motion);
    };
    for (const AnimatorLayer& l : c->layers)
      for (const AnimatorState& s : l.states) check(s.motion);
  }
  // The names the player code uses.
  ControllerPtr player = loadAnimatorController(animatorsFolder() + "/player.json");
  ASSERT_TRUE(player);
  for (const char* p :
       {"Grounded", "Speed", "HoldingWeapon", "State", "Move", "AxisX", "AxisY", "Jump Forward", "Climb"}) {
    bool found = false;
    for (const AnimatorParameter& q : player->parameters) found |= q.name == p;
    EXPECT_TRUE(found) << p;
  }
  std::vector<std::string> states;
  // Looks at the first layer alone, so a state moved to another layer would count as missing.
  for (const AnimatorState& s : player->layers[0].states) states.push_back(s.name);
  for (const char* s : {"Grounded", "Jump Forward", "Climb", "Get Up Front", "Get Up Back"})
    EXPECT_NE(std::find(states.begin(), states.end(), s), states.end()) << s;
}

TEST(Controllers, BadDocumentsNameTheField) {
  struct Case {
    const char* json;
    // A part of the expected text, so the rest of the wording can change without breaking the
    // table.
    const char* message;
  };
  for (
      const Case& c : {
          // Text that cannot be parsed has no field to name, so it is reported against
          // "(document)". The other documents parse and break a rule of the controller instead.
          // The weight of 1e300 is a valid double but too large for a float.
          Case{"{", "(document)"},
          Case{"9e99999999", "(document)"},  // beyond a double: the JSON library's range error
          Case{R"({"layers": []})", "layers: a controller needs a layer"},
          Case{R"({"layers": [{"states": [{"motion": "X"}]}]})", "layers[0].states[0].name: missing"},
          Case{R"({"parameters": [{"name": "a", "type": "vector"}], "layers": [{"states": [{"name": "S"}]}]})",
               "parameters[0].type: 'vector' is not float, int, bool or trigger"},
          Case{R"({"layers": [{"states": [{"name": "S", "transitions": [{"to": "T", "exitTime": 1}]}]}]})",
               "transition to unknown state 'T'"},
          Case{
              R"({"layers": [{"states": [{"name": "S", "transitions": [{"to": "S", "conditions": [{"parameter": "p"}]}]}]}]})",
              "no parameter 'p'"},
          Case{R"({"layers": [{"states": [{"name": "S", "motion": {"blend": "3d"}}]}]})", "'3d' is not 1d or 2d"},
          Case{R"({"layers": [{"weight": 1e300, "states": [{"name": "S"}]}]})", "layers[0].weight: out of range"},
      }) {
    try {
      parseAnimatorController(c.json, "ctl.json");
      // Reached when the parser throws nothing. An exception of a type other than runtime_error is
      // not caught below and fails the test too.
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // rfind with a start of 0 can match at the very beginning only, so this asks that the
      // message starts with the name passed to the parser.
      EXPECT_EQ(std::string(e.what()).rfind("ctl.json: ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace ql

// A rotation channel between two keys follows the arc between them (close keys take a cheaper
// blend that must stay within a millionth of a radian of it).
TEST(ClipChannelSample, RotationBetweenKeysFollowsTheArc) {
  for (float degrees : {0.5f, 3.0f, 3.7f, 20.0f, 90.0f, 170.0f}) {
    ql::ClipChannel ch;
    ch.path = ql::ClipChannel::Path::Rotation;
    const glm::quat a = glm::angleAxis(0.3f, glm::normalize(glm::vec3(1, 2, 0)));
    // Multiplying on the left turns `a` by exactly `degrees`, so that is the angle between the two
    // keys whatever `a` is.
    const glm::quat b = glm::angleAxis(glm::radians(degrees), glm::normalize(glm::vec3(0, 1, 1))) * a;
    ch.times = {0.0f, 1.0f};
    // -b is the same rotation as b, but its dot product with `a` is negative here. Blending
    // without flipping the sign would go round the other way: 340 degrees instead of 20.
    ch.values = {{a.x, a.y, a.z, a.w}, {-b.x, -b.y, -b.z, -b.w}};  // the far sign: the short way all the same
    for (float k : {0.1f, 0.25f, 0.5f, 0.8f}) {
      const glm::vec4 v = ch.sample(k);
      // The sample comes back as x, y, z, w and the constructor wants w first. The keys are at 0
      // and 1, so `k` is both the time and the fraction of the arc.
      const glm::quat got(v.w, v.x, v.y, v.z), want = glm::slerp(a, b, k);
      // (for unit quaternions the chord between them is half the angle between the rotations)
      const glm::quat same = glm::dot(got, want) < 0 ? -got : got;
      EXPECT_LT(glm::length(glm::vec4(same.x - want.x, same.y - want.y, same.z - want.z, same.w - want.w)), 1e-6f)
          << degrees << " degrees apart, at " << k;
      // A plain mix of two keys is shorter than a unit: halfway between keys 90 degrees apart its
      // length is about 0.92. The sample has to be brought back to length 1.
      EXPECT_NEAR(glm::length(got), 1.0f, 1e-5f);
    }
  }
}
