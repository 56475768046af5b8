// XmlDocument and XmlElement: our own reader of well-formed XML, keeping every element's
// attributes in place in the document's copy of the text.
//
// A configuration document is a handful of elements carrying some 170 attributes, read on
// every start and fetch; what the game needs is each attribute's name and value. A general DOM
// library builds a tree of null-terminated strings that then have to be measured and hashed
// again, which cost several times the load itself. This reader makes one pass: names and values
// are views into its copy of the text (a value with references or line breaks is rewritten in
// place, never longer than it was), each name is hashed once, and elements are a flat array.
// It accepts what the well-formedness rules accept for elements and attributes, skips the
// content of text, comments, processing instructions, CDATA and the document type, and is as
// lenient as common readers about one thing makers rely on: a '&' that starts no known reference
// (a bare '&' in an address) stays as it is.
#include "platform/xml.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ql {

struct XmlDocument::Impl {
  struct Node {
    std::string_view name;
    std::uint32_t firstAttribute = 0, attributeCount = 0;
    std::int32_t parent = -1, firstChild = -1, lastChild = -1, next = -1;
    bool declaresNamespace = false;  // an attribute named "xmlns" or "xmlns:..." (or so prefixed)
  };
  std::string text;  // the document's own copy; names and values point into it
  std::vector<Node> nodes;
  std::vector<XmlAttribute> attributes;
  std::int32_t root = -1;

  const Node* node(std::int32_t i) const { return i < 0 ? nullptr : &nodes[static_cast<std::size_t>(i)]; }
  std::int32_t indexOf(const void* n) const {
    return static_cast<std::int32_t>(static_cast<const Node*>(n) - nodes.data());
  }
};

