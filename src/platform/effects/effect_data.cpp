// Effect data files: JSON particle settings with named fields, defaults and
// "FILE: field: problem" errors, the preset cache and the curves evaluated over a life.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/effects.h"
#include "platform/web.h"

namespace ql {

namespace {
using Json = nlohmann::json;

// Holds the directory set by setEffectsDirectory. While it is empty, effectsDirectory falls back
// to the content path. The static lives inside the function so that it exists at first use,
// whatever the start-up order of other files.
std::string& effectsDirOverride() {
  static std::string dir;
  static StaticReset reset([] { dir.clear(); });
  return dir;
}

// Reads the fields of one effect, naming the file and field of any problem.
class Reader {
 public:
  // Keeps a reference to the document, not a copy, so the JSON must outlive the reader. The prefix
  // is put straight before each field name, so it has to bring its own dot: "emitters[2]." and
  // "rate" are reported as "emitters[2].rate".
  Reader(const Json& doc, std::string file, std::string prefix)
      : doc_(doc), file_(std::move(file)), prefix_(std::move(prefix)) {}

  // Never returns, so callers use a value right after its check without an else branch, and
  // color() can end on this call without a return.
  [[noreturn]] void fail(const std::string& field, const std::string& problem) const {
    throw EffectDataError(file_ + ": " + prefix_ + field + ": " + problem);
  }
  // Notes the name even when the field is absent, because rejectUnknown accepts only names asked
  // for here. A top-level field read in another way would be refused as unknown. Null means
  // absent; an explicit JSON null gives a valid pointer and then fails the caller's type check.
  const Json* get(const char* field) {
    seen_.push_back(field);
    auto it = doc_.find(field);
    return it == doc_.end() ? nullptr : &*it;
  }
  float number(const Json& v, const std::string& field) const {
    if (!v.is_number()) fail(field, "expected a number");
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail(field, "expected a finite number");
    return static_cast<float>(d);
  }
  // An absent field leaves out as it was, which is how the defaults in ParticleSettings survive.
  // The value is stored before the range check, but a failure throws and the half-read settings
  // are dropped with it.
  void number(const char* field, float& out, float min = -1e30f, float max = 1e30f) {
    if (const Json* v = get(field)) {
      out = number(*v, field);
      if (out < min || out > max) fail(field, "must be between " + fmtNum(min) + " and " + fmtNum(max));
    }
  }
  void integer(const char* field, int& out, int min, int max) {
    if (const Json* v = get(field)) {
      // The JSON type decides here, not the value: 5 passes, while 5.0 is stored as a
      // floating-point number and is refused.
      if (!v->is_number_integer()) fail(field, "expected a whole number");
      const auto i = v->get<long long>();
      // Compared as long long, before narrowing, so a huge number is refused and cannot wrap into
      // the permitted range.
      if (i < min || i > max) fail(field, "must be between " + std::to_string(min) + " and " + std::to_string(max));
      out = static_cast<int>(i);
    }
  }
  void boolean(const char* field, bool& out) {
    if (const Json* v = get(field)) {
      if (!v->is_boolean()) fail(field, "expected true or false");
      out = v->get<bool>();
    }
  }
  // A number or [min, max].
  void range(const char* field, FloatRange& out, float min) {
    const Json* v = get(field);
    if (!v) return;
    if (v->is_array()) {
      if (v->size() != 2) fail(field, "expected a number or [min, max]");
      out = {number((*v)[0], field), number((*v)[1], field)};
    } else {
      out = FloatRange(number(*v, field));
    }
    // Once min is known not to exceed max, testing min alone against the lower bound covers both
    // ends.
    if (out.min > out.max) fail(field, "min is above max");
    if (out.min < min) fail(field, "must not be below " + fmtNum(min));
  }
  Color color(const Json& v, const std::string& field) const {
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      // The length test comes first so that s[0] exists, and the digit test ensures that stoi
      // below can neither throw nor accept a sign or a space. For example "#FF8000" gives 255,
      // 128, 0 and, having no fourth pair, an alpha of 255.
      const bool hex =
          (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
          std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
      if (!hex) fail(field, "expected \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b(, a)]");
      auto byte = [&](std::size_t at) { return std::stoi(s.substr(at, 2), nullptr, 16); };
      return Color::rgb8(byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 255);
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
      // Alpha starts at 1, so a list of three components is opaque.
      float c[4] = {1, 1, 1, 1};
      for (std::size_t i = 0; i < v.size(); ++i) {
        c[i] = number(v[i], field);
        if (c[i] < 0 || c[i] > 1) fail(field, "colour components go from 0 to 1");
      }
      return {c[0], c[1], c[2], c[3]};
    }
    fail(field, "expected \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b(, a)]");
  }
  // [{"t": 0, KEY: ...}, ...] with t from 0 to 1, ascending.
  template <class Fn>
  void keys(const char* field, const char* valueName, Fn&& add) {
    // Checks each entry and hands its t, its raw value and its full path, such as
    // "size_over_life[1].value", to add, which converts and stores the value. Entries reach add in
    // file order.
    const Json* v = get(field);
    if (!v) return;
    if (!v->is_array()) fail(field, "expected a list of {\"t\": ..., \"" + std::string(valueName) + "\": ...}");
    // Below every permitted t, so a first key at 0 passes. Equal neighbours pass too and make a
    // step: with values 1 and 0 both at t 0.5, the curve gives 1 at 0.5 and starts from 0 just
    // after it.
    float last = -1;
    for (std::size_t i = 0; i < v->size(); ++i) {
      const std::string at = std::string(field) + "[" + std::to_string(i) + "]";
      const Json& k = (*v)[i];
      if (!k.is_object() || !k.contains("t") || !k.contains(valueName))
        fail(at, "expected {\"t\": ..., \"" + std::string(valueName) + "\": ...}");
      for (auto& [name, _] : k.items())
        if (name != "t" && name != valueName) fail(at + "." + name, "unknown field");
      const float t = number(k["t"], at + ".t");
      if (t < 0 || t > 1) fail(at + ".t", "must be between 0 and 1");
      if (t < last) fail(at + ".t", "keys must be in ascending t");
      last = t;
      add(t, k[valueName], at + "." + valueName);
    }
  }
  template <class E>
  void choice(const char* field, E& out, std::initializer_list<std::pair<const char*, E>> names) {
    const Json* v = get(field);
    if (!v) return;
    std::string list;
    // The list for the error message is built while searching, so it is complete only when no name
    // has matched.
    for (auto& [n, e] : names) {
      if (v->is_string() && v->get<std::string>() == n) {
        out = e;
        return;
      }
      list += std::string(list.empty() ? "" : ", ") + "\"" + n + "\"";
    }
    fail(field, "expected one of " + list);
  }
  // Has to run after all the fields have been read, since it compares the document with the names
  // that get() has collected so far.
  void rejectUnknown() const {
    for (auto& [name, _] : doc_.items())
      if (std::find(seen_.begin(), seen_.end(), name) == seen_.end()) fail(name, "unknown field");
  }

