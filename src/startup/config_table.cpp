// The attribute table of the configuration documents and its walker; the rows with rules of
// their own are the small named functions above the table.
#include "startup/config_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>

#include "platform/android.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "startup/agame_utils.h"
#include "startup/quillon_ads.h"

namespace quillon {

ConfigParseError::ConfigParseError(ConfigProblem problem)
    : std::runtime_error("row " + std::to_string(problem.row) + " (" + problem.attribute + "): " + problem.message),
      problem_(std::move(problem)) {}

const ConfigProblem* ConfigDiagnostics::firstStop() const {
  for (const ConfigProblem& p : problems_)
    if (p.stopsParse()) return &p;
  return nullptr;
}

std::size_t ConfigDiagnostics::stopCount() const {
  return static_cast<std::size_t>(
      std::count_if(problems_.begin(), problems_.end(), [](const ConfigProblem& p) { return p.stopsParse(); }));
}

namespace config {

unsigned stageBit(XML stage) {
  switch (stage) {
    case XML::Local: return kLocal;
    case XML::AGlobal: return kAccount;
    case XML::Global: return kGlobal;
  }
  return 0;
}

namespace {
// Whether value holds the letter in either case (letter given in lower case). One pass with a
// plain comparison: find_first_of searches its set once per byte of the value.
bool holdsLetter(std::string_view value, char letter) {
  for (const char c : value)
    if ((c | 0x20) == letter) return true;  // only the two cases of a letter map onto it
  return false;
}
}  // namespace

bool flagValue(std::string_view value) { return holdsLetter(value, 't'); }

bool parseInteger(std::string_view text, int& out) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::size_t b = 0, e = text.size();
  while (b < e && space(text[b])) ++b;
  while (e > b && space(text[e - 1])) --e;
  if (b == e) return false;
  bool negative = false;
  if (text[b] == '+' || text[b] == '-') {
    negative = text[b] == '-';
    ++b;
  }
  if (b == e) return false;
  long long v = 0;
  for (std::size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

namespace {

// The names the table mentions, each with its slot, and the numbered families ("NativeURL#").
// Lookups hash the name into an open-addressed table whose entries carry the hash, the name and
// the slot, so a lookup reads one entry and compares the name inline.
class NameIndex {
  static std::uint64_t word8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static std::uint32_t word4(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
  // Equal names of the same length n: eight bytes a step (the last step overlapping the one
  // before), four for names of 4 to 7 bytes, bytes below that; never past either name.
  static bool sameBytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
      std::uint64_t diff = word8(a + n - 8) ^ word8(b + n - 8);
      for (std::size_t i = 0; i + 8 < n; i += 8) diff |= word8(a + i) ^ word8(b + i);
      return diff == 0;
    }
    if (n >= 4) return ((word4(a) ^ word4(b)) | (word4(a + n - 4) ^ word4(b + n - 4))) == 0;
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

 public:
  int add(std::string_view name) {
    if (const int s = find(name); s >= 0) return s;
    names_.emplace_back(name);
    rehash();
    return static_cast<int>(names_.size()) - 1;
  }
  int addFamily(std::string_view prefix) {
    for (std::size_t f = 0; f < families_.size(); ++f)
      if (families_[f] == prefix) return static_cast<int>(f);
    families_.emplace_back(prefix);
    return static_cast<int>(families_.size()) - 1;
  }
  // The slot of a name, or -1 (hash: ql::xmlNameHash(name), which the reader keeps for every
  // attribute of a document).
  int find(std::string_view name) const { return find(name, ql::xmlNameHash(name)); }
  int find(std::string_view name, std::size_t hash) const {
    if (entries_.empty()) return -1;
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Entry& e = entries_[i];
      if (e.slot < 0) return -1;
      if (e.hash == hash && e.size == name.size() && matches(e, name)) return e.slot;
    }
  }
  // The family of a name that is a family's prefix followed by a number below kMaxPopupCount
  // (the largest index a list can read), or -1.
  int family(std::string_view name, int& index) const {
    for (std::size_t f = 0; f < families_.size(); ++f) {
      const std::string& prefix = families_[f];
      if (name.size() <= prefix.size() || name.size() > prefix.size() + 5 ||
          !sameBytes(name.data(), prefix.data(), prefix.size()))
        continue;
      const std::string_view digits = name.substr(prefix.size());
      if (digits.size() > 1 && digits[0] == '0') return -1;  // "NativeURL01" is not entry 1
      int n = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
      }
      if (n >= kMaxPopupCount) return -1;
      index = n;
      return static_cast<int>(f);
    }
    return -1;
  }
  std::size_t size() const { return names_.size(); }
  std::size_t familyCount() const { return families_.size(); }

 private:
  struct Entry {
    std::size_t hash = 0;
    std::uint64_t head = 0, tail = 0;  // a name of 8 bytes or more: its first and last 8 bytes
    const char* data = nullptr;        // the name, in names_
    std::size_t size = 0;
    int slot = -1;  // -1: empty
  };
  // Whether name (of the entry's size) is the entry's name. Names of 8 to 16 bytes compare with
  // the words kept in the entry, so the lookup does not wait for a load from the name's string.
  static bool matches(const Entry& e, std::string_view name) {
    const std::size_t n = name.size();
    if (n < 8) return sameBytes(e.data, name.data(), n);
    if (word8(name.data()) != e.head || word8(name.data() + n - 8) != e.tail) return false;
    return n <= 16 || sameBytes(e.data + 8, name.data() + 8, n - 16);
  }
  // Rebuilt whole after every name added (the table is built once), which also renews the
  // entries' pointers into names_.
  void rehash() {
    std::size_t capacity = 16;
    while (capacity < names_.size() * 4) capacity *= 2;
    entries_.assign(capacity, Entry{});
    for (std::size_t s = 0; s < names_.size(); ++s) {
      const std::size_t hash = ql::xmlNameHash(names_[s]);
      std::size_t i = hash & (capacity - 1);
      while (entries_[i].slot >= 0) i = (i + 1) & (capacity - 1);
      const std::string& name = names_[s];
      Entry& e = entries_[i];
      e = {hash, 0, 0, name.data(), name.size(), static_cast<int>(s)};
      if (name.size() >= 8) {
        e.head = word8(name.data());
        e.tail = word8(name.data() + name.size() - 8);
      }
    }
  }
  std::vector<std::string> names_;
  std::vector<std::string> families_;
  std::vector<Entry> entries_;
};

const NameIndex& nameIndex();

}  // namespace

ElementView::ElementView(const ql::XmlElement& element) : ordered_(element.attributes()) {
  const NameIndex& index = nameIndex();
  std::fill_n(byslot_, index.size(), 0u);
  for (std::size_t f = 0; f < index.familyCount(); ++f) std::fill_n(direct_[f], kDirectIndexes, 0u);
  for (std::size_t k = 0; k < ordered_.size(); ++k) {
    const ql::XmlAttribute& a = ordered_[k];
    const auto position = static_cast<std::uint32_t>(k + 1);
    if (const int s = index.find(a.name, a.nameHash); s >= 0) {
      byslot_[static_cast<std::size_t>(s)] = position;
      continue;
    }
    int number = 0;
    if (const int f = index.family(a.name, number); f >= 0) {
      if (number < kDirectIndexes) direct_[f][number] = position;
      else far_.push_back({f, number, position});
    }
  }
  // The XML reader has refused repeated names, so each number stands once in its family.
  if (!std::is_sorted(far_.begin(), far_.end())) std::sort(far_.begin(), far_.end());
}

std::optional<std::string_view> ElementView::get(std::string_view name) const {
  if (const int s = nameIndex().find(name); s >= 0) return at(s);
  // A name the table never mentions: only the maker's check asks for one.
  for (const ql::XmlAttribute& a : ordered_)
    if (a.name == name) return a.value;
  return std::nullopt;
}

std::uint32_t ElementView::farPosition(int family, int index) const {
  const auto it = std::lower_bound(far_.begin(), far_.end(), Far{family, index, 0});
  return it != far_.end() && it->family == family && it->index == index ? it->position : 0;
}

namespace {

// Reports a problem: without diagnostics a stopping problem ends the parse here.
void report(ConfigDiagnostics* diagnostics, int row, std::string_view attribute, ConfigProblemKind kind,
            std::string message) {
  ConfigProblem p{row, std::string(attribute), kind, std::move(message)};
  if (diagnostics) {
    diagnostics->report(std::move(p));
    return;
  }
  if (p.stopsParse()) throw ConfigParseError(std::move(p));
}

void missing(ConfigDiagnostics* d, int row, std::string_view attribute) {
  report(d, row, attribute, ConfigProblemKind::MissingRequired, "required attribute is missing");
}

// Assigning into the string already there keeps its buffer: a document that arrives again
// mostly allocates nothing.
void assignText(std::string& s, std::string_view value) {
  // A value never points into its target, so a plain copy does (no aliasing path needed).
  s.resize(value.size());
  if (!value.empty()) std::memcpy(s.data(), value.data(), value.size());
}

void store(const Target& target, std::string_view value) {
  if (auto* s = std::get_if<std::string*>(&target)) {
    assignText(**s, value);
  } else if (auto* n = std::get_if<NullableString*>(&target)) {
    if (**n) assignText(***n, value);
    else (*n)->emplace(value);
  }
}

const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};

// ---- special rows ---------------------------------------------------------------------------

// OverrideFlag (row 99): t wins, then f; any other present value keeps the previous one.
void overrideFlag(const AttributeRow& row, const ElementView& el, XML, ConfigDiagnostics*) {
  auto v = el.at(row.slot);
  if (!v) {
    ql::log::warning("OverrideFlag attribute not found");
    QuillonAds::OverrideFlag = false;
  } else if (v->empty()) {
    ql::log::warning("OverrideFlag attribute have no value");
    QuillonAds::OverrideFlag = false;
  } else if (flagValue(*v)) {
    QuillonAds::OverrideFlag = true;
  } else if (holdsLetter(*v, 'f')) {
    QuillonAds::OverrideFlag = false;
  }
}

// BackFillEnabled (row 101): t wins, then n; anything else keeps the value in the global stage
// and clears it in the others.
void backFillEnabled(const AttributeRow& row, const ElementView& el, XML stage, ConfigDiagnostics* d) {
  auto v = el.at(row.slot);
  if (!v) return missing(d, row.row, row.attribute);
  if (flagValue(*v)) QuillonAds::isBackFilledEnabled = true;
  else if (holdsLetter(*v, 'n')) QuillonAds::isBackFilledEnabled = false;
  else if (stage != XML::Global) QuillonAds::isBackFilledEnabled = false;
}

// CrossPromoPackages (row 102): PackageA to PackageE joined with '*', all five required.
void crossPromoPackages(const AttributeRow& row, const ElementView& el, XML, ConfigDiagnostics* d) {
  bool complete = true;
  for (std::size_t i = 0; i < row.reads.size(); ++i)
    if (!el.at(row.readSlots[i])) {
      missing(d, row.row, row.reads[i]);
      complete = false;
    }
  if (!complete) return;
  // Joined into the string already there, which keeps its buffer.
  std::string& joined =
      QuillonAds::CrossPromoPackages ? *QuillonAds::CrossPromoPackages : QuillonAds::CrossPromoPackages.emplace();
  joined.clear();
  for (std::size_t i = 0; i < row.reads.size(); ++i) {
    if (i) joined += '*';
    joined += *el.at(row.readSlots[i]);
  }
}

// Where a pop-up list goes and what its log lines say.
struct PopupTargets {
  int* count;
  QuillonAds::PopupList* names;
  QuillonAds::PopupList* links;
  NullableString* pickedName;
  NullableString* pickedLink;
  const char* countLog;
};

// Sets entry to value, keeping the buffer of a string already there.
void assignEntry(NullableString& entry, std::string_view value) {
  if (entry) assignText(*entry, value);
  else entry.emplace(value);
}

// Writes "list[index] = value" through line, a buffer the caller keeps for all its entries.
void logEntry(std::string& line, std::string_view list, std::string_view index, std::string_view value) {
  line.assign(list).append("[").append(index).append("] = ").append(value);
  ql::log::info(line);
}

// A pop-up list (reads: "NativePopupCount", "NativeGameName#", "NativeURL#"): the count, then
// the name and address of each entry, then one entry picked at random. The lists are replaced
// as a whole; their strings are reused where the old lists had them.
void popupList(const AttributeRow& row, const ElementView& el, ConfigDiagnostics* d, const PopupTargets& t) {
  int count = 0;
  if (auto v = el.at(row.readSlots[0])) {
    if (!parseInteger(*v, count)) {
      return report(d, row.row, "NativePopupCount", ConfigProblemKind::NotAnInteger,
                    "\"" + std::string(*v) + "\" is not an integer");
    }
  }
  *t.count = count;
  // The lines are built only when a sink listens: a parse without a log makes none of them.
  const bool logging = ql::log::listening();
  std::string line;  // every line of the list is made in this one buffer
  char number[16];
  const auto decimal = [&number](int value) {
    const auto end = std::to_chars(number, number + sizeof number, value).ptr;
    return std::string_view(number, static_cast<std::size_t>(end - number));
  };
  if (logging) {
    line.reserve(96);
    line.assign(t.countLog).append(decimal(count));
    ql::log::info(line);
  }
  if (count < 0)
    return report(d, row.row, "NativePopupCount", ConfigProblemKind::NegativeCount,
                  "count " + std::to_string(count) + " is negative");
  if (count > kMaxPopupCount)
    return report(d, row.row, "NativePopupCount", ConfigProblemKind::CountTooLarge,
                  "count " + std::to_string(count) + " is larger than " + std::to_string(kMaxPopupCount));
  if (!*t.names) t.names->emplace();
  if (!*t.links) t.links->emplace();
  std::vector<NullableString>& names = **t.names;
  std::vector<NullableString>& links = **t.links;
  names.resize(static_cast<std::size_t>(count));
  links.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    NullableString& name = names[static_cast<std::size_t>(i)];
    NullableString& link = links[static_cast<std::size_t>(i)];
    const auto nameValue = el.numbered(row.readSlots[1], i);
    const auto linkValue = el.numbered(row.readSlots[2], i);
    if (!nameValue) name.reset();
    if (!linkValue) link.reset();
    if (!nameValue && !linkValue) continue;
    if (nameValue) assignEntry(name, *nameValue);
    if (linkValue) assignEntry(link, *linkValue);
    if (!logging) continue;
    const std::string_view index = decimal(i);
    if (nameValue) logEntry(line, "NativeGameNamePopupList", index, *nameValue);
    if (linkValue) logEntry(line, "NativeGameLinkPopupList", index, *linkValue);
  }
  if (count > 0) {
    const auto k = static_cast<std::size_t>(ql::random().range(0, count));
    *t.pickedLink = (**t.links)[k];
    *t.pickedName = (**t.names)[k];
    if (logging) {
      line.assign("TTTTTTTTTTTTTTTTTTTT   ");
      if (*t.pickedName) line.append(**t.pickedName);
      ql::log::info(line);
    }
  }
}