namespace {

using Impl = XmlDocument::Impl;
using Node = Impl::Node;

const Impl* impl(const void* p) { return static_cast<const Impl*>(p); }
const Node* asNode(const void* p) { return static_cast<const Node*>(p); }

std::uint64_t word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Name characters as common readers take them: ASCII letters, '_' and ':' start a name, digits,
// '-' and '.' may follow, and every byte of a multi-byte UTF-8 character counts as a letter.
struct NameTable {
  bool start[256] = {};
  bool part[256] = {};
  constexpr NameTable() {
    for (int c = 0; c < 256; ++c) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
      start[c] = letter;
      part[c] = letter || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
  }
};
constexpr NameTable kNames;

// xmlNameHash, inlined into the reader: eight bytes a step, multiply and rotate; the last word
// overlaps the one before it and short names are read in two halves, so every byte counts
// without a byte loop.
inline std::size_t hashName(const char* p, std::size_t n) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = n * kMul;
  if (n >= 8) {
    const char* last = p + n - 8;
    for (; p < last; p += 8) h = (std::rotl(h, 23) ^ word(p)) * kMul;
    h = (std::rotl(h, 23) ^ word(last)) * kMul;
  } else if (n >= 4) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    h = (h ^ (lo | static_cast<std::uint64_t>(hi) << 32)) * kMul;
  } else if (n > 0) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
    h = (h ^ (b(0) | b(n / 2) << 8 | b(n - 1) << 16)) * kMul;
  }
  // A last mix brings every byte to the low bits that tables index by: the names that differ
  // only in their last byte ("NativeURL0" to "NativeURL9") differ only in the top byte of the
  // last word, which a multiplication carries upwards only.
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void appendUtf8(char*& w, std::uint32_t cp) {
  if (cp < 0x80) {
    *w++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *w++ = static_cast<char>(0xC0 | (cp >> 6));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (cp >> 12));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (cp >> 18));
    *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Parser {
 public:
  explicit Parser(Impl& d) : d_(d), b_(d.text.data()), p_(b_), e_(b_ + d.text.size()) {}

  void run() {
    if (e_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    d_.attributes.reserve(256);  // a configuration document's elements carry some 170
    d_.nodes.reserve(8);
    open_.reserve(16);
    int roots = 0;
    while (p_ < e_) {
      if (*p_ != '<') {
        text();
        continue;
      }
      if (e_ - p_ < 2) fail("markup cut short", p_);
      const char c = p_[1];
      if (c == '?') {
        instruction();
      } else if (c == '!') {
        declaration();
      } else if (c == '/') {
        endTag();
      } else {
        if (open_.empty()) ++roots;
        startTag();
      }
    }
    if (!open_.empty())
      fail("element <" + std::string(d_.nodes[static_cast<std::size_t>(open_.back())].name) + "> is not closed", e_);
    if (roots != 1) throw XmlError("not a well-formed XML document: " + std::to_string(roots) + " root elements", -1);
  }

 private:
  [[noreturn]] void fail(const std::string& what, const char* at) {
    throw XmlError("not a well-formed XML document: " + what + " at offset " + std::to_string(at - b_), at - b_);
  }

  bool startsWith(const char* s) const {
    const std::size_t n = std::strlen(s);
    return static_cast<std::size_t>(e_ - p_) >= n && std::memcmp(p_, s, n) == 0;
  }
  // The position after the first `end` at or after from, or fails with what.
  const char* after(const char* from, std::string_view end, const char* what) {
    const std::string_view rest(from, static_cast<std::size_t>(e_ - from));
    const std::size_t at = rest.find(end);
    if (at == std::string_view::npos) fail(what, p_);
    return from + at + end.size();
  }
  void skipSpace() {
    while (p_ < e_ && space(*p_)) ++p_;
  }
  std::string_view name(const char* what) {
    const char* s = p_;
    if (p_ >= e_ || !kNames.start[static_cast<unsigned char>(*p_)]) fail(what, p_);
    p_ = nameEnd(p_ + 1);
    return {s, static_cast<std::size_t>(p_ - s)};
  }
  // The first byte at or after p that cannot be part of a name, or e.
  const char* nameEnd(const char* p) const {
    // Four bytes a step while all four are name bytes (names are some fifteen bytes long).
    const char* const e = e_;
    // (As numbers, so the four are combined without a branch each.)
    const auto part = [](const char* q) { return static_cast<unsigned>(kNames.part[static_cast<unsigned char>(*q)]); };
    while (e - p >= 4 && (part(p) & part(p + 1) & part(p + 2) & part(p + 3))) p += 4;
    while (p < e && part(p)) ++p;
    return p;
  }

  // Character data: skipped inside the root, only white space outside it.
  void text() {
    const void* lt = std::memchr(p_, '<', static_cast<std::size_t>(e_ - p_));
    const char* end = lt ? static_cast<const char*>(lt) : e_;
    if (open_.empty())
      for (const char* q = p_; q < end; ++q)
        if (!space(*q)) fail("text outside the root element", q);
    p_ = end;
  }

  void instruction() {
    p_ += 2;
    name("processing instruction without a target");
    p_ = after(p_, "?>", "processing instruction is not closed");
  }

  void declaration() {
    if (startsWith("<!--")) {
      p_ = after(p_ + 4, "-->", "comment is not closed");
    } else if (startsWith("<![CDATA[")) {
      if (open_.empty()) fail("CDATA outside the root element", p_);
      p_ = after(p_ + 9, "]]>", "CDATA section is not closed");
    } else if (startsWith("<!DOCTYPE")) {
      if (seenRoot_) fail("document type after the root element", p_);
      doctype();
    } else {
      fail("unknown markup", p_);
    }
  }

  // The document type with its internal subset: brackets nest, quoted strings and comments may
  // hold any character.
  void doctype() {
    p_ += 9;
    int depth = 0;
    while (p_ < e_) {
      const char c = *p_;
      if (c == '"' || c == '\'') {
        const void* q = std::memchr(p_ + 1, c, static_cast<std::size_t>(e_ - p_ - 1));
        if (!q) break;
        p_ = static_cast<const char*>(q) + 1;
      } else if (c == '<' && startsWith("<!--")) {
        p_ = after(p_ + 4, "-->", "comment is not closed");
      } else if (c == '[') {
        ++depth, ++p_;
      } else if (c == ']') {
        --depth, ++p_;
      } else if (c == '>' && depth <= 0) {
        ++p_;
        return;
      } else {
        ++p_;
      }
    }
    fail("document type is not closed", e_);
  }

  void endTag() {
    const char* at = p_;
    p_ += 2;
    const std::string_view n = name("end tag without a name");
    if (open_.empty()) fail("end tag </" + std::string(n) + "> without an open element", at);
    const Node& top = d_.nodes[static_cast<std::size_t>(open_.back())];
    if (top.name != n) fail("end tag </" + std::string(n) + "> does not close <" + std::string(top.name) + ">", at);
    skipSpace();
    if (p_ >= e_ || *p_ != '>') fail("end tag is not closed", p_);
    ++p_;
    open_.pop_back();
  }

  void startTag() {
    ++p_;
    const std::string_view n = name("element without a name");
    const auto index = static_cast<std::int32_t>(d_.nodes.size());
    Node node;
    node.name = n;
    node.firstAttribute = static_cast<std::uint32_t>(d_.attributes.size());
    if (open_.empty()) {
      seenRoot_ = true;
      if (d_.root < 0) d_.root = index;
    } else {
      node.parent = open_.back();
      Node& parent = d_.nodes[static_cast<std::size_t>(node.parent)];
      if (parent.lastChild >= 0) d_.nodes[static_cast<std::size_t>(parent.lastChild)].next = index;
      else parent.firstChild = index;
      parent.lastChild = index;
    }
    d_.nodes.push_back(node);
    declares_ = false;
    while (true) {
      const char* before = p_;
      skipSpace();
      if (p_ >= e_) fail("start tag <" + std::string(n) + "> is not closed", p_);
      if (*p_ == '>' || *p_ == '/') {
        const bool empty = *p_ == '/';
        if (empty && (e_ - p_ < 2 || p_[1] != '>')) fail("'/' in a start tag", p_);
        p_ += empty ? 2 : 1;
        finish(index);
        if (!empty) open_.push_back(index);
        return;
      }
      if (p_ == before) fail("attributes must be separated by white space", p_);
      attribute();
    }
  }

  void attribute() {
    const std::string_view n = name("bad attribute name");
    skipSpace();
    if (p_ >= e_ || *p_ != '=') fail("attribute \"" + std::string(n) + "\" has no value", p_);
    ++p_;
    skipSpace();
    if (p_ >= e_ || (*p_ != '"' && *p_ != '\'')) fail("value of \"" + std::string(n) + "\" is not quoted", p_);
    const char quote = *p_++;
    const std::string_view v = value(quote);
    d_.attributes.push_back({n, v, hashName(n.data(), n.size())});
    if (n.size() >= 5 && n[0] == 'x' && std::memcmp(n.data(), "xmlns", 5) == 0) declares_ = true;
  }

  // The first byte at or after p that ends or changes a value: the quote, '&', '<', or a byte
  // below 0x20 (line breaks, tabs, control characters); e when there is none.
  const char* special(const char* p, char quote) const {
#if defined(__SSE2__)
    const __m128i q = _mm_set1_epi8(quote), amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'),
                  low = _mm_set1_epi8(0x1F);
    for (; e_ - p >= 16; p += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, q), _mm_cmpeq_epi8(x, amp)),
                                       _mm_or_si128(_mm_cmpeq_epi8(x, lt), _mm_cmpeq_epi8(_mm_min_epu8(x, low), x)));
      if (const int mask = _mm_movemask_epi8(hit)) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    for (; p < e_; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == static_cast<unsigned char>(quote) || c == '&' || c == '<' || c < 0x20) return p;
    }
    return e_;
  }

  // Reads a value up to its closing quote. A value with references or line breaks is decoded in
  // place: what is written never outruns what was read.
  std::string_view value(char quote) {
    char* const start = const_cast<char*>(p_);
    char* w = start;
    const char* r = p_;
    while (true) {
      const char* s = special(r, quote);
      if (s >= e_) fail("attribute value is not closed", p_);
      if (w != r) std::memmove(w, r, static_cast<std::size_t>(s - r));
      w += s - r;
      r = s;
      const char c = *r;
      if (c == quote) break;
      if (c == '<') fail("'<' in an attribute value", r);
      if (c == '&') {
        reference(r, w);
        continue;
      }
      if (c == '\t' || c == '\n' || c == '\r') {
        // Line breaks and tabs read as one space each (a CR LF pair as one).
        *w++ = ' ';
        r += (c == '\r' && r + 1 < e_ && r[1] == '\n') ? 2 : 1;
        continue;
      }
      fail("control character in an attribute value", r);
    }
    p_ = r + 1;
    return {start, static_cast<std::size_t>(w - start)};
  }

  // A reference at r: the five named ones and numeric character references become their
  // characters; anything else keeps its '&'.
  void reference(const char*& r, char*& w) {
    const char* semi = nullptr;
    for (const char* q = r + 1; q < e_ && q < r + 12; ++q)
      if (*q == ';') {
        semi = q;
        break;
      }
    if (semi) {
      const std::string_view body(r + 1, static_cast<std::size_t>(semi - r - 1));
      char named = 0;
      if (body == "lt") named = '<';
      else if (body == "gt") named = '>';
      else if (body == "amp") named = '&';
      else if (body == "apos") named = '\'';
      else if (body == "quot") named = '"';
      if (named) {
        *w++ = named;
        r = semi + 1;
        return;
      }
      if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        std::uint32_t cp = 0;
        bool ok = !digits.empty() && digits.size() <= 8;
        for (char d : digits) {
          int v = -1;
          if (d >= '0' && d <= '9') v = d - '0';
          else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
          else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
          if (v < 0) {
            ok = false;
            break;
          }
          cp = cp * (hex ? 16u : 10u) + static_cast<std::uint32_t>(v);
        }
        ok = ok && cp != 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (ok) {
          // The longest encoding (4 bytes) is shorter than the shortest reference ("&#65536;").
          appendUtf8(w, cp);
          r = semi + 1;
          return;
        }
      }
    }
    *w++ = '&';
    ++r;
  }

  // Counts the element's attributes and refuses a repeated name: "first one wins" would silently
  // hide a maker's second value.
  void finish(std::int32_t index) {
    Node& node = d_.nodes[static_cast<std::size_t>(index)];
    const std::size_t n = d_.attributes.size() - node.firstAttribute;
    node.attributeCount = static_cast<std::uint32_t>(n);
    node.declaresNamespace = declares_;
    const XmlAttribute* list = d_.attributes.data() + node.firstAttribute;
    auto repeated = [&](std::string_view name) {
      throw XmlError("element <" + std::string(node.name) + "> repeats the attribute \"" + std::string(name) + "\"",
                     -1);
    };
    if (n <= 8) {  // a pairwise look is cheaper than a table for the usual small element
      for (std::size_t i = 1; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j)
          if (list[i].nameHash == list[j].nameHash && list[i].name == list[j].name) repeated(list[i].name);
      return;
    }
    std::size_t capacity = 16;
    while (capacity < n * 2) capacity *= 2;
    // Each slot holds the hash's top 16 bits and 1 + the attribute's place (0: empty), so most
    // probes are settled without reading the attribute list; a usual element's table is on the
    // stack.
    if (n < 0xFFFF) {
      std::uint32_t local[1024];
      std::uint32_t* slots = local;
      if (capacity > std::size(local)) {
        bigSlots_.resize(capacity);
        slots = bigSlots_.data();
      }
      std::fill_n(slots, capacity, 0u);
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t hash = list[k].nameHash;
        const auto tag = static_cast<std::uint32_t>(hash >> 48);
        std::size_t i = hash & (capacity - 1);
        for (; slots[i] != 0; i = (i + 1) & (capacity - 1)) {
          if ((slots[i] >> 16) != tag) continue;
          const XmlAttribute& other = list[(slots[i] & 0xFFFFu) - 1];
          if (other.nameHash == hash && other.name == list[k].name) repeated(list[k].name);
        }
        slots[i] = tag << 16 | static_cast<std::uint32_t>(k + 1);
      }
      return;
    }
    bigSlots_.assign(capacity, 0u);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t hash = list[k].nameHash;
      std::size_t i = hash & (capacity - 1);
      for (; bigSlots_[i] != 0; i = (i + 1) & (capacity - 1)) {
        const XmlAttribute& other = list[bigSlots_[i] - 1];
        if (other.nameHash == hash && other.name == list[k].name) repeated(list[k].name);
      }
      bigSlots_[i] = static_cast<std::uint32_t>(k + 1);
    }
  }

  Impl& d_;
  const char* const b_;
  const char* p_;
  const char* const e_;
  std::vector<std::int32_t> open_;       // the open elements, innermost last (no recursion: nesting may be deep)
  std::vector<std::uint32_t> bigSlots_;  // the repeated-name check's table for a very large element
  bool seenRoot_ = false;
  bool declares_ = false;  // the element being read declares a namespace
};

}  // namespace

