// Data files over toml++: the shared document, typed field reads and their messages.
#include "platform/data.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace ql {

// The state behind a DataTable. Child tables are built by listing these members in order, so
// reordering them means changing tables() and table() as well.
struct DataTable::Node {
  std::shared_ptr<const toml::table> document;  // keeps every table below alive
  const toml::table* table = nullptr;
  std::string file;
  std::string where;  // dotted path of this table ("" for the root)
  // A root starts with a fresh set; child tables are handed their parent's, so reads through any
  // copy are seen by all.
  std::shared_ptr<std::set<std::string>> read = std::make_shared<std::set<std::string>>();
};

namespace {

// Whole and fractional numbers share one wording, so integer() given 1.5 reports "expected a whole
// number, got a number".
const char* kindName(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return "a text";
    case toml::node_type::integer:
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    default: return "a date or time";
  }
}

// Whole numbers are accepted wherever a number is wanted, so a file may say 2 for 2.0.
std::optional<double> asNumber(const toml::node& n) {
  if (auto i = n.as_integer()) return static_cast<double>(i->get());
  if (auto f = n.as_floating_point()) return f->get();
  return std::nullopt;
}

}  // namespace

const std::string& DataTable::file() const { return node_->file; }

std::string DataTable::path(std::string_view key) const {
  return node_->where.empty() ? std::string(key) : node_->where + "." + std::string(key);
}

// Does not record the field as read: one that is only tested with has() is still refused by
// rejectUnread().
bool DataTable::has(std::string_view key) const { return node_->table->contains(key); }

void DataTable::fail(std::string_view key, std::string_view problem) const {
  throw DataError(fmt::format("{}: {}: {}", node_->file, path(key), problem));
}

namespace {
// The field's node, recorded as read; null when absent.
const toml::node* field(const DataTable::Node& n, std::string_view key) {
  // The separator keeps table path and key apart. With a dot, key "b.c" in table "a" and key "c"
  // in table "a.b" would share one record.
  n.read->insert(n.where + "\x1f" + std::string(key));
  return n.table->get(key);
}
}  // namespace

std::string DataTable::text(std::string_view key, std::string fallback) const {
  const toml::node* n = field(*node_, key);
  if (!n) return fallback;
  if (auto s = n->as_string()) return s->get();
  fail(key, fmt::format("expected a text, got {}", kindName(*n)));
}

std::string DataTable::requiredText(std::string_view key) const {
  // Checked first because text() would return the same empty string for an absent field as for an
  // empty one.
  if (!has(key)) fail(key, "missing");
  std::string s = text(key, {});
  if (s.empty()) fail(key, "empty");
  return s;
}

double DataTable::number(std::string_view key, double fallback, double min, double max) const {
  const toml::node* n = field(*node_, key);
  if (!n) return fallback;
  const auto v = asNumber(*n);
  if (!v) fail(key, fmt::format("expected a number, got {}", kindName(*n)));
  // Must come before the range test: NaN compares false with both limits and would pass it.
  if (!std::isfinite(*v)) fail(key, "not a finite number");
  if (*v < min || *v > max) fail(key, fmt::format("{} is outside {} ... {}", *v, min, max));
  return *v;
}

int DataTable::integer(std::string_view key, int fallback, int min, int max) const {
  const toml::node* n = field(*node_, key);
  // The fallback is returned as given, without a check against min and max.
  if (!n) return fallback;
  auto i = n->as_integer();
  // The kind decides, not the value, so 3.0 is refused as well.
  if (!i) fail(key, fmt::format("expected a whole number, got {}", kindName(*n)));
  // Compared at the parser's 64-bit width, so 3000000000 is reported rather than narrowed by the
  // cast below.
  if (i->get() < min || i->get() > max) fail(key, fmt::format("{} is outside {} ... {}", i->get(), min, max));
  return static_cast<int>(i->get());
}

int DataTable::requiredInteger(std::string_view key, int min, int max) const {
  if (!has(key)) fail(key, "missing");
  // The 0 is never returned as a fallback, since the field is known to exist.
  return integer(key, 0, min, max);
}

bool DataTable::flag(std::string_view key, bool fallback) const {
  const toml::node* n = field(*node_, key);
  if (!n) return fallback;
  if (auto b = n->as_boolean()) return b->get();
  fail(key, fmt::format("expected true or false, got {}", kindName(*n)));
}

