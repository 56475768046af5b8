// Test helpers for configuration documents: the fixture documents as editable attribute lists,
// rendered back to XML, and a fixture that returns the process to its first state.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "build_config.h"
#include "launch/quillonlocal.h"
#include "platform/android.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/web.h"
#include "platform/xml.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"
#include "startup/config_table.h"
#include "startup/quillon_ads.h"
#include "startup/utils_zeb_sdk.h"

using namespace quillon;

namespace configtest {

inline std::string fixturePath(const std::string& name) {
  return std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/config/" + name;
}

inline std::string readFixture(const std::string& name) {
  std::string text;
  std::string error;
  if (!ql::readFile(fixturePath(name), text, &error)) ADD_FAILURE() << "cannot read fixture " << name << ": " << error;
  return text;
}

inline std::string escape(std::string_view v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// One "IDs" element as an ordered attribute list.
class Ids {
 public:
  Ids() = default;
  // The first IDs element of a fixture document.
  static Ids fixture(const std::string& name) {
    Ids ids;
    ql::XmlDocument doc = ql::XmlDocument::parse(readFixture(name));
    for (const ql::XmlAttribute& a : doc.root().children("IDs").at(0).attributes())
      ids.attrs_.emplace_back(std::string(a.name), std::string(a.value));
    return ids;
  }
  Ids& set(const std::string& name, const std::string& value) {
    for (auto& [k, v] : attrs_)
      if (k == name) {
        v = value;
        return *this;
      }
    attrs_.emplace_back(name, value);
    return *this;
  }
  Ids& erase(const std::string& name) {
    std::erase_if(attrs_, [&](const auto& kv) { return kv.first == name; });
    return *this;
  }
  std::string get(const std::string& name) const {
    for (const auto& [k, v] : attrs_)
      if (k == name) return v;
    ADD_FAILURE() << "no attribute " << name;
    return {};
  }
  std::string element() const {
    std::string out = "  <IDs";
    for (const auto& [k, v] : attrs_) out += "\n    " + k + "=\"" + escape(v) + "\"";
    return out + "/>\n";
  }
  std::string xml() const { return document({*this}); }
  static std::string document(const std::vector<Ids>& elements) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n";
    for (const Ids& e : elements) out += e.element();
    return out + "</Config>\n";
  }

 private:
  std::vector<std::pair<std::string, std::string>> attrs_;
};

// Parses plain text in a stage, as the game hands a document to the parser.
inline void parseIn(XML stage, const std::string& xml) {
  Quillonlocal::xmltype = stage;
  QuillonAds::temp_parsingxml(xml);
}

// The row of the ConfigParseError that parsing raises, or -1 when it parses.
inline int stopRow(XML stage, const std::string& xml) {
  try {
    parseIn(stage, xml);
  } catch (const ConfigParseError& e) {
    return e.problem().row;
  }
  return -1;
}

// The names of one placement's order, by position.
inline std::vector<std::string> orderOf(int placement) {
  std::vector<std::pair<int, std::string>> found;
  for (const ADNetwork& n : QuillonAds::ni.idnetowrk.adnetwork)
    if (n.mp_id == placement) found.emplace_back(n.netowrk_adorder, n.network_adname);
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& [pos, name] : found) out.push_back(name);
  return out;
}

// Every test starts from the first state of the process: statics, settings, preferences, random.
class ConfigTest : public ::testing::Test {
 protected:
  ConfigTest() {
    quillon::sdk::resetAll();
    ql::settings().clear();
    ql::prefs().open("");
    ql::prefs().deleteAll();
    ql::random().seed(77);
  }
  ~ConfigTest() override {
    quillon::sdk::resetAll();
    ql::settings().clear();
  }
  ql::CaptureSink& logs() { return *capture_; }

  ql::ScopedCapture capture_;
};

}  // namespace configtest