std::size_t xmlNameHash(std::string_view name) { return hashName(name.data(), name.size()); }

std::string_view XmlElement::name() const { return node_ ? asNode(node_)->name : std::string_view(); }

std::optional<std::string_view> XmlElement::attribute(std::string_view name) const {
  for (const XmlAttribute& a : attributes())
    if (a.name == name) return a.value;
  return std::nullopt;
}

std::span<const XmlAttribute> XmlElement::attributes() const {
  if (!node_) return {};
  const Node* n = asNode(node_);
  return {impl(document_)->attributes.data() + n->firstAttribute, n->attributeCount};
}

std::vector<XmlElement> XmlElement::children() const {
  std::vector<XmlElement> out;
  if (!node_) return out;
  const Impl* d = impl(document_);
  for (const Node* c = d->node(asNode(node_)->firstChild); c; c = d->node(c->next))
    out.push_back(XmlElement(const_cast<Node*>(c), document_));
  return out;
}

std::vector<XmlElement> XmlElement::children(std::string_view name) const {
  std::vector<XmlElement> out;
  if (!node_) return out;
  const Impl* d = impl(document_);
  for (const Node* c = d->node(asNode(node_)->firstChild); c; c = d->node(c->next))
    if (c->name == name) out.push_back(XmlElement(const_cast<Node*>(c), document_));
  return out;
}