// The local pop-up list (row 68), only while NativeLocalFlag is set.
void localPopupList(const AttributeRow& row, const ElementView& el, XML, ConfigDiagnostics* d) {
  if (!QuillonAds::NativeLocalFlag) return;
  popupList(row, el, d,
            {&AdIDs::LocalNativePopupCount, &QuillonAds::LocalNativeGameNamePopupList,
             &QuillonAds::LocalNativeGameLinkPopupList, &AdIDs::LocalNativeGameName, &AdIDs::LocalNativeURL,
             "AdIDs.LocalNativePopupCount = "});
}

// The backfill pop-up list (rows 103 to 105).
void backfillPopupList(const AttributeRow& row, const ElementView& el, XML, ConfigDiagnostics* d) {
  ql::log::info("NativeGameLinkPopupList    - - - - -XML AGlobal - - - - - - ");
  popupList(row, el, d,
            {&AdIDs::NativePopupCount, &QuillonAds::NativeGameNamePopupList, &QuillonAds::NativeGameLinkPopupList,
             &AdIDs::NativeGameName, &AdIDs::NativeURL, "AdIDs.NativePopupCount = "});
}

// QuillonAds::isapppresent for all the addresses of one element: the platform profile and the
// installed packages are read once instead of once per address.
class InstalledApps {
 public:
  InstalledApps() : android_(ql::android::isAndroid()) {
    if (android_) packages_ = ql::android::installedPackages();
  }
  bool android() const { return android_; }
  bool present(std::string_view product) const {
    return android_ && !product.empty() && std::find(packages_.begin(), packages_.end(), product) != packages_.end();
  }

