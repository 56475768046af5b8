// Reading animator controllers from JSON: named fields with defaults, errors as
// "SOURCE: field: problem".
#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/animation.h"
#include "platform/web.h"

namespace ql {

namespace {

using nlohmann::json;

// Each reader takes the JSON value and `where`, the path to it, so a failure deep inside nested
// calls can still name its exact field. need() and array() return references into the document,
// which therefore has to outlive the parse.
struct Parser {
  std::string source;

  // Being noreturn, it ends the read at the first problem, so callers go straight on with the
  // checked value. With source "a.json", a state without a name gives "a.json:
  // layers[0].states[1].name: missing".
  [[noreturn]] void fail(const std::string& field, const std::string& problem) const {
    throw std::runtime_error(fmt::format("{}: {}: {}", source, field, problem));
  }

  const json& need(const json& j, const char* key, const std::string& where) const {
    if (!j.is_object() || !j.contains(key)) fail(where + "." + key, "missing");
    return j.at(key);
  }
  // A key that is present with the wrong type, null included, is an error even when the field is
  // optional; the default stands in only for an absent key. contains() is false for a value that
  // is not an object, so a required field then reports "missing".
  std::string text(const json& j, const char* key, const std::string& where, const std::string& def = "",
                   bool required = false) const {
    if (!j.contains(key)) {
      if (required) fail(where + "." + key, "missing");
      return def;
    }
    if (!j.at(key).is_string()) fail(where + "." + key, "not a string");
    return j.at(key).get<std::string>();
  }
  float number(const json& j, const char* key, const std::string& where, float def) const {
    if (!j.contains(key)) return def;
    const json& v = j.at(key);
    // Booleans count as 1 and 0, which lets switches such as "loop", "ik" and a bool parameter's
    // "default" be written as true or false and still go through this one reader.
    if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
    if (!v.is_number()) fail(where + "." + key, "not a number");
    return finite(v, where + "." + key);
  }
  // A number that fits a float (times, weights and thresholds are small).
  float finite(const json& v, const std::string& field) const {
    if (!v.is_number()) fail(field, "not a number");
    const double d = v.get<double>();
    // The bound lies far inside a float's range, so the cast below cannot overflow; exactly 1e9
    // still passes.
    if (!std::isfinite(d) || std::abs(d) > 1e9) fail(field, "out of range");
    return static_cast<float>(d);
  }
  const json& array(const json& j, const char* key, const std::string& where) const {
    // The function returns a reference, so an absent list needs an object that outlives the call;
    // loops over it simply run zero times.
    static const json empty = json::array();
    if (!j.contains(key)) return empty;
    if (!j.at(key).is_array()) fail(where + "." + key, "not a list");
    return j.at(key);
  }

  // Calls itself for each child of a blend tree, so trees can nest and `where` grows with the
  // depth, as in "layers[0].states[1].motion.children[2].motion". A bare string is short for an
  // object with "clip", and "clip" wins when "blend" is there too.
  Motion motion(const json& j, const std::string& where) const {
    Motion m;
    if (j.is_string()) {
      m.clip = j.get<std::string>();
      return m;
    }
    if (!j.is_object()) fail(where, "neither a clip name nor a blend tree");
    if (j.contains("clip")) {
      m.clip = text(j, "clip", where);
      return m;
    }
    const std::string kind = text(j, "blend", where, "", true);
    if (kind == "1d") m.kind = Motion::Kind::Blend1D;
    else if (kind == "2d") m.kind = Motion::Kind::Blend2D;
    else fail(where + ".blend", fmt::format("'{}' is not 1d or 2d", kind));
    // Required for 1d only. A 2d tree overwrites it with "x" just below.
    m.parameterX = text(j, "parameter", where, "", m.kind == Motion::Kind::Blend1D);
    if (m.kind == Motion::Kind::Blend2D) {
      m.parameterX = text(j, "x", where, "", true);
      m.parameterY = text(j, "y", where, "", true);
    }
    const json& children = array(j, "children", where);
    if (children.empty()) fail(where + ".children", "a blend tree needs children");
    for (std::size_t i = 0; i < children.size(); ++i) {
      const std::string w = fmt::format("{}.children[{}]", where, i);
      Motion::Child c;
      c.motion = std::make_shared<Motion>(motion(need(children[i], "motion", w), w + ".motion"));
      if (m.kind == Motion::Kind::Blend1D) {
        // Optional, unlike the 2d position: children that leave it out all sit at threshold 0.
        c.threshold = number(children[i], "threshold", w, 0);
      } else {
        const json& pos = need(children[i], "position", w);
        // The size is tested before the elements are read, since indexing a const json array past
        // its end is undefined.
        if (!pos.is_array() || pos.size() != 2 || !pos[0].is_number() || !pos[1].is_number())
          fail(w + ".position", "not two numbers");
        c.position = {finite(pos[0], w + ".position"), finite(pos[1], w + ".position")};
      }
      m.children.push_back(std::move(c));
    }
    return m;
  }

