// Run settings read from TOML (toml++), flattened to dotted keys and kept as text.
#include "platform/settings.h"

#include "platform/files.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ql {

namespace {

// Turns TOML text into a flat map of dotted keys and text values, then answers typed reads from
// that map. Loading parses the text into a tree, flattens the tree, and merges the result key by
// key over what is already held, so the later of two loads or overrides wins. A second map, keyed
// the same way, remembers where each value came from and has to change together with the first.
// Getters convert the text anew on each call, so a badly typed value shows up as the fallback at
// the read, not as an error at load.
constexpr std::size_t kMaxSettingsFileBytes = 1u << 20;

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::string doubleText(double v) {
  char buf[64];
  // to_chars writes the shortest text that reads back as the same double, whatever the locale, and
  // adds no terminator, hence the end pointer. 0.5 gives "0.5" and 1.0 gives "1", which getInt can
  // then read too.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// One scalar as the text getters convert back; nullopt for tables and arrays.
std::optional<std::string> scalarText(const toml::node& node) {
  if (auto v = node.as_string()) return v->get();
  if (auto v = node.as_integer()) return std::to_string(v->get());
  if (auto v = node.as_floating_point()) return doubleText(v->get());
  if (auto v = node.as_boolean()) return std::string(v->get() ? "true" : "false");
  if (node.is_date() || node.is_time() || node.is_date_time()) {
    std::ostringstream out;
    node.visit([&](const auto& n) {
      // visit instantiates this lambda for every node type, so the test is made at compile time
      // and the other types get an empty body.
      if constexpr (toml::is_date<decltype(n)> || toml::is_time<decltype(n)> || toml::is_date_time<decltype(n)>)
        out << n;
    });
    return out.str();
  }
  return std::nullopt;
}

// Declared ahead because flatten and flattenTable call each other for nested tables.
void flatten(const toml::node& node, const std::string& key, std::map<std::string, std::string>& out);

void flattenTable(const toml::table& table, const std::string& prefix, std::map<std::string, std::string>& out) {
  for (const auto& [k, v] : table) {
    const std::string key = prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
    flatten(v, key, out);
  }
}

// The line each scalar or array value stands on, by its flattened key.
void recordLines(const toml::table& table, const std::string& prefix, std::map<std::string, std::uint32_t>& out) {
  // Keys are built exactly as in flattenTable; loadText matches the two maps by key, so both must
  // change together.
  for (const auto& [k, v] : table) {
    const std::string key = prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
    if (auto t = v.as_table()) {
      recordLines(*t, key, out);
    } else {
      out[key] = v.source().begin.line;
    }
  }
}

// Arrays of scalars become comma-joined text; arrays holding tables number their entries
// ("servers.0.host").
void flatten(const toml::node& node, const std::string& key, std::map<std::string, std::string>& out) {
  if (auto t = node.as_table()) {
    flattenTable(*t, key, out);
    return;
  }
  if (auto a = node.as_array()) {
    // One table among the items is enough to number them all, plain scalars included.
    const bool hasTables = std::any_of(a->begin(), a->end(), [](const toml::node& n) { return n.is_table(); });
    if (hasTables) {
      std::size_t i = 0;
      for (const auto& item : *a) flatten(item, key + "." + std::to_string(i++), out);
      return;
    }
    std::string joined;
    bool first = true;
    for (const auto& item : *a) {
      // Each item is flattened into a scratch map under a throwaway key, so nested arrays join
      // too: [[1, 2], [3]] becomes "1,2,3".
      std::map<std::string, std::string> inner;
      flatten(item, "v", inner);
      if (!first) joined += ",";
      first = false;
      if (!inner.empty()) joined += inner.begin()->second;
    }
    // An empty array still stores its key, with empty text, so has() finds it.
    out[key] = joined;
    return;
  }
  if (auto text = scalarText(node)) out[key] = *text;
}

std::string lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which plain
  // char can hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

void Settings::loadFile(const std::string& path) {
  // Only a regular file of a settings file's size is read, without blocking: a FIFO in the
  // file's place cannot hold the start, nor a link to a device feed it without end.
  std::string text;
  FileReadError why;
  if (!readSmallFile(path, kMaxSettingsFileBytes, text, &why)) {
    // Only absence is let through, leaving the current values as they were; a file that exists but
    // cannot be read is reported.
    if (why.missing) return;
    throw SettingsError(path + ": cannot read settings: " + why.reason);
  }
  loadText(text, path);
}

void Settings::loadText(const std::string& text, const std::string& name) {
  toml::table table;
  try {
    table = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    const auto& where = e.source().begin;
    throw SettingsError(name + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " +
                        std::string(e.description()));
  }
  // Applied only after the whole text parsed, so a bad file changes nothing.
  std::map<std::string, std::string> flat;
  flattenTable(table, "", flat);
  std::map<std::string, std::uint32_t> lines;
  recordLines(table, "", lines);
  for (auto& [k, v] : flat) {
    values_[k] = std::move(v);
    // A table in an array has no line of its own here: its entries name the array's line.
    std::string owner = k;
    while (!lines.count(owner) && owner.find('.') != std::string::npos) owner.erase(owner.rfind('.'));
    // For "servers.0.host" the loop above drops "host", then "0", and finds "servers". With no
    // match at all the origin is just the name.
    const auto line = lines.find(owner);
    origins_[k] = line == lines.end() ? name : name + ":" + std::to_string(line->second);
  }
}

void Settings::applyOverride(const std::string& assignment) {
  // The first '=' splits, so "a=b=c" sets a to "b=c", and "a=" sets a to empty text.
  const auto eq = assignment.find('=');
  if (eq == std::string::npos) throw SettingsError("setting \"" + assignment + "\" has no '=' (expected key=value)");
  const std::string key = trim(assignment.substr(0, eq));
  if (key.empty()) throw SettingsError("setting \"" + assignment + "\" has no key before '='");
  set(key, trim(assignment.substr(eq + 1)));
  // Has to follow set(), which erases the key's origin.
  origins_[key] = "--set " + key;
}

void Settings::set(const std::string& key, const std::string& value) {
  values_[key] = value;
  origins_.erase(key);
}

std::string Settings::where(const std::string& key) const {
  const auto it = origins_.find(key);
  return it == origins_.end() ? key : it->second;
}

bool Settings::has(const std::string& key) const { return values_.count(key) != 0; }

void Settings::erase(const std::string& key) {
  values_.erase(key);
  origins_.erase(key);
}

std::optional<std::string> Settings::get(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string Settings::getString(const std::string& key, const std::string& fallback) const {
  const auto it = values_.find(key);
  // A key stored with empty text returns that text; the fallback is for absent keys only.
  return it == values_.end() ? fallback : it->second;
}

int Settings::getInt(const std::string& key, int fallback) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  std::string text = trim(it->second);
  // from_chars rejects a leading plus sign, so it is dropped first.
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  int value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12px" and "3.5" stop early and give the fallback, as does a
  // number too large for int.
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return fallback;
  return value;
}

double Settings::getDouble(const std::string& key, double fallback) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  std::string text = trim(it->second);
  if (!text.empty() && text[0] == '+') text.erase(0, 1);
  double value = 0;
  // Also accepts exponents, "inf" and "nan", so callers that need a finite number must check for
  // it.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return fallback;
  return value;
}

bool Settings::getBool(const std::string& key, bool fallback) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const std::string text = lower(trim(it->second));
  if (text == "true" || text == "1" || text == "yes" || text == "on") return true;
  if (text == "false" || text == "0" || text == "no" || text == "off") return false;
  return fallback;
}

std::vector<std::string> Settings::keysWithPrefix(const std::string& prefix) const {
  std::vector<std::string> keys;
  // The map is sorted, so keys sharing a prefix sit together: start at the first candidate and
  // stop at the first mismatch. An empty prefix yields every key.
  for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it)
    keys.push_back(it->first);
  return keys;
}

void Settings::clear() {
  values_.clear();
  origins_.clear();
}

Settings& settings() {
  // Built on the first call, so code running during static initialization can use it already.
  static Settings s;
  return s;
}

}  // namespace ql
