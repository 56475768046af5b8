// The attribute table of the configuration documents, the walker that applies it to one "IDs"
// element, and the problems it can find.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/xml.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"

namespace quillon {

enum class ConfigProblemKind {
  MalformedDocument,  // not XML, or not one root element
  MissingRequired,    // a required attribute is absent
  NotAnInteger,       // an integer attribute does not parse
  NegativeCount,      // a pop-up count below 0
  CountTooLarge,      // a pop-up count above kMaxPopupCount
  NoProductName,      // an address whose product name cannot be found (the address is skipped)
  UnsafeProductName,  // a product name that must not name a cache file
  UnknownAttribute,   // an attribute the table does not know
  NotReadInStage,     // known, but not read in this stage (or with backfill off)
};

struct ConfigProblem {
  int row = 0;  // row of the attribute table; 0 for the document as a whole
  std::string attribute;
  ConfigProblemKind kind = ConfigProblemKind::MissingRequired;
  std::string message;
  int element = 0;         // which "IDs" element (1 first; 0 for the document as a whole)
  XML stage = XML::Local;  // the stage it was read in
  // The game's parse ends at this problem (the others are advice).
  bool stopsParse() const {
    return kind == ConfigProblemKind::MalformedDocument || kind == ConfigProblemKind::MissingRequired ||
           kind == ConfigProblemKind::NotAnInteger || kind == ConfigProblemKind::NegativeCount ||
           kind == ConfigProblemKind::CountTooLarge;
  }
};

// Raised by the parser where a document cannot be used; what was stored before it stays.
class ConfigParseError : public std::runtime_error {
 public:
  explicit ConfigParseError(ConfigProblem problem);
  const ConfigProblem& problem() const { return problem_; }

 private:
  ConfigProblem problem_;
};

// Collects problems instead of stopping at the first (the maker's check).
class ConfigDiagnostics {
 public:
  // Problems reported from now on belong to this element, read in this stage.
  void beginElement(int element, XML stage) {
    element_ = element;
    stage_ = stage;
  }
  void report(ConfigProblem problem) {
    problem.element = element_;
    problem.stage = stage_;
    problems_.push_back(std::move(problem));
  }
  const std::vector<ConfigProblem>& problems() const { return problems_; }
  // The first problem that would end the game's parse, or nullptr.
  const ConfigProblem* firstStop() const;
  std::size_t stopCount() const;

 private:
  std::vector<ConfigProblem> problems_;
  int element_ = 0;
  XML stage_ = XML::Local;
};

namespace config {

// The largest pop-up count a document may give. Each entry is two attributes of one element, so
// real lists are a handful long; a larger count (a typo, a hostile answer) would only reserve
// memory, up to billions of entries, and is refused like a negative one.
inline constexpr int kMaxPopupCount = 10000;

// Document stages as a set, so a row can say where it is read.
enum StageMask : unsigned { kLocal = 1, kAccount = 2, kGlobal = 4 };
unsigned stageBit(XML stage);

// Value kinds of the table.
enum class Kind {
  Text,       // the value itself
  Scrambled,  // the value through QuillonAds::decryptID
  Flag,       // true when it holds 't' or 'T'
  Order,      // a placement's network order
  Special,    // a row with its own rule (a named function)
};

// What a row does when its attribute is absent.
enum class Absent {
  Required,   // the parse stops
  Unchanged,  // the target keeps its value
  Default,    // the row's fallback is stored
  CopyOf,     // the value of the attribute named by fallback, which is then required
  Special,    // the row's function decides
};

class ElementView;
struct AttributeRow;
using SpecialRule = void (*)(const AttributeRow& row, const ElementView& element, XML stage,
                             ConfigDiagnostics* diagnostics);

using Target = std::variant<std::monostate, std::string*, NullableString*, bool*, int /*placement*/>;

struct AttributeRow {
  int row = 0;
  std::string_view attribute;  // empty for special rows that read a family of attributes
  Kind kind = Kind::Text;
  Target target;
  Absent absent = Absent::Required;
  std::string_view fallback;  // default text or order, or the attribute copied
  bool flagFallback = false;
  unsigned stages = kLocal | kGlobal;
  bool backfillOnly = false;  // read only when this element's "BackFillEnabled" holds t or T
  SpecialRule special = nullptr;
  std::vector<std::string> reads;  // attributes a special row reads (names ending in '#' take a number)
  std::string_view absentLog;      // info line written when the attribute is absent
  // Filled when the table is built: where ElementView keeps attribute, fallback and each of
  // reads (for a name ending in '#', the number of its numbered family).
  int slot = -1;
  int fallbackSlot = -1;
  std::vector<int> readSlots;
};

// The table, in the order the game reads it.
const std::vector<AttributeRow>& attributeTable();

// The attributes of one element. Every name the table mentions has a slot, fixed when the
// table is built, so one pass over the element files each attribute under its slot and the
// rows then read theirs by index; "NativeGameName<i>" and "NativeURL<i>" are kept by number.
// Everything lives in the view itself (no allocation) except entries numbered
// kDirectIndexes and above, which only a very long pop-up list has.
class ElementView {
 public:
  static constexpr std::size_t kSlotCapacity = 256;  // names the table may mention
  static constexpr std::size_t kFamilyCapacity = 4;  // numbered families the table may read
  static constexpr int kDirectIndexes = 64;          // entries kept by their number