 private:
  static std::string fmtNum(float v) {
    // to_string writes six decimals, which are trimmed for the message: 0.001 becomes "0.001000"
    // and then "0.001", while 3600 becomes "3600." and then loses the dot. The dot also stops the
    // trimming from eating the zeros of the whole part.
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  const Json& doc_;
  std::string file_, prefix_;
  std::vector<std::string> seen_;
};
}  // namespace

// Straight lines between keys, held flat before the first and after the last. The keys must be in
// ascending t, which Reader::keys enforces for loaded files. An empty curve gives 1, so the size
// multiplied by it is unchanged.
float FloatCurve::evaluate(float t) const {
  if (keys.empty()) return 1.0f;
  if (t <= keys.front().t) return keys.front().value;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].t) {
      const Key& a = keys[i - 1];
      const Key& b = keys[i];
      // Getting here means a.t < t <= b.t, as earlier keys were passed over. With keys (0, 2) and
      // (1, 4), t = 0.25 gives f = 0.25 and a value of 2.5.
      const float f = b.t > a.t ? (t - a.t) / (b.t - a.t) : 1.0f;
      return a.value + (b.value - a.value) * f;
    }
  }
  return keys.back().value;
}

// The same walk as FloatCurve::evaluate, with alpha blended like the other channels. White for an
// empty gradient leaves the particle's base colour as it is when multiplied.
Color ColorGradient::evaluate(float t) const {
  if (keys.empty()) return Color::white();
  if (t <= keys.front().t) return keys.front().color;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].t) {
      const Key& a = keys[i - 1];
      const Key& b = keys[i];
      const float f = b.t > a.t ? (t - a.t) / (b.t - a.t) : 1.0f;
      return {a.color.r + (b.color.r - a.color.r) * f, a.color.g + (b.color.g - a.color.g) * f,
              a.color.b + (b.color.b - a.color.b) * f, a.color.a + (b.color.a - a.color.a) * f};
    }
  }
  return keys.back().color;
}

