// The XML reader: what counts as a document, attributes present, empty or absent, and children.
#include <gtest/gtest.h>

#include <string>

#include "platform/xml.h"

namespace {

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
      {"<r xmlns='urn:a'><IDs xmlns=''/></r>", "", 1},                // undeclared again
      {"<r xmlns:p='urn:p'><p:IDs/><IDs/></r>", "urn:p", 1},          // a prefix is not the default
      {"<r xmlns:p='urn:p'><IDs xmlnsx='urn:b'/></r>", "", 1},       // not a declaration
      {"<o xmlns='urn:o'><r xmlns='urn:r'><IDs/></r></o>", "urn:r", 0},  // nearest wins (root is <o>)
  };
  for (const Case& c : cases) {
    ql::XmlDocument doc = ql::XmlDocument::parse(c.doc);
    ql::XmlElement top = doc.root().name() == "o" ? doc.root().children().at(0) : doc.root();
    EXPECT_EQ(top.children().at(0).namespaceUri(), c.uri) << c.doc;
    EXPECT_EQ(top.childrenWithoutNamespace("IDs").size(), c.bare) << c.doc;
  }
}

TEST(Xml, TextsThatAreNotOneWellFormedDocumentAreRefused) {
  for (const char* text : {"", "   ", "plain text", "<a>", "<a></b>", "<a/><b/>", "<a/>tail", "<a x='1' x='2'/>",
                           "<a><b x='1' y='2' x='3'/></a>", "<a x=1/>", "x<a/>"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ql::XmlDocument::parse(text), ql::XmlError);
  }
}

TEST(Xml, RepeatedAttributesAreFoundInLargeElementsToo) {
  // Elements with many attributes take the hashed check; the repeat may stand anywhere.
  auto element = [](int count, int repeatAt) {
    std::string text = "<r><IDs";
    for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    if (repeatAt >= 0) text += " a" + std::to_string(repeatAt) + "='again'";
    return text + "/></r>";
  };
  for (int count : {3, 8, 9, 200, 5000}) {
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

TEST(Xml, WhiteSpaceCommentsAndTheDeclarationMayStandAroundTheRoot) {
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
  for (int i = 0; i < 100000; ++i) text += "<a>";
  for (int i = 0; i < 100000; ++i) text += "</a>";
  ql::XmlDocument doc = ql::XmlDocument::parse(text);
  EXPECT_EQ(doc.root().children().size(), 1u);
}

}  // namespace