  // Looks up condition parameters in c, so c.parameters must be complete before the first call.
  // The target name in `to` is only read here; controller() checks it once the layer's states are
  // known.
  Transition transition(const json& j, const std::string& where, const AnimatorController& c) const {
    Transition t;
    t.to = text(j, "to", where, "", true);
    // Assigned only when the key is there, because the last check of this function has to tell a
    // transition with an exit time from one without.
    if (j.contains("exitTime")) t.exitTime = number(j, "exitTime", where, 0);
    t.duration = number(j, "duration", where, 0.1f);
    t.offset = number(j, "offset", where, 0);
    if (t.duration < 0) fail(where + ".duration", "negative");
    const json& conds = array(j, "conditions", where);
    for (std::size_t i = 0; i < conds.size(); ++i) {
      const std::string w = fmt::format("{}.conditions[{}]", where, i);
      Condition cond;
      cond.parameter = text(conds[i], "parameter", w, "", true);
      // Points into c.parameters and is used only within this pass of the loop, to tell whether
      // the name exists and to choose the default mode.
      const AnimatorParameter* param = nullptr;
      for (const AnimatorParameter& p : c.parameters)
        if (p.name == cond.parameter) param = &p;
      if (!param) fail(w + ".parameter", fmt::format("no parameter '{}'", cond.parameter));
      // The default follows the parameter's type: a float condition giving just a threshold of 0.1
      // means "greater than 0.1", while int, bool and trigger parameters default to "if".
      const std::string mode = text(conds[i], "mode", w, param->type == ParameterType::Float ? "greater" : "if");
      static const std::pair<const char*, Condition::Mode> modes[] = {
          {"if", Condition::Mode::If},           {"ifnot", Condition::Mode::IfNot},
          {"greater", Condition::Mode::Greater}, {"less", Condition::Mode::Less},
          {"equals", Condition::Mode::Equals},   {"notequal", Condition::Mode::NotEqual}};
      bool found = false;
      for (const auto& [name, value] : modes)
        if (mode == name) cond.mode = value, found = true;
      if (!found) fail(w + ".mode", fmt::format("'{}' is not if, ifnot, greater, less, equals or notequal", mode));
      cond.threshold = number(conds[i], "threshold", w, 0);
      t.conditions.push_back(cond);
    }
    // With neither, nothing in the file would say when the transition is to be taken.
    if (t.conditions.empty() && !t.exitTime) fail(where, "a transition needs conditions or an exit time");
    return t;
  }

