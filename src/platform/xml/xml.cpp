// XmlDocument and XmlElement over pugixml, with the well-formedness checks pugixml leaves out.
#include "platform/xml.h"

#include <algorithm>
#include <functional>

#include <pugixml.hpp>

namespace ql {

namespace {

pugi::xml_node node(void* p) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(p)); }

// pugixml accepts an element that repeats an attribute name; a conforming reader does not, and
// "first one wins" would silently hide a maker's second value. Names go into an open-addressed
// hash set (configuration elements carry some 170 attributes, so pairwise checks would not do).
class AttributeNameSet {
 public:
  void check(pugi::xml_node element) {
    names_.clear();
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) names_.emplace_back(a.name());
    const std::size_t n = names_.size();
    if (n < 2) return;
    if (n <= 8) {  // a pairwise look is cheaper than hashing for the usual small element
      for (std::size_t i = 1; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j)
          if (names_[i] == names_[j]) fail(element, names_[i]);
      return;
    }
    std::size_t capacity = 16;
    while (capacity < n * 2) capacity *= 2;
    slots_.assign(capacity, -1);
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t i = std::hash<std::string_view>{}(names_[k]) & (capacity - 1);
      for (; slots_[i] >= 0; i = (i + 1) & (capacity - 1))
        if (names_[static_cast<std::size_t>(slots_[i])] == names_[k]) fail(element, names_[k]);
      slots_[i] = static_cast<int>(k);
    }
  }

 private:
  [[noreturn]] static void fail(pugi::xml_node element, std::string_view name) {
    throw XmlError("element <" + std::string(element.name()) + "> repeats the attribute \"" + std::string(name) + "\"",
                   -1);
  }
  std::vector<std::string_view> names_;
  std::vector<int> slots_;
};

// Walks without recursion: a hostile document may nest elements very deep.
void checkTree(pugi::xml_node top) {
  AttributeNameSet names;
  pugi::xml_node n = top;
  while (n) {
    if (n.type() == pugi::node_element) names.check(n);
    if (pugi::xml_node c = n.first_child()) {
      n = c;
      continue;
    }
    while (n && n != top && !n.next_sibling()) n = n.parent();
    if (!n || n == top) break;
    n = n.next_sibling();
  }
}

}  // namespace

std::string_view XmlElement::name() const { return node_ ? node(node_).name() : std::string_view(); }

std::optional<std::string_view> XmlElement::attribute(std::string_view name) const {
  if (!node_) return std::nullopt;
  for (pugi::xml_attribute a = node(node_).first_attribute(); a; a = a.next_attribute())
    if (name == a.name()) return std::string_view(a.value());
  return std::nullopt;
}

std::vector<XmlAttribute> XmlElement::attributes() const {
  std::vector<XmlAttribute> out;
  if (!node_) return out;
  for (pugi::xml_attribute a = node(node_).first_attribute(); a; a = a.next_attribute())
    out.push_back({a.name(), a.value()});
  return out;
}

std::vector<XmlElement> XmlElement::children() const {
  std::vector<XmlElement> out;
  if (!node_) return out;
  for (pugi::xml_node c = node(node_).first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) out.push_back(XmlElement(c.internal_object()));
  return out;
}

std::vector<XmlElement> XmlElement::children(std::string_view name) const {
  std::vector<XmlElement> out;
  if (!node_) return out;
  for (pugi::xml_node c = node(node_).first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && name == c.name()) out.push_back(XmlElement(c.internal_object()));
  return out;
}

std::string_view XmlElement::namespaceUri() const {
  if (!node_) return {};
  const std::string_view name = node(node_).name();
  const std::size_t colon = name.find(':');
  const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  for (pugi::xml_node n = node(node_); n && n.type() == pugi::node_element; n = n.parent())
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      const std::string_view attribute = a.name();
      if (attribute.substr(0, 5) != "xmlns") continue;
      if (prefix.empty() ? attribute.size() == 5
                         : attribute.size() == 6 + prefix.size() && attribute[5] == ':' && attribute.substr(6) == prefix)
        return a.value();
    }
  return {};
}

std::vector<XmlElement> XmlElement::childrenWithoutNamespace(std::string_view name) const {
  std::vector<XmlElement> out = children(name);
  std::erase_if(out, [](const XmlElement& e) { return !e.namespaceUri().empty(); });
  return out;
}

struct XmlDocument::Impl {
  pugi::xml_document doc;
};

XmlDocument::XmlDocument() : impl_(std::make_unique<Impl>()) {}
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

XmlDocument XmlDocument::parse(std::string_view text) {
  XmlDocument d;
  // As a fragment, text outside the root element is kept, so the check below can refuse it
  // (pugixml would otherwise drop it without a word); the root count is checked here too.
  pugi::xml_parse_result r = d.impl_->doc.load_buffer(text.data(), text.size(),
                                                      pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
  if (!r)
    throw XmlError(std::string("not a well-formed XML document: ") + r.description() + " at offset " +
                       std::to_string(r.offset),
                   r.offset);
  int elements = 0;
  for (pugi::xml_node c = d.impl_->doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) ++elements;
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      const std::string_view v = c.value();
      if (v.find_first_not_of(" \t\r\n") != std::string_view::npos)
        throw XmlError("not a well-formed XML document: text outside the root element", -1);
    }
  }
  if (elements != 1)
    throw XmlError("not a well-formed XML document: " + std::to_string(elements) + " root elements", -1);
  checkTree(d.impl_->doc.document_element());
  return d;
}

XmlElement XmlDocument::root() const {
  pugi::xml_node r = impl_ ? impl_->doc.document_element() : pugi::xml_node();
  return r ? XmlElement(r.internal_object()) : XmlElement();
}

}  // namespace ql
