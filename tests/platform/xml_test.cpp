// The XML reader: what counts as a document, attributes present, empty or absent, and children.
#include <gtest/gtest.h>

#include <string>

#include "platform/xml.h"

#include <pugixml.hpp>

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "build_config.h"

namespace {

// Feeds short texts to XmlDocument::parse and checks the element handles it gives out, or the
// XmlError it throws for text that is not one well-formed document. The handles are read by
// attribute, by child name and by position, including a default-made handle that belongs to no
// document. Large generated inputs cover elements with thousands of attributes and very deep
// nesting.
TEST(Xml, AttributesKeepTheirOrderAndResolvedValues) {
  ql::XmlDocument doc = ql::XmlDocument::parse(
      "<?xml version=\"1.0\"?>\n<!-- c --><Root><IDs b=\"  two  \" a=\"x &amp; y &#65;\" e=\"\"/></Root>");
  ql::XmlElement ids = doc.root().children("IDs").at(0);
  ASSERT_EQ(ids.attributes().size(), 3u);
  EXPECT_EQ(ids.attributes()[0].name, "b");
  EXPECT_EQ(ids.attribute("b"), "  two  ");
  EXPECT_EQ(ids.attribute("a"), "x & y A");
  EXPECT_EQ(ids.attribute("e"), "");  // present and empty
  EXPECT_FALSE(ids.attribute("missing").has_value());
  EXPECT_FALSE(ids.hasAttribute("B"));  // names are case-sensitive
}

TEST(Xml, ChildrenByNameAreDirectOnesInOrder) {
  ql::XmlDocument doc = ql::XmlDocument::parse("<r><IDs n='1'/><x><IDs n='inner'/></x>text<IDs n='2'/><ns:IDs/></r>");
  auto ids = doc.root().children("IDs");
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0].attribute("n"), "1");
  EXPECT_EQ(ids[1].attribute("n"), "2");
  // The four are IDs, x, IDs and ns:IDs: text is not counted, nor is the inner IDs. The prefix
  // belongs to the name, so ns:IDs is not found as IDs.
  EXPECT_EQ(doc.root().children().size(), 4u);
  EXPECT_EQ(doc.root().name(), "r");
}

TEST(Xml, NamespacesComeFromTheNearestDeclarationAndOnlyElementsWithoutOneAreFiltered) {
  struct Case {
    const char* doc;
    const char* uri;   // the namespace of the root's first child
    std::size_t bare;  // children named "IDs" in no namespace
  };
  const Case cases[] = {
      {"<r><IDs/><IDs/></r>", "", 2},
      {"<r xmlns='urn:a'><IDs/></r>", "urn:a", 0},
      {"<r><IDs xmlns='urn:a'/><IDs/></r>", "urn:a", 1},
      {"<r xmlns='urn:a'><IDs xmlns=''/></r>", "", 1},                   // undeclared again
      {"<r xmlns:p='urn:p'><p:IDs/><IDs/></r>", "urn:p", 1},             // a prefix is not the default
      {"<r xmlns:p='urn:p'><IDs xmlnsx='urn:b'/></r>", "", 1},           // not a declaration
      {"<o xmlns='urn:o'><r xmlns='urn:r'><IDs/></r></o>", "urn:r", 0},  // nearest wins (root is <o>)
  };
  for (const Case& c : cases) {
    ql::XmlDocument doc = ql::XmlDocument::parse(c.doc);
    ql::XmlElement top = doc.root().name() == "o" ? doc.root().children().at(0) : doc.root();
    EXPECT_EQ(top.children().at(0).namespaceUri(), c.uri) << c.doc;
    EXPECT_EQ(top.childrenWithoutNamespace("IDs").size(), c.bare) << c.doc;
  }
}

// The reader's attributes against a general XML library's on the same text: names, values
// (references, line breaks and tabs as the standard says) and order, element by element.
using Pairs = std::vector<std::pair<std::string, std::string>>;