  // The order matters: parameters first, since transitions look them up, then for each layer its
  // states, their transitions, and last the checks of state names.
  AnimatorController controller(const json& j) const {
    AnimatorController c;
    if (!j.is_object()) fail("(document)", "not an object");
    c.name = text(j, "name", "controller");
    const json& params = array(j, "parameters", "controller");
    for (std::size_t i = 0; i < params.size(); ++i) {
      const std::string w = fmt::format("parameters[{}]", i);
      AnimatorParameter p;
      p.name = text(params[i], "name", w, "", true);
      const std::string type = text(params[i], "type", w, "float");
      if (type == "float") p.type = ParameterType::Float;
      else if (type == "int") p.type = ParameterType::Int;
      else if (type == "bool") p.type = ParameterType::Bool;
      else if (type == "trigger") p.type = ParameterType::Trigger;
      else fail(w + ".type", fmt::format("'{}' is not float, int, bool or trigger", type));
      p.defaultValue = number(params[i], "default", w, 0);
      // Names must be unique because conditions refer to parameters by name alone.
      for (const AnimatorParameter& q : c.parameters)
        if (q.name == p.name) fail(w + ".name", fmt::format("'{}' named twice", p.name));
      c.parameters.push_back(p);
    }
    const json& layers = array(j, "layers", "controller");
    if (layers.empty()) fail("layers", "a controller needs a layer");
    for (std::size_t li = 0; li < layers.size(); ++li) {
      const std::string lw = fmt::format("layers[{}]", li);
      const json& lj = layers[li];
      AnimatorLayer layer;
      layer.name = text(lj, "name", lw, fmt::format("Layer{}", li));
      layer.weight = number(lj, "weight", lw, li == 0 ? 1.0f : 1.0f);
      layer.ikPass = number(lj, "ik", lw, 0) != 0;
      for (const json& b : array(lj, "mask", lw)) {
        if (!b.is_string()) fail(lw + ".mask", "not a list of bone names");
        layer.mask.push_back(b.get<std::string>());
      }
      const json& states = array(lj, "states", lw);
      if (states.empty()) fail(lw + ".states", "a layer needs a state");
      for (std::size_t si = 0; si < states.size(); ++si) {
        const std::string sw = fmt::format("{}.states[{}]", lw, si);
        const json& sj = states[si];
        AnimatorState s;
        s.name = text(sj, "name", sw, "", true);
        for (const AnimatorState& o : layer.states)
          if (o.name == s.name) fail(sw + ".name", fmt::format("'{}' named twice", s.name));
        // A state may have no motion; it then keeps the default-constructed one.
        if (sj.contains("motion")) s.motion = motion(sj.at("motion"), sw + ".motion");
        s.speed = number(sj, "speed", sw, 1);
        s.speedParameter = text(sj, "speedParameter", sw);
        s.loop = number(sj, "loop", sw, 1) != 0;
        for (const json& e : array(sj, "events", sw)) {
          AnimationEvent ev;
          ev.time = number(e, "time", sw + ".events", 0);
          ev.function = text(e, "function", sw + ".events", "", true);
          if (e.contains("argument")) ev.argument = number(e, "argument", sw + ".events", 0);
          s.events.push_back(ev);
        }
        layer.states.push_back(std::move(s));
      }
      // Transitions after every state is known, so they can be checked.
      for (std::size_t si = 0; si < states.size(); ++si) {
        // layer.states was filled from this same list without skipping an entry, so index si means
        // the same state in both. A filter added to the first loop would attach transitions to the
        // wrong state.
        const json& ts = array(states[si], "transitions", fmt::format("{}.states[{}]", lw, si));
        for (std::size_t ti = 0; ti < ts.size(); ++ti)
          layer.states[si].transitions.push_back(
              transition(ts[ti], fmt::format("{}.states[{}].transitions[{}]", lw, si, ti), c));
      }
      const json& any = array(lj, "anyState", lw);
      for (std::size_t ti = 0; ti < any.size(); ++ti)
        layer.anyState.push_back(transition(any[ti], fmt::format("{}.anyState[{}]", lw, ti), c));
      // Searches this layer's states only, so a transition cannot lead into another layer. Run
      // after the states are complete, it accepts targets listed later in the file and a state's
      // transition to itself.
      auto known = [&](const std::string& n) {
        for (const AnimatorState& s : layer.states)
          if (s.name == n) return true;
        return false;
      };
      for (const AnimatorState& s : layer.states)
        for (const Transition& t : s.transitions)
          if (!known(t.to)) fail(lw + ".states." + s.name, fmt::format("transition to unknown state '{}'", t.to));
      for (const Transition& t : layer.anyState)
        if (!known(t.to)) fail(lw + ".anyState", fmt::format("transition to unknown state '{}'", t.to));
      // Falls back to the first state listed. front() is evaluated even when "default" is given,
      // and relies on the empty-list check above.
      layer.defaultState = text(lj, "default", lw, layer.states.front().name);
      if (!known(layer.defaultState)) fail(lw + ".default", fmt::format("no state '{}'", layer.defaultState));
      c.layers.push_back(std::move(layer));
    }
    return c;
  }
};

}  // namespace

// Throws std::runtime_error for bad syntax and bad content alike, with source at the front of the
// message, so callers have one kind of failure to handle.
AnimatorController parseAnimatorController(const std::string& text, const std::string& source) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {  // bad syntax, and numbers too large for a double
    throw std::runtime_error(fmt::format("{}: (document): {}", source, e.what()));
  }
  // The controller holds its own copies of the strings, so j may go away on return.
  return Parser{source}.controller(j);
}

// Turns the parser's exceptions into a nullptr and a message. error may be null, and is left
// untouched on success, so callers should test the returned pointer rather than the string.
ControllerPtr loadAnimatorController(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = fmt::format("{}: cannot be read", path);
    return nullptr;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  try {
    return std::make_shared<AnimatorController>(parseAnimatorController(ss.str(), path));
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

std::string animatorsFolder() { return contentPath() + "/animators"; }

}  // namespace ql