 private:
  bool android_;
  std::vector<std::string> packages_;
};

// The installed apps as the element being applied reads them: made at the first address list
// and kept until applyElement returns, so three lists read the platform once.
std::optional<InstalledApps>* gInstalled = nullptr;

const InstalledApps& installedApps() {
  static std::optional<InstalledApps> outside;  // a row applied on its own (not through applyElement)
  std::optional<InstalledApps>& apps = gInstalled ? *gInstalled : outside;
  if (!gInstalled || !apps) apps.emplace();
  return *apps;
}

// Lists the addresses among the row's reads whose promoted app is not installed, in attribute
// order (the list is replaced; its strings are reused).
void filteredAddresses(const AttributeRow& row, const ElementView& el, ConfigDiagnostics* d,
                       std::vector<std::string>& list) {
  const InstalledApps& installed = installedApps();
  std::size_t kept = 0;
  // GUR, the filter's scratch value, ends up holding the last address read; it is written
  // once, after the walk (no problem reported inside it stops the parse).
  // (A plain view, not an optional: copying an optional's flag byte and reading it back whole
  // stalls the load.)
  std::string_view last;
  bool anyRead = false;
  for (std::size_t i = 0; i < row.reads.size(); ++i) {
    auto v = el.at(row.readSlots[i]);
    if (!v) continue;
    last = *v;
    anyRead = true;
    const std::string_view product = QuillonAds::productNameIn(*v);
    if (!product.data()) {
      report(d, row.row, row.reads[i], ConfigProblemKind::NoProductName,
             "no product name in \"" + std::string(*v) + "\" (the address is skipped)");
      continue;
    }
    if (d && !QuillonAds::isSafeProductName(std::string(product)))
      report(d, row.row, row.reads[i], ConfigProblemKind::UnsafeProductName,
             "product name \"" + std::string(product) + "\" cannot name a cache file (the game will not cache it)");
    if (installed.present(product)) continue;
    if (kept < list.size()) assignText(list[kept], *v);
    else list.emplace_back(*v);
    ++kept;
  }
  list.resize(kept);
  if (anyRead) assignText(QuillonAds::GUR, last);
}

