// The Animator: parameters, layers of states with transitions and cross-fades, blend trees,
// events at normalised times, the pose written to the rig's bones, then the IK pass; unseen
// rigs of culling animators keep stepping their states but are not posed.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "platform/animation.h"
#include "platform/core/slot_list.h"
#include "platform/log.h"
#include "platform/model.h"
#include "platform/render.h"

namespace ql {

// ---------------------------------------------------------------------------------------------
// Runtime structures

struct Animator::Bound {
  // A Clip is a leaf and uses `clip` and `channelBone`; the blend kinds use the parameter indices
  // and the child lists instead.
  Motion::Kind kind = Motion::Kind::Clip;
  const AnimationClip* clip = nullptr;
  std::vector<int> channelBone;  // per channel of clip: bone index, -1 when the rig lacks it
  // An index left at -1 is read as the value 0 by childWeights, so a blend tree with a missing
  // parameter still plays.
  int px = -1, py = -1;          // parameter indices
  // Runs parallel to `thresholds` and `positions`: entry i of each describes the same child.
  std::vector<Bound> children;
  std::vector<float> thresholds;
  std::vector<glm::vec2> positions;
};

// A plain value, copied whole from `next` to `current` when a fade ends, so the event mark travels
// with the time and no event fires twice.
struct Animator::StatePlayback {
  int state = -1;
  float time = 0;       // normalised, whole part = cycles done
  float eventMark = 0;  // events up to here have fired
};

// `def` points into the controller, so it holds only until the controller is replaced. `motions`
// is indexed like the layer's states and `inMask` like `bones_`.
struct Animator::LayerRuntime {
  const AnimatorLayer* def = nullptr;
  std::vector<Bound> motions;  // per state
  std::vector<char> inMask;    // per bone
  float weight = 1;
  StatePlayback current, next;
  bool inTransition = false;
  float transTime = 0, transDuration = 0;
};

namespace {
detail::SlotList<Animator>& registry() {
  static detail::SlotList<Animator> r;
  return r;
}

// Rounds down rather than towards zero, so time running backwards wraps too: -0.25 gives 0.75.
float frac(float x) { return x - std::floor(x); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

Animator::Animator() = default;
// Defaulted here because destroying the layers needs the full definition of LayerRuntime, which
// only this source file has.
Animator::~Animator() = default;

// Only marks the bindings stale. The next call that needs them runs rebind, which puts parameters
// and states back to their defaults.
void Animator::setController(ControllerPtr controller) {
  controller_ = std::move(controller);
  bound_ = false;
}

void Animator::setClips(std::vector<ClipPtr> clips) {
  clips_ = std::move(clips);
  bound_ = false;
}

// Rebuilds all that is derived from the hierarchy, controller and clips. The order matters: bones
// and parameters are indexed first, because binding motions and masks looks names up in those
// tables. Parameter values, running states and fades are lost.
void Animator::rebind() {
  bones_.clear();
  boneNames_.clear();
  boneLife_.clear();
  boneIndex_.clear();
  restPose_.clear();
  // Every transform below this object, parents first, not descending into another animator's rig.
  std::function<void(Transform&)> walk = [&](Transform& t) {
    for (Transform* c : t.children()) {
      // The nested animator's own object is left out along with everything below it.
      if (c->gameObject().getComponent<Animator>()) continue;
      const std::string& n = c->gameObject().name();
      // With duplicate names the first one met, parents before children, gets the index. A later
      // namesake is not animated, but its children are still walked.
      if (!boneIndex_.count(n)) {
        boneIndex_[n] = static_cast<int>(bones_.size());
        bones_.push_back(c);
        boneNames_.push_back(n);
        // The token lets later code check that the bone's object still exists before touching the
        // raw Transform pointer.
        boneLife_.push_back(c->gameObject().lifeToken());
        // The rest pose is whatever the transforms hold at the moment of binding.
        restPose_.push_back({c->localPosition, c->localRotation, c->localScale});
      }
      walk(*c);
    }
  };
  // The walk starts at the children, so the animator's own object is never a bone.
  walk(transform());
  layers_.clear();
  firstFrame_.clear();
  params_.clear();
  paramIndex_.clear();
  // Set before the controller check, so an animator without a controller does not walk its
  // hierarchy again on every call.
  bound_ = true;
  if (!controller_) return;
  for (const AnimatorParameter& p : controller_->parameters) {
    paramIndex_[p.name] = static_cast<int>(params_.size());
    params_.push_back(p.defaultValue);
  }
  std::function<Bound(const Motion&)> bindMotion = [&](const Motion& m) {
    Bound b;
    b.kind = m.kind;
    if (m.kind == Motion::Kind::Clip) {
      // There is no early exit, so the last clip of a given name wins. An empty clip name is
      // accepted silently and gives a motion of length 0 that writes nothing.
      for (const ClipPtr& c : clips_)
        if (c && c->name == m.clip) b.clip = c.get();
      if (!b.clip && !m.clip.empty())
        log::warning(fmt::format("animator {}: no clip '{}'", gameObject().name(), m.clip));
      if (b.clip)
        for (const ClipChannel& ch : b.clip->channels) {
          // One entry is pushed for each channel, found or not, because sampleMotion indexes this
          // list by channel number.
          auto it = boneIndex_.find(ch.bone);
          b.channelBone.push_back(it == boneIndex_.end() ? -1 : it->second);
        }
      return b;
    }
    auto pi = [&](const std::string& n) {
      auto it = paramIndex_.find(n);
      if (it == paramIndex_.end()) log::warning(fmt::format("animator {}: no parameter '{}'", gameObject().name(), n));
      return it == paramIndex_.end() ? -1 : it->second;
    };
    b.px = pi(m.parameterX);
    if (m.kind == Motion::Kind::Blend2D) b.py = pi(m.parameterY);
    for (const Motion::Child& c : m.children) {
      // Recursion lets blend trees nest to any depth.
      b.children.push_back(bindMotion(*c.motion));
      b.thresholds.push_back(c.threshold);
      b.positions.push_back(c.position);
    }
    return b;
  };
  for (const AnimatorLayer& l : controller_->layers) {
    auto rt = std::make_unique<LayerRuntime>();
    rt->def = &l;
    rt->weight = l.weight;
    for (const AnimatorState& s : l.states) rt->motions.push_back(bindMotion(s.motion));
    // An empty mask means the whole rig; otherwise each bone starts outside and has to be let in
    // below.
    rt->inMask.assign(bones_.size(), l.mask.empty() ? 1 : 0);
    if (!l.mask.empty()) {
      const std::set<std::string> mask(l.mask.begin(), l.mask.end());
      // A bone is in the mask if it or any ancestor below the animator is named there. Naming only
      // "Spine" therefore also takes in a chest and arm beneath it.
      for (std::size_t i = 0; i < bones_.size(); ++i)
        for (Transform* t = bones_[i]; t && t != &transform(); t = t->parent())
          if (mask.count(t->gameObject().name())) {
            rt->inMask[i] = 1;
            break;
          }
    }
    // An unknown default state gives -1, and stepStates and writePose skip the layer until
    // something plays a state on it.
    rt->current.state = findState(*rt, l.defaultState);
    // The set keeps the runtime's address, which stays the same when the unique_ptr is moved into
    // `layers_`.
    firstFrame_.insert(rt.get());  // events at the default state's start fire too
    layers_.push_back(std::move(rt));
  }
  pose_.assign(bones_.size(), BonePose{});
  layerPose_.assign(bones_.size(), BonePose{});
}

// Does not bind by itself, so before the first bind it finds nothing. Returns null for an unknown
// name and for a bone whose object has gone.
Transform* Animator::boneTransform(std::string_view name) const {
  auto it = boneIndex_.find(std::string(name));
  if (it == boneIndex_.end() || !*boneLife_[static_cast<std::size_t>(it->second)]) return nullptr;
  return bones_[static_cast<std::size_t>(it->second)];
}

// ---------------------------------------------------------------------------------------------
// Parameters

float* Animator::parameter(std::string_view name, ParameterType type) {
  if (!bound_) rebind();
  auto it = paramIndex_.find(std::string(name));
  if (it == paramIndex_.end()) {
    // `insert` reports whether the name is new, so a wrong name polled every frame is logged once.
    if (warned_.insert(std::string(name)).second)
      log::warning(fmt::format("animator {}: no parameter '{}'", gameObject().name(), name));
    return nullptr;
  }
  (void)type;
  // All parameter types share one float array, and the requested type is not checked. The pointer
  // is good only until the next rebind, which clears the array.
  return &params_[static_cast<std::size_t>(it->second)];
}

const float* Animator::parameter(std::string_view name, ParameterType type) const {
  // The const is cast away because a lookup may have to bind first.
  return const_cast<Animator*>(this)->parameter(name, type);
}

void Animator::setFloat(std::string_view n, float v) {
  if (float* p = parameter(n, ParameterType::Float)) *p = v;
}
float Animator::getFloat(std::string_view n) const {
  const float* p = parameter(n, ParameterType::Float);
  return p ? *p : 0.0f;
}
void Animator::setInteger(std::string_view n, int v) {
  if (float* p = parameter(n, ParameterType::Int)) *p = static_cast<float>(v);
}
int Animator::getInteger(std::string_view n) const {
  const float* p = parameter(n, ParameterType::Int);
  // Rounds to the nearest integer, halves away from zero, so a float parameter of 2.5 reads as 3.
  return p ? static_cast<int>(std::lround(*p)) : 0;
}
void Animator::setBool(std::string_view n, bool v) {
  if (float* p = parameter(n, ParameterType::Bool)) *p = v ? 1.0f : 0.0f;
}
bool Animator::getBool(std::string_view n) const {
  const float* p = parameter(n, ParameterType::Bool);
  return p && *p != 0;
}
void Animator::setTrigger(std::string_view n) {
  // Stays set until a transition that tests it fires, or until resetTrigger.
  if (float* p = parameter(n, ParameterType::Trigger)) *p = 1;
}
void Animator::resetTrigger(std::string_view n) {
  if (float* p = parameter(n, ParameterType::Trigger)) *p = 0;
}
bool Animator::hasParameter(std::string_view n) const {
  if (!bound_) const_cast<Animator*>(this)->rebind();
  return paramIndex_.count(std::string(n)) > 0;
}

// ---------------------------------------------------------------------------------------------
// States

int Animator::findState(const LayerRuntime& layer, std::string_view name) const {
  for (std::size_t i = 0; i < layer.def->states.size(); ++i)
    if (layer.def->states[i].name == name) return static_cast<int>(i);
  return -1;
}

int Animator::layerIndex(std::string_view name) const {
  if (!bound_) const_cast<Animator*>(this)->rebind();
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i]->def->name == name) return static_cast<int>(i);
  return -1;
}

float Animator::layerWeight(int layer) const {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return 0;
  return layers_[static_cast<std::size_t>(layer)]->weight;
}

void Animator::setLayerWeight(int layer, float weight) {
  if (!bound_) rebind();
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return;
  // Layer 0 stores its weight like the others, but writePose applies that layer at full weight.
  layers_[static_cast<std::size_t>(layer)]->weight = std::clamp(weight, 0.0f, 1.0f);
}

void Animator::play(std::string_view state, int layer, float normalizedTime) {
  // A duration of zero makes startTransition cut straight to the state.
  crossFade(state, 0, layer, normalizedTime);
}

void Animator::crossFade(std::string_view state, float seconds, int layer, float normalizedTime) {
  if (!bound_) rebind();
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    // A negative layer searches them all, and the first layer that has a state of this name takes
    // it.
    if (layer >= 0 && static_cast<int>(i) != layer) continue;
    const int s = findState(*layers_[i], state);
    if (s < 0) continue;
    startTransition(*layers_[i], s, seconds, normalizedTime);
    return;
  }
  log::warning(fmt::format("animator {}: no state '{}'", gameObject().name(), state));
}