std::vector<Pairs> ours(const std::string& text) {
  std::vector<Pairs> out;
  const ql::XmlDocument doc = ql::XmlDocument::parse(text);
  std::vector<ql::XmlElement> todo{doc.root()};
  while (!todo.empty()) {
    ql::XmlElement e = todo.front();
    todo.erase(todo.begin());
    Pairs p{{"<", std::string(e.name())}};
    for (const ql::XmlAttribute& a : e.attributes()) p.emplace_back(a.name, a.value);
    out.push_back(std::move(p));
    for (const ql::XmlElement& c : e.children()) todo.push_back(c);
  }
  return out;
}

std::vector<Pairs> theirs(const std::string& text) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_buffer(text.data(), text.size()));
  std::vector<Pairs> out;
  std::vector<pugi::xml_node> todo{doc.document_element()};
  while (!todo.empty()) {
    pugi::xml_node e = todo.front();
    todo.erase(todo.begin());
    Pairs p{{"<", e.name()}};
    for (pugi::xml_attribute a : e.attributes()) p.emplace_back(a.name(), a.value());
    out.push_back(std::move(p));
    for (pugi::xml_node c : e.children())
      if (c.type() == pugi::node_element) todo.push_back(c);
  }
  return out;
}

TEST(Xml, AttributesReadAsAGeneralXmlLibraryReadsThem) {
  std::vector<std::string> texts = {
      "<r a='1' b=\"two\" c='' d = 'spaced'/>",
      "<r v='&lt;&gt;&amp;&apos;&quot;' n='&#65;&#x42;&#x20AC;&#128512;'/>",
      "<r bare='a=1&b=2' unknown='&nbsp;' cut='&#xZZ;' open='&amp' empty='&;'/>",
      "<r lines='a\nb\r\nc\rd\te' q1=\"it's\" q2='say \"hi\"'/>",
      "<r utf='Gr\xC3\xBC\xC3\x9F"
      "e \xE6\x97\xA5\xE6\x9C\xAC' \xC3\xA9"
      "t\xC3\xA9='x'/>",
      "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY x 'y'> <!-- a > b -->]><r a='1'><!-- c --><?pi x?>"
      "<![CDATA[<not/>]]>text &amp; more<k:s xmlns:k='u' k:a='2'>t</k:s><e/></r>",
  };
  for (const char* fixture : {"global_full.xml", "local_full.xml", "account_backfill.xml"}) {
    std::ifstream in(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/config/" + fixture, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    ASSERT_FALSE(all.str().empty()) << fixture;
    texts.push_back(all.str());
  }
  for (const std::string& text : texts) EXPECT_EQ(ours(text), theirs(text)) << text.substr(0, 80);
  // Where that library writes a NUL or bytes beyond Unicode, the reference stays as written.
  const ql::XmlDocument odd = ql::XmlDocument::parse("<r zero='a&#0;b' big='&#1234567890;' sur='&#xD800;'/>");
  EXPECT_EQ(odd.root().attribute("zero"), "a&#0;b");
  EXPECT_EQ(odd.root().attribute("big"), "&#1234567890;");
  EXPECT_EQ(odd.root().attribute("sur"), "&#xD800;");
}

TEST(Xml, TextsThatAreNotOneWellFormedDocumentAreRefused) {
  for (const char* text : {"",
                           "   ",
                           "plain text",
                           "<a>",
                           "<a></b>",
                           "<a/><b/>",
                           "<a/>tail",
                           "<a x='1' x='2'/>",
                           "<a><b x='1' y='2' x='3'/></a>",
                           "<a x=1/>",
                           "x<a/>",
                           "<a x='1'y='2'/>",
                           "<a x='1/>",
                           "<a x='<'/>",
                           "<a x/>",
                           "<1a/>",
                           "<a><!-- open</a>",
                           "<a><![CDATA[x</a>",
                           "<a><?pi </a>",
                           "<![CDATA[x]]><a/>",
                           "<a/><!DOCTYPE a>",
                           "<a></a >x",
                           "</a>",
                           "<a x='\x01'/>",
                           "<a>< b/></a>",
                           "<a/ >"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ql::XmlDocument::parse(text), ql::XmlError);
  }
}

TEST(Xml, RepeatedAttributesAreFoundInLargeElementsToo) {
  // Elements with many attributes take the hashed check (past 65534 attributes its wider form);
  // the repeat may stand anywhere.
  auto element = [](int count, int repeatAt) {
    std::string text = "<r><IDs";
    for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    if (repeatAt >= 0) text += " a" + std::to_string(repeatAt) + "='again'";
    return text + "/></r>";
  };
  for (int count : {3, 8, 9, 200, 1500, 5000, 70000}) {
    SCOPED_TRACE(count);
    EXPECT_NO_THROW(ql::XmlDocument::parse(element(count, -1)));
    EXPECT_THROW(ql::XmlDocument::parse(element(count, 0)), ql::XmlError);
    EXPECT_THROW(ql::XmlDocument::parse(element(count, count - 1)), ql::XmlError);
  }
  try {
    ql::XmlDocument::parse(element(200, 57));
    ADD_FAILURE() << "parsed";
  } catch (const ql::XmlError& e) {
    EXPECT_NE(std::string(e.what()).find("\"a57\""), std::string::npos) << e.what();
  }
}

TEST(Xml, NamesOfEveryLengthAndSpacingReadAsAGeneralXmlLibraryReadsThem) {
  // Names and values from 1 to 40 bytes, separated and surrounded by each kind of white space,
  // so every scan ends at every offset of its word.
  const char* const gaps[] = {" ", "\n    ", "\t", "\r\n  ", "                   "};
  std::string text = "<r>";
  int element = 0;
  for (const char* gap : gaps) {
    text += "<e" + std::to_string(element++);
    for (int n = 1; n <= 40; ++n) {
      std::string name = "a";
      for (int i = 1; i < n; ++i) name += "bC_-.9:"[i % 7];
      std::string value;
      for (int i = 0; i < n; ++i) value += "xY z/&amp;"[i % 6];
      text += std::string(gap) + name + (n % 3 ? "=" : std::string(gap) + "=" + gap) + "'" + value + "'";
    }
    text += std::string(gap) + "/>";
  }
  text += "</r>";
  EXPECT_EQ(ours(text), theirs(text));
}

TEST(Xml, NamesThatDifferInOneByteSpreadOverATable) {
  // The hash a table of names indexes by its low bits: names alike but for one byte (a number at
  // the end, a letter in the middle) must not pile up in a few buckets.
  for (const std::string& base :
       {std::string("NativeURL"), std::string("FBNative_Loading_CustomID"), std::string("a")}) {
    for (const bool atEnd : {true, false}) {
      std::vector<bool> used(256);
      int distinct = 0;
      for (int i = 0; i < 100; ++i) {
        const std::string name = atEnd ? base + std::to_string(i) : std::to_string(i) + base;
        const std::size_t bucket = ql::xmlNameHash(name) & 255;
        if (!used[bucket]) ++distinct;
        used[bucket] = true;
      }
      // 100 random draws from 256 buckets fill some 83 of them.
      EXPECT_GE(distinct, 60) << base << (atEnd ? " with a number after it" : " with a number before it");
    }
  }
}

TEST(Xml, WhiteSpaceCommentsAndTheDeclarationMayStandAroundTheRoot) {
  // The first three bytes are the UTF-8 byte order mark, which may come before the declaration.
  ql::XmlDocument doc = ql::XmlDocument::parse("\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- a -->\n<r/>\n<!-- b -->\n");
  EXPECT_EQ(doc.root().name(), "r");
}

TEST(Xml, AnEmptyHandleAnswersNothing) {
  ql::XmlElement none;
  EXPECT_FALSE(none.valid());
  EXPECT_TRUE(none.children().empty());
  EXPECT_FALSE(none.attribute("a").has_value());
  EXPECT_EQ(none.name(), "");
}

TEST(Xml, DeepNestingIsReadWithoutRecursion) {
  std::string text;
  // A reader that called itself for each level would need 100000 nested calls here and could
  // exhaust the stack. Destroying doc at the end of the test has to cope with the same depth.
  for (int i = 0; i < 100000; ++i) text += "<a>";
  for (int i = 0; i < 100000; ++i) text += "</a>";
  ql::XmlDocument doc = ql::XmlDocument::parse(text);
  EXPECT_EQ(doc.root().children().size(), 1u);
}

}  // namespace