std::vector<std::string> lettered(const char* prefix, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(prefix + std::string(kLetters[i]));
  return out;
}

// GIF icon addresses (row 107): "GICONUR", then "GICONUR_A" to "GICONUR_I".
void gifIconList(const AttributeRow& row, const ElementView& el, XML, ConfigDiagnostics* d) {
  filteredAddresses(row, el, d, QuillonAds::arlistgif);
}

// Full-screen image addresses (row 108): "FullInsterUR_A" to "FullInsterUR_J".
void fullScreenImageList(const AttributeRow& row, const ElementView& el, XML, ConfigDiagnostics* d) {
  filteredAddresses(row, el, d, QuillonAds::arlistfullinster);
}

const char* const kPackageNames[10] = {"PackageA", "PackageB", "PackageC", "PackageD", "PackageE",
                                       "PackageF", "PackageG", "PackageH", "PackageI", "PackageJ"};
// The ten package fields (looked up at first use: they are references into the shared state).
std::string* packageField(std::size_t i) {
  static std::string* const fields[10] = {&QuillonAds::PackageA, &QuillonAds::PackageB, &QuillonAds::PackageC,
                                          &QuillonAds::PackageD, &QuillonAds::PackageE, &QuillonAds::PackageF,
                                          &QuillonAds::PackageG, &QuillonAds::PackageH, &QuillonAds::PackageI,
                                          &QuillonAds::PackageJ};
  return fields[i];
}

// Cross-promotion icons (rows 109, 110): filtered addresses on Android, the ten packages as they
// stand elsewhere.
void iconList(const AttributeRow& row, const ElementView& el, XML, ConfigDiagnostics* d) {
  if (installedApps().android()) {
    filteredAddresses(row, el, d, QuillonAds::arlist);
    return;
  }
  for (std::size_t i = 0; i < 10; ++i) QuillonAds::arrpackages[i] = *packageField(i);
  if (d) {
    // The game does not filter here, but these addresses name cache files all the same.
    for (std::size_t i = 0; i < row.reads.size(); ++i) {
      const std::string& name = row.reads[i];
      auto v = el.at(row.readSlots[i]);
      if (!v) continue;
      NullableString product = QuillonAds::GetProductName(std::string(*v));
      if (!product)
        report(d, row.row, name, ConfigProblemKind::NoProductName, "no product name in \"" + std::string(*v) + "\"");
      else if (!QuillonAds::isSafeProductName(*product))
        report(d, row.row, name, ConfigProblemKind::UnsafeProductName,
               "product name \"" + *product + "\" cannot name a cache file (the game will not cache it)");
    }
  }
}