namespace {
ParticleSettings readEmitter(const Json& doc, const std::string& file, const std::string& prefix,
                             const std::string& defaultName) {
  using Burst = ParticleSettings::Burst;
  using Shape = ParticleSettings::Shape;
  using Space = ParticleSettings::Space;
  // The prefix ends in a dot meant for a field name. It is cut off here because the emitter itself
  // is at fault: "emitters[0]." is reported as "emitters[0]".
  if (!doc.is_object())
    throw EffectDataError(file + ": " + (prefix.empty() ? "(document)" : prefix.substr(0, prefix.size() - 1)) +
                          ": expected an object of named fields");
  Reader r(doc, file, prefix);
  ParticleSettings s;
  s.name = defaultName;
  if (const Json* v = r.get("name")) {
    if (!v->is_string()) r.fail("name", "expected a text");
    s.name = v->get<std::string>();
  }
  r.number("duration", s.duration, 0.001f, 3600.0f);
  r.boolean("looping", s.looping);
  r.number("start_delay", s.startDelay, 0.0f, 3600.0f);
  r.number("rate", s.rate, 0.0f, 100000.0f);
  if (const Json* v = r.get("bursts")) {
    if (!v->is_array()) r.fail("bursts", "expected a list of {\"time\": ..., \"count\": ...}");
    for (std::size_t i = 0; i < v->size(); ++i) {
      const std::string at = "bursts[" + std::to_string(i) + "]";
      const Json& b = (*v)[i];
      if (!b.is_object() || !b.contains("count")) r.fail(at, "expected {\"time\": ..., \"count\": ...}");
      for (auto& [name, _] : b.items())
        if (name != "time" && name != "count") r.fail(at + "." + name, "unknown field");
      Burst burst;
      if (b.contains("time")) burst.time = r.number(b["time"], at + ".time");
      if (burst.time < 0) r.fail(at + ".time", "must not be negative");
      // The type test must stay first: get<long long>() on a string would throw the library's own
      // exception instead of an error naming the file and field.
      if (!b["count"].is_number_integer() || b["count"].get<long long>() < 0 || b["count"].get<long long>() > 100000)
        r.fail(at + ".count", "expected a whole number from 0 to 100000");
      burst.count = b["count"].get<int>();
      s.bursts.push_back(burst);
    }
    // ParticleSystem::simulate steps through the bursts by index and stops at the first one not
    // yet due, so a later burst placed ahead would hold back earlier ones. The stable sort keeps
    // bursts of equal time in file order.
    std::stable_sort(s.bursts.begin(), s.bursts.end(), [](const Burst& a, const Burst& b) { return a.time < b.time; });
  }
  r.integer("max_particles", s.maxParticles, 1, 100000);
  r.boolean("play_on_awake", s.playOnAwake);
  r.range("lifetime", s.lifetime, 0.001f);
  r.range("speed", s.speed, -1e6f);
  r.range("size", s.size, 0.0f);
  r.range("rotation", s.rotation, -1e6f);
  r.range("angular_velocity", s.angularVelocity, -1e6f);
  if (const Json* v = r.get("color")) s.color = r.color(*v, "color");
  r.keys("size_over_life", "value", [&](float t, const Json& v, const std::string& at) {
    const float x = r.number(v, at);
    if (x < 0) r.fail(at, "must not be negative");
    s.sizeOverLife.keys.push_back({t, x});
  });
  r.keys("color_over_life", "color", [&](float t, const Json& v, const std::string& at) {
    s.colorOverLife.keys.push_back({t, r.color(v, at)});
  });
  r.number("gravity", s.gravity);
  r.number("drag", s.drag, 0.0f, 1000.0f);
  r.number("stretch", s.stretch, 0.0f, 10.0f);
  r.number("bounce", s.bounce, 0.0f, 1.0f);
  r.choice("shape", s.shape, {{"point", Shape::Point}, {"sphere", Shape::Sphere}, {"cone", Shape::Cone}});
  r.number("angle", s.angle, 0.0f, 180.0f);
  r.number("radius", s.radius, 0.0f, 1000.0f);
  r.choice("space", s.space, {{"world", Space::World}, {"local", Space::Local}});
  r.boolean("additive", s.additive);
  r.choice("look", s.look,
           {{"soft", ParticleLook::Soft},
            {"spark", ParticleLook::Spark},
            {"flash", ParticleLook::Flash},
            {"smoke", ParticleLook::Smoke},
            {"droplet", ParticleLook::Droplet},
            {"ribbon", ParticleLook::Ribbon}});
  r.number("light_intensity", s.lightIntensity, 0.0f, 1000.0f);
  r.number("light_range", s.lightRange, 0.01f, 1000.0f);
  r.number("light_duration", s.lightDuration, 0.001f, 60.0f);
  if (const Json* v = r.get("light_color")) s.lightColor = r.color(*v, "light_color");
  // Must stay after the last read. A new setting has to be read above this line, or files that use
  // it are refused.
  r.rejectUnknown();
  return s;
}

// Turns the library's exceptions into EffectDataError, so callers have one error type to catch for
// bad syntax and bad fields alike.
Json parseDocument(const std::string& text, const std::string& file) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {  // bad syntax, and numbers too large for a double
    throw EffectDataError(file + ": (document): not valid JSON (" + e.what() + ")");
  }
}