// Shared by scripted calls and by transitions fired in stepStates. The offset is normalised time,
// the duration is in seconds.
void Animator::startTransition(LayerRuntime& layer, int state, float duration, float offset) {
  StatePlayback p;
  p.state = state;
  p.time = offset;
  // Events before the offset count as passed: starting at 0.5 skips an event at 0.2 in that first
  // cycle.
  p.eventMark = offset;
  firstFrame_.insert(&layer);  // events at the very start time fire too
  // With no fade time, or nothing to fade from, the state is replaced at once and any running fade
  // is dropped.
  if (duration <= 0 || layer.current.state < 0) {
    layer.current = p;
    layer.inTransition = false;
    return;
  }
  // `current` keeps playing as the source of the fade. Starting a fade during another replaces the
  // target and begins the blend again at zero.
  layer.next = p;
  layer.inTransition = true;
  layer.transTime = 0;
  layer.transDuration = duration;
}

AnimatorStateInfo Animator::currentStateInfo(int layer) const {
  AnimatorStateInfo info;
  if (!bound_) const_cast<Animator*>(this)->rebind();
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return info;
  const LayerRuntime& l = *layers_[static_cast<std::size_t>(layer)];
  if (l.current.state < 0) return info;
  // During a fade this is still the outgoing state; the new one is reported once the fade has
  // ended.
  info.name = l.def->states[static_cast<std::size_t>(l.current.state)].name;
  info.normalizedTime = l.current.time;
  info.length = motionLength(l.motions[static_cast<std::size_t>(l.current.state)]);
  return info;
}