// ---- the table ------------------------------------------------------------------------------

constexpr unsigned kLG = kLocal | kGlobal;
constexpr unsigned kAll = kLocal | kAccount | kGlobal;
constexpr unsigned kAG = kAccount | kGlobal;

AttributeRow text(int row, std::string_view attr, Target target, Absent absent, std::string_view fallback = {},
                  unsigned stages = kLG) {
  AttributeRow r;
  r.row = row;
  r.attribute = attr;
  r.kind = Kind::Text;
  r.target = target;
  r.absent = absent;
  r.fallback = fallback;
  r.stages = stages;
  return r;
}

AttributeRow flag(int row, std::string_view attr, bool* target, bool fallback, unsigned stages = kLG) {
  AttributeRow r = text(row, attr, target, Absent::Default, {}, stages);
  r.kind = Kind::Flag;
  r.flagFallback = fallback;
  return r;
}

AttributeRow requiredFlag(int row, std::string_view attr, bool* target) {
  AttributeRow r = text(row, attr, target, Absent::Required);
  r.kind = Kind::Flag;
  return r;
}

AttributeRow order(int row, std::string_view attr, int placement, std::string_view fallback) {
  AttributeRow r = text(row, attr, placement, Absent::Default, fallback);
  r.kind = Kind::Order;
  return r;
}

AttributeRow special(int row, std::string_view attr, SpecialRule rule, unsigned stages,
                     std::vector<std::string> reads = {}) {
  AttributeRow r = text(row, attr, std::monostate{}, Absent::Special, {}, stages);
  r.kind = Kind::Special;
  r.special = rule;
  r.reads = std::move(reads);
  if (!attr.empty() && r.reads.empty()) r.reads.emplace_back(attr);
  return r;
}

AttributeRow backfill(AttributeRow r) {
  r.backfillOnly = true;
  return r;
}