std::string stem(const std::string& file) {
  // Without a slash, npos + 1 wraps to 0 and the whole string is kept. "effects/fire.json" gives
  // "fire", and only the last extension goes: "a.b.json" gives "a.b".
  const std::string base = file.substr(file.find_last_of('/') + 1);
  return base.substr(0, base.rfind('.'));
}
}  // namespace

// Reads a single emitter only. A document with an "emitters" list is refused here, since that name
// is not among the fields read.
ParticleSettings ParticleSettings::fromJson(const std::string& text, const std::string& file) {
  return readEmitter(parseDocument(text, file), file, "", stem(file));
}

std::vector<ParticleSettings> readEffect(const std::string& text, const std::string& file) {
  const Json doc = parseDocument(text, file);
  const std::string name = stem(file);
  // A document that is not an object also goes this way, so that readEmitter reports it. A lone
  // emitter is named after the file by default; listed ones add their index, as in "fire.0" and
  // "fire.1".
  if (!doc.is_object() || !doc.contains("emitters")) return {readEmitter(doc, file, "", name)};
  for (auto& [key, _] : doc.items())
    if (key != "emitters") throw EffectDataError(file + ": " + key + ": unknown field beside \"emitters\"");
  const Json& list = doc["emitters"];
  // Refusing an empty list means the result holds at least one emitter, which addEffect relies on
  // when it returns the first system it made.
  if (!list.is_array() || list.empty()) throw EffectDataError(file + ": emitters: expected a list of emitters");
  std::vector<ParticleSettings> out;
  for (std::size_t i = 0; i < list.size(); ++i)
    out.push_back(readEmitter(list[i], file, "emitters[" + std::to_string(i) + "].", name + "." + std::to_string(i)));
  return out;
}

std::vector<ParticleSettings> readEffectFile(const std::string& path) {
  std::string text, error;
  if (!readFile(path, text, &error)) throw EffectDataError(path + ": (file): cannot be read (" + error + ")");
  return readEffect(text, path);
}

// Each file is read once and later calls get the cached settings, so edits on disk go unseen while
// the entry stays. Map entries do not move, so a returned reference survives later insertions
// until the cache is cleared.
const std::vector<ParticleSettings>& effectPreset(const std::string& name) {
  static std::map<std::string, std::vector<ParticleSettings>> cache;
  static StaticReset reset([] { cache.clear(); });
  // The full path is the key, so the same name under another effects directory gets its own entry.
  const std::string path = effectsDirectory() + "/" + name + ".json";
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  // A failed read throws before anything is stored, so the next call tries the file again.
  return cache.emplace(path, readEffectFile(path)).first->second;
}

std::string effectsDirectory() {
  const std::string& o = effectsDirOverride();
  return o.empty() ? contentPath() + "/effects" : o;
}

// An empty dir brings back the default directory. Presets already cached stay under their old
// paths.
void setEffectsDirectory(std::string dir) { effectsDirOverride() = std::move(dir); }

}  // namespace ql