std::string_view XmlElement::namespaceUri() const {
  if (!node_) return {};
  const std::string_view name = asNode(node_)->name;
  const std::size_t colon = name.find(':');
  const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  const Impl* d = impl(document_);
  for (const Node* n = asNode(node_); n; n = d->node(n->parent)) {
    if (!n->declaresNamespace) continue;
    for (const XmlAttribute& a : XmlElement(const_cast<Node*>(n), document_).attributes()) {
      if (a.name.size() < 5 || a.name[0] != 'x' || a.name.substr(0, 5) != "xmlns") continue;
      if (prefix.empty() ? a.name.size() == 5
                         : a.name.size() == 6 + prefix.size() && a.name[5] == ':' && a.name.substr(6) == prefix)
        return a.value;
    }
  }
  return {};
}

std::vector<XmlElement> XmlElement::childrenWithoutNamespace(std::string_view name) const {
  std::vector<XmlElement> out = children(name);
  std::erase_if(out, [](const XmlElement& e) { return !e.namespaceUri().empty(); });
  return out;
}

XmlDocument::XmlDocument() : impl_(std::make_unique<Impl>()) {}
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

XmlDocument XmlDocument::parse(std::string_view text) {
  XmlDocument d;
  d.impl_->text.assign(text);
  Parser(*d.impl_).run();
  return d;
}

XmlElement XmlDocument::root() const {
  if (!impl_ || impl_->root < 0) return XmlElement();
  return XmlElement(&impl_->nodes[static_cast<std::size_t>(impl_->root)], impl_.get());
}

}  // namespace ql