std::vector<AttributeRow> buildTable() {
  using A = AdIDs;
  using Q = QuillonAds;
  const auto R = Absent::Required;
  const auto U = Absent::Unchanged;
  const auto D = Absent::Default;
  const auto C = Absent::CopyOf;
  const char* const kInterOrder = "fb,admob,unityad,chartboost,ironsource,applovin";
  std::vector<AttributeRow> t;

  // Block 1: identifiers and switches (local and global).
  AttributeRow ironSource = text(1, "IronSource", &A::IronSourceId, D, "");
  ironSource.absentLog = "!!!!!!!!  Here We Go !!!!!!!";
  t.push_back(ironSource);
  t.push_back(text(2, "AppLovin", &A::AppLovinId, D, ""));
  t.push_back(text(3, "AdmobBanner", &A::AdmobBannerID, R));
  t.push_back(text(4, "AdmobBigBanner", &A::AdmobBigBannerID, D, ""));
  t.push_back(text(5, "AdmobPanalBigBanner", &A::AdmobPanalBigBannerID, D, ""));
  t.push_back(text(6, "AdmobLoadingBigBanner", &A::AdmobLoadingBigBannerID, D, ""));
  t.push_back(text(7, "AdmobNormalBanner", &A::AdmobNormalBannerID, D, ""));
  t.push_back(text(8, "AdmobInter", &A::AdmobInterID, R));
  AttributeRow leadbolt = text(9, "LeadboltAppTrackerID", &A::LeadboltAppTrackerID, R);
  leadbolt.kind = Kind::Scrambled;
  t.push_back(leadbolt);
  t.push_back(text(10, "HeyZapPublisherKey", &A::HeyZapPublisherKey, R));
  t.push_back(text(11, "FlurryID", &A::FlurryID, R));
  t.push_back(text(12, "GoogleAnalyticsID", &A::GoogleAnalyticsID, R));
  t.push_back(text(13, "UnityAdID", &A::UnityAdID, R));
  t.push_back(text(14, "StartApp", &A::StartAppID, R));
  t.push_back(text(15, "FBAnalyticID", &A::FBAnalyticID, R));
  t.push_back(text(16, "FBNativeID", &A::FBNativeID, R));
  t.push_back(text(17, "FBInterestialID", &A::FBInterID, R));
  t.push_back(text(18, "FBBannerID", &A::FBBannerID, R));
  t.push_back(text(19, "ADmobnative", &A::AdmobNative, R));
  t.push_back(text(20, "AdmobVideo", &A::AdmobVideoID, U));
  t.push_back(text(21, "CBAppID", &A::ChartAppID, D, ""));
  t.push_back(text(22, "CBSignatureID", &A::ChartSignID, D, ""));
  t.push_back(text(23, "FBVideoID", &A::FBVideoID, U));
  t.push_back(text(24, "FBVideoID_AllID", &A::FBVideoID_All, U));
  t.push_back(text(25, "FBVideoID_CustomID", &A::FBVideoID_Custom, U));
  t.push_back(text(26, "FBNativeLoadingID", &A::FBNativeLoadingID, U));
  t.push_back(text(27, "FBNativeExitID", &A::FBNativeExitID, U));
  t.push_back(text(28, "FBNativeFailID", &A::FBNativeFailID, U));
  t.push_back(text(29, "FBNativePauseID", &A::FBNativePauseID, U));
  t.push_back(text(30, "FBNativeSuccessID", &A::FBNativeSucessID, U));
  t.push_back(text(31, "FBNativeFullScreenID", &A::FBNativeFullScreenID, U));
  t.push_back(text(32, "FBNative_AllID", &A::FBNativeID_All, C, "FBNativeID"));
  t.push_back(text(33, "FBNative_Loading_AllID", &A::FBNativeLoadingID_All, C, "FBNativeLoadingID"));
  t.push_back(text(34, "FBNative_Exit_AllID", &A::FBNativeExitID_All, C, "FBNativeExitID"));
  t.push_back(text(35, "FBNative_Fail_AllID", &A::FBNativeFailID_All, C, "FBNativeFailID"));
  t.push_back(text(36, "FBNative_Pause_AllID", &A::FBNativePauseID_All, C, "FBNativePauseID"));
  t.push_back(text(37, "FBNative_Success_AllID", &A::FBNativeSucessID_All, C, "FBNativeSuccessID"));
  t.push_back(text(38, "FBNative_CustomID", &A::FBNativeID_Custom, C, "FBNativeID"));
  t.push_back(text(39, "FBNative_Loading_CustomID", &A::FBNativeLoadingID_Custom, C, "FBNativeLoadingID"));
  t.push_back(text(40, "FBNative_Exit_CustomID", &A::FBNativeExitID_Custom, C, "FBNativeExitID"));
  t.push_back(text(41, "FBNative_Fail_CustomID", &A::FBNativeFailID_Custom, C, "FBNativeFailID"));
  t.push_back(text(42, "FBNative_Pause_CustomID", &A::FBNativePauseID_Custom, C, "FBNativePauseID"));
  t.push_back(text(43, "FBNative_Success_CustomID", &A::FBNativeSucessID_Custom, C, "FBNativeSuccessID"));
  t.push_back(text(44, "FBInterestial_CustomID", &A::FBInter_CustomID, C, "FBInterestialID"));
  t.push_back(text(45, "FBInterestial_AllID", &A::FBInter_AllID, C, "FBInterestialID"));
  t.push_back(text(46, "FBInterestial_ExitID", &A::FBInterExitID, C, "FBInterestialID"));
  t.push_back(text(47, "FBInterestial_Exit_AllID", &A::FBInterExit_AllID, C, "FBInterestialID"));
  t.push_back(text(48, "FBInterestial_Exit_CustomID", &A::FBInterExit_CustomID, C, "FBInterestialID"));
  t.push_back(text(49, "FBInterestial_PanelID", &A::FBInterPanelID, C, "FBInterestialID"));
  t.push_back(text(50, "FBInterestial_Panel_AllID", &A::FBInterPanel_AllID, C, "FBInterestialID"));
  t.push_back(text(51, "FBInterestial_Panel_CustomID", &A::FBInterPanel_CustomID, C, "FBInterestialID"));
  t.push_back(text(52, "AdmobInter_Custom", &A::AdmobInter_CustomID, C, "AdmobInter"));
  t.push_back(text(53, "AdmobInter_High", &A::AdmobInter_HighID, C, "AdmobInter"));
  t.push_back(flag(54, "FBLoadingFill", &Q::FBloadingFill, false));
  t.push_back(flag(55, "FBPanelFill", &Q::FBpanelFill, false));
  t.push_back(flag(56, "FBSplashFill", &Q::FBSplashFill, false));
  t.push_back(flag(57, "AD_RoundRobin", &Q::Ad_RoundRobin, false));
  t.push_back(flag(58, "AD_BigBanner", &Q::AdmobBigBanner, false));
  t.push_back(flag(59, "AD_BigBannerSplash", &Q::AdmobBigBannerSplash, true));
  t.push_back(flag(60, "AD_BigBannerLoading", &Q::AdmobBigBannerLoading, true));
  t.push_back(flag(61, "AD_BigBannerPanel", &Q::AdmobBigBannerPanel, true));
  t.push_back(flag(62, "AD_BannerRoundRobin", &Q::BannerAd_RoundRobin, false));
  t.push_back(flag(63, "AD_DailyReward", &Q::AD_DailyRewardFlag, false));
  t.push_back(flag(64, "AD_FullScreenHome", &Q::AD_FullScreenHomeFlag, false));
  t.push_back(flag(65, "AD_WelComeReward", &Q::AD_WellcomeRewardFlag, false));
  t.push_back(flag(66, "DisableStartApp", &Q::AD_DisableStartApp, false));
  t.push_back(flag(67, "LocalNativePopup", &Q::NativeLocalFlag, true, kGlobal));
  t.push_back(special(68, "", localPopupList, kLG, {"NativePopupCount", "NativeGameName#", "NativeURL#"}));
  t.push_back(text(69, "NativeTitle", &A::NativeTitle, D, "New Game Available"));
  t.push_back(text(70, "NativeBodyText", &A::NativeBodyText, D, "Do you want to download a new version ?"));
  t.push_back(flag(71, "AD_NativePopup", &Q::AD_NativePopupFlag, false, kGlobal));
  t.push_back(text(72, "adDelay", &A::AdDelayValue, D, "1", kGlobal));
  t.push_back(flag(73, "AD_VideoRoundRobin", &Q::VideoAd_RoundRobin, false));
  t.push_back(flag(74, "RatePanelMainD", &Q::RatePanelMainD, false));
  t.push_back(flag(75, "FBLevelFill", &Q::FBLevelFill, false));
  t.push_back(flag(76, "FBPauseFill", &Q::FBPauseFill, false));
  t.push_back(flag(77, "FBSucessFill", &Q::FBSucessFill, false));
  t.push_back(flag(78, "FBFailFill", &Q::FBFailFill, false));
  t.push_back(flag(79, "FBExitFill", &Q::FBExitFill, false));
  t.push_back(flag(80, "FBClickFill", &Q::FBClickFill, false));
  t.push_back(text(81, "FBClickFillAdjust", &Q::FBClickFillAdjustSplash, D, "-1"));
  t.push_back(text(82, "FBClickFillAdjustPanal", &Q::FBClickFillAdjustPanal, D, "-1"));
  t.push_back(text(83, "FBClickFillAdjustLoading", &Q::FBClickFillAdjustLoading, D, "-1"));
  t.push_back(order(84, "SelectionAdOrder", AdPlacement::kSelection, kInterOrder));
  t.push_back(order(85, "GpAdOrder", AdPlacement::kGameplay, kInterOrder));
  t.push_back(order(86, "ExitAdOrder", AdPlacement::kExit, "fb,unityad,chartboost,ironsource,applovin"));
  t.push_back(order(87, "BannerAdOrder", AdPlacement::kBanner, "admob,fb,applovin,unity"));
  t.push_back(
      order(88, "RewardVideoAdOrder", AdPlacement::kRewardedVideo, "admob,fb,unityad,chartboost,ironsource,applovin"));
  t.push_back(order(89, "NativeAdOrderLoading", AdPlacement::kNativeLoading, "fb,admob"));
  t.push_back(order(90, "NativeAdOrder", AdPlacement::kNativeSplash, "fb,admob"));
  t.push_back(order(91, "NativeAdOrderPanal", AdPlacement::kNativePanel, "fb,admob"));
  t.push_back(
      order(92, "SplashAdOrder", AdPlacement::kSplash, "startapp,fb,admob,unityad,chartboost,ironsource,applovin"));
  t.push_back(flag(93, "FBClickLoadingFill", &Q::FBClickLoadingFill, false));
  t.push_back(flag(94, "FBClickPanelFill", &Q::FBClickPanelFill, false));
  t.push_back(flag(95, "FBDelayFill", &Q::FBDelayFill, true));
  t.push_back(flag(96, "FBDelayLoadingFill", &Q::FBDelayLoadingFill, true));
  t.push_back(flag(97, "FBDelayPanelFill", &Q::FBDelayPanelFill, true));
  t.push_back(flag(98, "FB_BtnInterActableFill", &Q::FBBtnInteractableFill, true));
  t.push_back(special(99, "OverrideFlag", overrideFlag, kLG));
  t.push_back(requiredFlag(100, "ADMobFill", &Q::AdmobFill));

  // Block 2: every stage.
  t.push_back(special(101, "BackFillEnabled", backFillEnabled, kAll));
  t.push_back(special(102, "", crossPromoPackages, kAll, lettered("Package", 5)));

  // Block 3: account and global, with backfill on in this element.
  t.push_back(
      backfill(special(103, "", backfillPopupList, kAG, {"NativePopupCount", "NativeGameName#", "NativeURL#"})));
  for (std::size_t i = 0; i < 10; ++i) t.push_back(backfill(text(106, kPackageNames[i], packageField(i), R, {}, kAG)));
  std::vector<std::string> gif = {"GICONUR"};
  for (const std::string& n : lettered("GICONUR_", 9)) gif.push_back(n);
  t.push_back(backfill(special(107, "", gifIconList, kAG, gif)));
  t.push_back(backfill(special(108, "", fullScreenImageList, kAG, lettered("FullInsterUR_", 10))));
  t.push_back(backfill(special(109, "", iconList, kAG, lettered("Package", 10))));

  // Block 4: local and global, last.
  t.push_back(text(111, "DN", &AGameUtils::MORE_APPS_DN, R));
  t.push_back(text(112, "FlurryID", &AGameUtils::FLURRY_ID, R));
  t.push_back(text(113, "UR", &Q::UR, R));
  t.push_back(text(114, "AUR", &Q::AUR, R));
  return t;
}