bool Animator::isInTransition(int layer) const {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return false;
  return layers_[static_cast<std::size_t>(layer)]->inTransition;
}

// All conditions must hold, and an empty list holds at once.
bool Animator::conditionsHold(const std::vector<Condition>& conditions) const {
  for (const Condition& c : conditions) {
    auto it = paramIndex_.find(c.parameter);
    // An unknown parameter fails the whole list, even under IfNot.
    if (it == paramIndex_.end()) return false;
    const float v = params_[static_cast<std::size_t>(it->second)];
    bool ok = false;
    switch (c.mode) {
      case Condition::Mode::If: ok = v != 0; break;
      case Condition::Mode::IfNot: ok = v == 0; break;
      case Condition::Mode::Greater: ok = v > c.threshold; break;
      case Condition::Mode::Less: ok = v < c.threshold; break;
      case Condition::Mode::Equals: ok = std::abs(v - c.threshold) < 1e-6f; break;
      case Condition::Mode::NotEqual: ok = std::abs(v - c.threshold) >= 1e-6f; break;
    }
    if (!ok) return false;
  }
  return true;
}

// Only real triggers are cleared; a bool used in the same transition keeps its value. The type has
// to come from the controller, since `params_` holds bare floats.
void Animator::consumeTriggers(const std::vector<Condition>& conditions) {
  for (const Condition& c : conditions) {
    auto it = paramIndex_.find(c.parameter);
    if (it == paramIndex_.end()) continue;
    for (const AnimatorParameter& p : controller_->parameters)
      if (p.name == c.parameter && p.type == ParameterType::Trigger) params_[static_cast<std::size_t>(it->second)] = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Motions

float Animator::motionLength(const Bound& b) const {
  if (b.kind == Motion::Kind::Clip) return b.clip ? b.clip->duration : 0.0f;
  const std::vector<float> w = childWeights(b);
  float len = 0;
  // The length is the weighted sum of the children: 1 s at weight 0.25 and 2 s at 0.75 give 1.75
  // s.
  for (std::size_t i = 0; i < b.children.size(); ++i)
    if (w[i] > 0) len += w[i] * motionLength(b.children[i]);
  return len;
}

std::vector<float> Animator::childWeights(const Bound& b) const {
  const float x = b.px >= 0 ? params_[static_cast<std::size_t>(b.px)] : 0.0f;
  if (b.kind == Motion::Kind::Blend1D) return blendWeights1D(b.thresholds, x);
  const float y = b.py >= 0 ? params_[static_cast<std::size_t>(b.py)] : 0.0f;
  return blendWeights2D(b.positions, {x, y});
}

// Adds weighted channel values into `acc_`, which writePose clears for each layer and later
// divides by the summed weights. Children share one normalised phase, so their cycles stay
// aligned: at 0.5 a 1 s clip is read at 0.5 s and a 2 s clip at 1 s.
void Animator::sampleMotion(const Bound& b, float phase, bool loop, float weight) {
  if (weight <= 1e-5f) return;
  if (b.kind != Motion::Kind::Clip) {
    const std::vector<float> w = childWeights(b);
    for (std::size_t i = 0; i < b.children.size(); ++i) sampleMotion(b.children[i], phase, loop, weight * w[i]);
    return;
  }
  if (!b.clip) return;
  // For a 2 s clip at phase 2.25, looping reads 0.5 s into it, while a non-looping state holds the
  // end at 2 s.
  const float t = b.clip->duration * (loop ? frac(phase) : std::clamp(phase, 0.0f, 1.0f));
  for (std::size_t c = 0; c < b.clip->channels.size(); ++c) {
    const int bone = b.channelBone[c];
    if (bone < 0) continue;
    const ClipChannel& ch = b.clip->channels[c];
    const glm::vec4 v = ch.sample(t);
    Accum& a = acc_[static_cast<std::size_t>(bone)];
    switch (ch.path) {
      case ClipChannel::Path::Translation:
        a.pos += glm::vec3(v) * weight;
        a.wPos += weight;
        break;
      case ClipChannel::Path::Scale:
        a.scale += glm::vec3(v) * weight;
        a.wScale += weight;
        break;
      case ClipChannel::Path::Rotation: {
        glm::vec4 q = v;
        // q and -q are the same rotation, but summed with opposite signs they would cancel. Each
        // is flipped to the side of the running sum first.
        if (a.wRot > 0 && glm::dot(q, a.rot) < 0) q = -q;
        a.rot += q * weight;
        a.wRot += weight;
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The step

void Animator::fireEvents(StatePlayback& p, bool loop, bool includeStart) {
  // Relies on stepStates having set `currentLayerDef_` to the layer that owns this playback.
  const AnimatorState& s = currentLayerDef_->states[static_cast<std::size_t>(p.state)];
  const float from = p.eventMark, to = p.time;
  p.eventMark = to;
  // When time runs backwards nothing fires, but the mark has already moved back, so those events
  // can fire again on the way forward.
  if (s.events.empty() || to < from) return;
  // Every crossing of an event's time between the last mark and now, once each, even when a
  // long frame jumps past several.
  for (const AnimationEvent& e : s.events) {
    // A non-looping state checks cycle 0 only, so its events fire once although its time may grow
    // past 1.
    const float firstCycle = loop ? std::floor(from) : 0.0f;
    const float lastCycle = loop ? std::floor(to) : 0.0f;
    // Looping from 0.9 to 2.3 with an event at 0.2 tests 0.2, 1.2 and 2.2, and fires for the last
    // two.
    for (float k = firstCycle; k <= lastCycle; k += 1) {
      const float at = k + e.time;
      // The start is normally excluded because the previous step already covered it. A fresh
      // playback includes it, or an event at exactly the start time would be lost.
      const bool hit = includeStart ? (at >= from && at <= to) : (at > from && at <= to);
      if (!hit) continue;
      const std::string fn = e.function;
      if (e.argument) gameObject().sendMessage(fn, *e.argument);
      else gameObject().sendMessage(fn);
    }
  }
}

void Animator::advance(float dt) {
  if (!bound_) rebind();
  if (layers_.empty()) return;
  // Whether anyone saw the character is as the last drawn frame left it; the states step
  // either way (gameplay hangs on their times and events), only the pose waits.
  const bool culled = isCulled();
  stepStates(dt);
  if (culled) return;
  writePose();
  // ---- the IK pass: components set goals, then the solver turns the limbs
  for (std::size_t li = 0; li < layers_.size(); ++li) {
    // The hooks run after all layers have been posed, once for each layer that asks for an IK
    // pass.
    if (!layers_[li]->def->ikPass) continue;
    // By index: a component added from the hook must not invalidate the walk.
    const auto& components = gameObject().components();
    // The size is read again each turn, so a component added by a hook is visited too.
    for (std::size_t ci = 0; ci < components.size(); ++ci) {
      Behaviour* c = components[ci].get();
      if (c != this && !c->destroyed() && c->enabled()) c->onAnimatorIK(static_cast<int>(li));
    }
    runIK();
  }
}

void Animator::stepStates(float dt) {
  for (std::size_t li = 0; li < layers_.size(); ++li) {
    LayerRuntime& l = *layers_[li];
    currentLayerDef_ = l.def;
    if (l.current.state < 0) continue;
    // ---- transitions (not while one plays)
    if (!l.inTransition) {
      const AnimatorState& cur = l.def->states[static_cast<std::size_t>(l.current.state)];
      // Compares against the total time, whole cycles included: an exit time of 0.9 is still
      // reached at 1.1, not only near the end of each cycle.
      auto exitReached = [&](const Transition& t) {
        if (!t.exitTime) return true;
        const float e = *t.exitTime;
        if (l.current.time >= e) return true;
        return false;
      };
      const Transition* fire = nullptr;
      // Any-state transitions are tried before the state's own, and in each list the first match
      // wins.
      for (const Transition& t : l.def->anyState) {
        // Without this, a condition that stays true would restart the state it has already
        // reached.
        if (t.to == cur.name) continue;
        if (exitReached(t) && conditionsHold(t.conditions)) {
          fire = &t;
          break;
        }
      }
      if (!fire)
        for (const Transition& t : cur.transitions)
          if (exitReached(t) && conditionsHold(t.conditions)) {
            fire = &t;
            break;
          }
      if (fire) {
        // Layers step in order, so a trigger used up here is already cleared for the layers after
        // this one in the same step.
        consumeTriggers(fire->conditions);
        startTransition(l, findState(l, fire->to), fire->duration, fire->offset);
      }
    }
    // ---- time
    auto rate = [&](const StatePlayback& p) {
      const AnimatorState& s = l.def->states[static_cast<std::size_t>(p.state)];
      // The rate is in cycles per second: a 2 s motion at speed 1 advances 0.5 each second. The
      // length is recomputed each step, so it follows the blend parameters. An unknown speed
      // parameter changes nothing, and a motion without length stands still.
      float r = s.speed * speed;
      if (!s.speedParameter.empty()) {
        auto it = paramIndex_.find(s.speedParameter);
        if (it != paramIndex_.end()) r *= params_[static_cast<std::size_t>(it->second)];
      }
      const float len = motionLength(l.motions[static_cast<std::size_t>(p.state)]);
      return len > 1e-6f ? r / len : 0.0f;
    };
    // The flag belongs to the playback started last: the incoming one during a fade, otherwise the
    // current one. It is taken before events are sent, so a state started by a handler gets its
    // own mark.
    const bool fresh = firstFrame_.erase(&l) > 0;
    l.current.time += dt * rate(l.current);
    const AnimatorState& curDef = l.def->states[static_cast<std::size_t>(l.current.state)];
    fireEvents(l.current, curDef.loop, fresh && !l.inTransition);
    if (l.inTransition) {
      l.next.time += dt * rate(l.next);
      fireEvents(l.next, l.def->states[static_cast<std::size_t>(l.next.state)].loop, fresh);
      // The fade runs on plain seconds, unaffected by the speed of either state.
      l.transTime += dt;
      if (l.transTime >= l.transDuration) {
        l.current = l.next;
        l.inTransition = false;
      }
    }
  }
  currentLayerDef_ = nullptr;
}

void Animator::writePose() {
  // An event handler run by stepStates may have replaced the controller or clips since advance
  // checked.
  if (!bound_) rebind();
  // ---- the pose: layer after layer over the rest pose
  pose_ = restPose_;
  std::vector<char>& touched = touched_;
  // Bones that no layer animates stay unmarked and are not written, so other code can move them
  // freely.
  touched.assign(bones_.size(), 0);
  for (std::size_t li = 0; li < layers_.size(); ++li) {
    LayerRuntime& l = *layers_[li];
    if (l.current.state < 0) continue;
    const float lw = li == 0 ? 1.0f : l.weight;
    if (lw <= 0) continue;
    acc_.assign(bones_.size(), Accum{});
    const float blend =
        l.inTransition && l.transDuration > 0 ? std::clamp(l.transTime / l.transDuration, 0.0f, 1.0f) : 0.0f;
    const auto& states = l.def->states;
    // The two states get weights that add up to 1, so a channel present in both is cross-faded in
    // the sums.
    sampleMotion(l.motions[static_cast<std::size_t>(l.current.state)], l.current.time,
                 states[static_cast<std::size_t>(l.current.state)].loop, 1 - blend);
    if (l.inTransition)
      sampleMotion(l.motions[static_cast<std::size_t>(l.next.state)], l.next.time,
                   states[static_cast<std::size_t>(l.next.state)].loop, blend);
    for (std::size_t b = 0; b < bones_.size(); ++b) {
      if (!l.inMask[b]) continue;
      const Accum& a = acc_[b];
      BonePose& p = pose_[b];
      if (a.wPos > 0) {
        // Dividing gives the mean, and the weight sum decides how much of it covers the pose
        // below. If only the incoming clip moves this bone, then at blend 0.25 its full value is
        // mixed in by a quarter.
        p.position = glm::mix(p.position, a.pos / a.wPos, lw * std::min(1.0f, a.wPos));
        touched[b] = 1;
      }
      if (a.wScale > 0) {
        p.scale = glm::mix(p.scale, a.scale / a.wScale, lw * std::min(1.0f, a.wScale));
        touched[b] = 1;
      }
      if (a.wRot > 0) {
        const glm::vec4 r = a.rot / a.wRot;
        const float len = glm::length(r);
        // Rotations that cancel out leave no direction to normalise, so the bone keeps the
        // rotation from below.
        if (len > 1e-6f) {
          // The weighted mean is not of unit length, hence the division. This constructor takes w
          // first, while the vector stores it last.
          const glm::quat q = glm::quat(r.w, r.x, r.y, r.z) / len;
          const float w = lw * std::min(1.0f, a.wRot);
          const glm::quat to = glm::dot(p.rotation, q) < 0 ? -q : q;
          p.rotation = w >= 1.0f ? to : glm::slerp(p.rotation, to, w);  // (a whole layer replaces)
          touched[b] = 1;
        }
      }
    }
  }
  for (std::size_t b = 0; b < bones_.size(); ++b) {
    if (!touched[b] || !*boneLife_[b]) continue;
    Transform& t = *bones_[b];
    // All three parts are written even if a clip only rotates the bone; the others come from the
    // rest pose and overwrite changes made elsewhere.
    t.localPosition = pose_[b].position;
    t.localRotation = pose_[b].rotation;
    t.localScale = pose_[b].scale;
  }
}

// ---------------------------------------------------------------------------------------------
// Culling

void Animator::gatherRenderers() const {
  // Unlike the bone walk, this covers the animator's own object and goes into nested animators, so
  // a visible attached rig keeps this one posed.
  renderers_.clear();
  renderersGathered_ = rendererEnableCount();
  std::function<void(const Transform&)> walk = [&](const Transform& t) {
    for (const auto& c : t.gameObject().components()) {
      // The stored pointer reaches into the renderer itself, so `life` has to be checked before
      // each read.
      if (auto* m = dynamic_cast<MeshRenderer*>(c.get())) renderers_.push_back({Ref<Behaviour>(m), &m->lastDrawnFrame});
      else if (auto* k = dynamic_cast<SkinnedMeshRenderer*>(c.get()))
        renderers_.push_back({Ref<Behaviour>(k), &k->lastDrawnFrame});
    }
    for (const Transform* child : t.children()) walk(*child);
  };
  walk(transform());
}

bool Animator::isCulled() const {
  if (cullingMode == AnimatorCullingMode::AlwaysAnimate) return false;
  const std::uint64_t frame = drawnFrame();
  if (frame == 0) return true;  // nothing has been drawn at all (headless)
  // A renderer enabled anywhere since the list was made may be one of ours.
  if (renderersGathered_ != rendererEnableCount()) gatherRenderers();
  bool gone = false;
  for (const WatchedRenderer& r : renderers_) {
    if (!r.life) {
      gone = true;
      continue;
    }
    // One renderer drawn in the latest frame is enough to keep the whole rig posed.
    if (*r.lastDrawn == frame) return false;
  }
  // Erased after the loop, since removing entries inside it would invalidate the iteration. A rig
  // with no renderers also gets this far and counts as culled.
  if (gone) std::erase_if(renderers_, [](const WatchedRenderer& r) { return !r.life; });
  return true;
}

// ---------------------------------------------------------------------------------------------
// Registry

void Animator::onEnable() {
  registry().add(this, [](Animator* r) -> std::size_t& { return r->slot_; });
}

void Animator::onDisable() {
  registry().remove(this, [](Animator* r) -> std::size_t& { return r->slot_; });
}

void Animator::onDestroy() { onDisable(); }

// This is the live list, which changes as animators are enabled and disabled; copy it before
// running code that may do either.
const std::vector<Animator*>& Animator::all() { return registry().items(); }

// The system registers itself and its destructor unregisters through the same pointer, so the
// engine has to outlive it.
AnimationSystem::AnimationSystem(Engine& engine) : engine_(&engine) { engine.addSystem(this); }
AnimationSystem::~AnimationSystem() { engine_->removeSystem(this); }

void AnimationSystem::animate(float dt) {
  // A copy, because event handlers and IK hooks run by advance can enable or disable animators and
  // so change the registry.
  snapshot_ = Animator::all();
  // Each animator is checked at its turn, as an earlier one may have disabled or destroyed it. The
  // registry is shared by all engines, so those of another engine are skipped.
  for (Animator* a : snapshot_)
    if (!a->destroyed() && &a->engine() == engine_ && a->isActiveAndEnabled()) a->advance(dt);
}

}  // namespace ql
