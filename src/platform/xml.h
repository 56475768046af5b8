// XML reading: a parsed document, its elements and their attributes, in document order.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// A text that is not a well-formed document. what() names the problem and the byte offset.
class XmlError : public std::runtime_error {
 public:
  XmlError(const std::string& message, std::ptrdiff_t offset) : std::runtime_error(message), offset_(offset) {}
  std::ptrdiff_t offset() const { return offset_; }

 private:
  std::ptrdiff_t offset_;
};

struct XmlAttribute {
  std::string_view name;
  std::string_view value;    // entities resolved, not trimmed
  std::size_t nameHash = 0;  // xmlNameHash(name), worked out once when the document is read
};

// The hash the reader keeps for every attribute name: cheap (length and the first and last
// eight bytes), so that a table of known names can file a document's attributes without
// hashing them again.
std::size_t xmlNameHash(std::string_view name);

// A handle to an element of a live XmlDocument; valid while the document lives. A default
// handle is empty (valid() false) and answers every question with "nothing".
class XmlElement {
 public:
  XmlElement() = default;
  bool valid() const { return node_ != nullptr; }
  std::string_view name() const;
  // The value, or nullopt when the attribute is absent (an empty value is present).
  std::optional<std::string_view> attribute(std::string_view name) const;
  bool hasAttribute(std::string_view name) const { return attribute(name).has_value(); }
  // The attributes in document order, read once when the document was parsed (names and
  // values point into the document).
  std::span<const XmlAttribute> attributes() const;
  // Direct child elements, all or those with the given name, in document order.
  std::vector<XmlElement> children() const;
  std::vector<XmlElement> children(std::string_view name) const;
  // The namespace the element's name is in, from the nearest "xmlns" (or "xmlns:prefix" for a
  // prefixed name) on it or an ancestor; empty when none is declared (or undeclared with "").
  std::string_view namespaceUri() const;
  // Direct children with that (unprefixed) name and no namespace: a default namespace declared
  // above them puts same-named elements out of reach.
  std::vector<XmlElement> childrenWithoutNamespace(std::string_view name) const;

 private:
  friend class XmlDocument;
  XmlElement(void* node, const void* document) : node_(node), document_(document) {}
  void* node_ = nullptr;            // the library's node; kept opaque so callers see no third-party header
  const void* document_ = nullptr;  // the document's inner state (stays put when it moves)
};

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;

  // Parses text (UTF-8). Throws XmlError unless it is a well-formed document with exactly one
  // root element and no element that repeats an attribute name.
  static XmlDocument parse(std::string_view text);
  XmlElement root() const;

  struct Impl;  // opaque: the library's tree and the attributes read from it

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ql