void applyRow(const AttributeRow& row, const ElementView& el, XML stage, ConfigDiagnostics* d) {
  if (row.kind == Kind::Special) return row.special(row, el, stage, d);
  std::optional<std::string_view> v = el.at(row.slot);
  if (!v) {
    if (!row.absentLog.empty()) ql::log::info(row.absentLog);
    switch (row.absent) {
      case Absent::Required: return missing(d, row.row, row.attribute);
      case Absent::Unchanged: return;
      case Absent::Default: break;
      case Absent::CopyOf:
        v = el.at(row.fallbackSlot);
        if (!v)
          return report(d, row.row, row.attribute, ConfigProblemKind::MissingRequired,
                        "required attribute is missing, and so is " + std::string(row.fallback) +
                            ", whose value it takes when absent");
        break;
      case Absent::Special: return;
    }
  }
  switch (row.kind) {
    case Kind::Text: return store(row.target, v ? *v : row.fallback);
    case Kind::Scrambled: return store(row.target, QuillonAds::decryptID(std::string(v ? *v : row.fallback)));
    case Kind::Flag: *std::get<bool*>(row.target) = v ? flagValue(*v) : row.flagFallback; return;
    case Kind::Order:  // applyElement hands these over together
      return;
    case Kind::Special: return;
  }
}