  explicit ElementView(const ql::XmlElement& element);
  ElementView(const ElementView&) = delete;
  ElementView& operator=(const ElementView&) = delete;
  // Any attribute by name.
  std::optional<std::string_view> get(std::string_view name) const;
  // An attribute the table names, by its slot (AttributeRow::slot, fallbackSlot, readSlots).
  std::optional<std::string_view> at(int slot) const {
    const std::uint32_t i = byslot_[static_cast<std::size_t>(slot)];
    if (i == 0) return std::nullopt;
    return ordered_[i - 1].value;
  }
  // Attribute family + index (index in decimal digits, without leading zeros), by family number.
  // Inline, so that the optional stays in registers.
  std::optional<std::string_view> numbered(int family, int index) const {
    if (index < 0) return std::nullopt;
    const std::uint32_t position =
        index < kDirectIndexes ? direct_[static_cast<std::size_t>(family)][index] : farPosition(family, index);
    if (position == 0) return std::nullopt;
    return ordered_[position - 1].value;
  }
  std::span<const ql::XmlAttribute> inOrder() const { return ordered_; }

 private:
  struct Far {
    int family;
    int index;
    std::uint32_t position;  // 1 + the attribute's place in ordered_
    bool operator<(const Far& o) const { return family != o.family ? family < o.family : index < o.index; }
  };
  std::uint32_t farPosition(int family, int index) const;  // an entry numbered kDirectIndexes or more

  std::span<const ql::XmlAttribute> ordered_;  // the document's own list, read in place
  // By slot: 1 + the attribute's place in ordered_, 0 when absent (only the table's slots are
  // cleared, the rest is never read).
  std::uint32_t byslot_[kSlotCapacity];
  std::uint32_t direct_[kFamilyCapacity][kDirectIndexes];  // the same, by family and number
  std::vector<Far> far_;                                   // numbers from kDirectIndexes on, sorted
};

// Reads one "IDs" element in the given stage: blocks 1 to 4 in table order. Without
// diagnostics the first stopping problem throws ConfigParseError; with them every problem is
// reported and the walk goes on.
void applyElement(const ql::XmlElement& element, XML stage, ConfigDiagnostics* diagnostics);

// Reports attributes of the element that the table does not know, or does not read in this
// stage (advice for the maker; the game ignores them).
void checkAttributeNames(const ql::XmlElement& element, XML stage, ConfigDiagnostics& diagnostics);

// Whether a flag value counts as true.
bool flagValue(std::string_view value);
// The platform's integer reading: optional white space, sign, decimal digits, within int.
bool parseInteger(std::string_view text, int& out);

}  // namespace config

}  // namespace quillon