std::vector<double> DataTable::numbers(std::string_view key, std::size_t minCount, std::size_t maxCount) const {
  const toml::node* n = field(*node_, key);
  // An absent field skips the count check, so callers can get an empty result even when minCount
  // is above 0.
  if (!n) return {};
  const toml::array* a = n->as_array();
  if (!a) fail(key, fmt::format("expected an array of numbers, got {}", kindName(*n)));
  if (a->size() < minCount || a->size() > maxCount) {
    fail(key, minCount == maxCount ? fmt::format("expected {} numbers, got {}", minCount, a->size())
                                   : fmt::format("expected {} to {} numbers, got {}", minCount, maxCount, a->size()));
  }
  std::vector<double> out;
  for (const toml::node& e : *a) {
    const auto v = asNumber(e);
    // Earlier entries have all been added to the result, so its size is the index of this one,
    // counted from 0.
    if (!v || !std::isfinite(*v)) fail(key, fmt::format("entry {} is not a number", out.size()));
    out.push_back(*v);
  }
  return out;
}

glm::vec3 DataTable::vec3(std::string_view key, glm::vec3 fallback) const {
  const std::vector<double> v = numbers(key, 3, 3);
  // With both counts at 3 the result has three entries or, for an absent field, none.
  if (v.empty()) return fallback;
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

std::vector<int> DataTable::integers(std::string_view key, int min, int max) const {
  const toml::node* n = field(*node_, key);
  if (!n) return {};
  const toml::array* a = n->as_array();
  if (!a) fail(key, fmt::format("expected an array of whole numbers, got {}", kindName(*n)));
  std::vector<int> out;
  for (const toml::node& e : *a) {
    auto i = e.as_integer();
    if (!i) fail(key, fmt::format("entry {} is not a whole number", out.size()));
    if (i->get() < min || i->get() > max)
      fail(key, fmt::format("entry {} ({}) is outside {} ... {}", out.size(), i->get(), min, max));
    out.push_back(static_cast<int>(i->get()));
  }
  return out;
}

std::vector<DataTable> DataTable::tables(std::string_view key) const {
  // This marks only the array as read. The fields inside each entry are recorded by that entry's
  // own getters.
  const toml::node* n = field(*node_, key);
  if (!n) return {};
  const toml::array* a = n->as_array();
  if (!a) fail(key, fmt::format("expected an array of tables, got {}", kindName(*n)));
  std::vector<DataTable> out;
  for (const toml::node& e : *a) {
    const toml::table* t = e.as_table();
    if (!t) fail(key, fmt::format("entry {} is not a table", out.size()));
    // The child points into the parsed document, so it shares ownership of it and stays usable
    // after the parent is gone.
    auto child = std::make_shared<Node>(Node{node_->document, t, node_->file, "", node_->read});
    // The path carries the index, as in "object[2]", which keeps the read records of sibling
    // entries apart as well as their messages.
    child->where = fmt::format("{}[{}]", path(key), out.size());
    out.push_back(DataTable(std::move(child)));
  }
  return out;
}

std::optional<DataTable> DataTable::table(std::string_view key) const {
  const toml::node* n = field(*node_, key);
  if (!n) return std::nullopt;
  const toml::table* t = n->as_table();
  if (!t) fail(key, fmt::format("expected a table, got {}", kindName(*n)));
  return DataTable(std::make_shared<Node>(Node{node_->document, t, node_->file, path(key), node_->read}));
}

// Call this after the getters, since a field not yet read counts as unknown. It looks at this
// table alone; tables below it need their own call.
void DataTable::rejectUnread() const {
  for (const auto& [key, value] : *node_->table) {
    (void)value;
    // Has to build the record exactly as field() does.
    if (!node_->read->count(node_->where + "\x1f" + std::string(key.str()))) fail(key.str(), "unknown field");
  }
}

DataTable parseData(std::string_view text, std::string name) {
  auto node = std::make_shared<DataTable::Node>();
  try {
    node->document = std::make_shared<const toml::table>(toml::parse(text, name));
  } catch (const toml::parse_error& e) {
    const auto& where = e.source().begin;
    throw DataError(fmt::format("{}: line {}, column {}: {}", name, where.line, where.column, e.description()));
  }
  // Taken only after the table has moved into its shared owner, so the address stays good.
  node->table = node->document.get();
  // Moved last, because the parse and its error message above still need the name.
  node->file = std::move(name);
  return DataTable(std::move(node));
}

DataTable loadDataFile(const std::string& path) {
  // Binary mode hands the bytes to the parser unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError(path + ": cannot open: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw DataError(path + ": cannot read: " + std::strerror(errno));
  // An empty file is no error here: it parses to a root table without fields, and required fields
  // then report themselves as missing.
  return parseData(text.str(), path);
}

}  // namespace ql