// The table and the slots of every name it mentions, built together once.
struct TableData {
  TableData() : rows(buildTable()) {
    for (AttributeRow& row : rows) {
      if (!row.attribute.empty()) row.slot = index.add(row.attribute);
      if (row.absent == Absent::CopyOf) row.fallbackSlot = index.add(row.fallback);
      for (const std::string& name : row.reads)
        row.readSlots.push_back(!name.empty() && name.back() == '#'
                                    ? index.addFamily(std::string_view(name).substr(0, name.size() - 1))
                                    : index.add(name));
    }
    // ElementView keeps every slot and family in place; a table that outgrows it is a
    // programming error, caught by the first test that reads a document.
    if (index.size() > ElementView::kSlotCapacity || index.familyCount() > ElementView::kFamilyCapacity)
      throw std::logic_error("the attribute table names more attributes than ElementView holds");
  }
  std::vector<AttributeRow> rows;
  NameIndex index;
};

const TableData& tableData() {
  static const TableData data;
  return data;
}

const NameIndex& nameIndex() { return tableData().index; }

}  // namespace

const std::vector<AttributeRow>& attributeTable() { return tableData().rows; }

void applyElement(const ql::XmlElement& element, XML stage, ConfigDiagnostics* diagnostics) {
  const ElementView el(element);
  const unsigned bit = stageBit(stage);
  auto backFill = el.get("BackFillEnabled");
  const bool backfillOn = backFill && flagValue(*backFill);
  std::optional<InstalledApps> installed;
  struct Scope {
    explicit Scope(std::optional<InstalledApps>& apps) { gInstalled = &apps; }
    ~Scope() { gInstalled = nullptr; }
  } scope(installed);
  // Consecutive order rows are set in one go (nothing reads the list between them), so the
  // order list is walked once per run of rows instead of once per placement.
  // (A run longer than the buffer is set in parts, which leaves the same list.)
  std::pair<int, std::string_view> orders[16];
  std::size_t orderCount = 0;
  auto flushOrders = [&] {
    if (orderCount == 0) return;
    QuillonAds::setdata_orderstrings({orders, orderCount});
    orderCount = 0;
  };
  for (const AttributeRow& row : attributeTable()) {
    if (!(row.stages & bit)) continue;
    if (row.backfillOnly && !backfillOn) continue;
    if (row.kind == Kind::Order) {
      const std::optional<std::string_view> v = el.at(row.slot);
      if (orderCount == std::size(orders)) flushOrders();
      orders[orderCount++] = {std::get<int>(row.target), v ? *v : row.fallback};
      continue;
    }
    flushOrders();
    applyRow(row, el, stage, diagnostics);
  }
  flushOrders();
}

void checkAttributeNames(const ql::XmlElement& element, XML stage, ConfigDiagnostics& diagnostics) {
  const ElementView el(element);
  const unsigned bit = stageBit(stage);
  auto backFill = el.get("BackFillEnabled");
  const bool backfillOn = backFill && flagValue(*backFill);
  auto reads = [](const AttributeRow& row, std::string_view name) {
    auto matches = [&](std::string_view pattern) {
      if (pattern.empty() || pattern.back() != '#') return pattern == name;
      pattern.remove_suffix(1);
      if (name.size() <= pattern.size() || name.substr(0, pattern.size()) != pattern) return false;
      std::string_view digits = name.substr(pattern.size());
      return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (row.kind != Kind::Special) return row.attribute == name;
    return std::any_of(row.reads.begin(), row.reads.end(), [&](const std::string& p) { return matches(p); });
  };
  for (const ql::XmlAttribute& a : el.inOrder()) {
    const AttributeRow* known = nullptr;
    bool readHere = false;
    for (const AttributeRow& row : attributeTable()) {
      if (!reads(row, a.name)) continue;
      if (!known) known = &row;
      if ((row.stages & bit) && (!row.backfillOnly || backfillOn)) readHere = true;
    }
    if (!known) {
      diagnostics.report({0, std::string(a.name), ConfigProblemKind::UnknownAttribute,
                          "attribute the configuration does not know (ignored)"});
    } else if (!readHere) {
      diagnostics.report({known->row, std::string(a.name), ConfigProblemKind::NotReadInStage,
                          std::string("not read in the ") + xmlStageName(stage) + " stage" +
                              (known->backfillOnly && !backfillOn ? " with backfill off" : "") + " (ignored)"});
    }
  }
}

}  // namespace config

}  // namespace quillon
