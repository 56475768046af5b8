// libFuzzer target: arbitrary bytes as a plain configuration document, parsed in each of the
// three stages as the game parses it and as the maker's check does. Unusable documents must end
// in the reader's or the parser's error, never a crash or undefined behaviour.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/runtime.h"
#include "platform/xml.h"
#include "sdk/state.h"
#include "startup/config_table.h"
#include "startup/quillon_ads.h"

using namespace quillon;

// The first byte picks the stage and whether the check's collecting walk runs too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const XML stages[] = {XML::Local, XML::AGlobal, XML::Global};
  const XML stage = stages[data[0] % 3];
  const bool check = (data[0] / 3) % 2 == 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  ql::resetAllStatics();
  const quillon::sdk::StateOwner owner;  // this input's own state
  quillon::sdk::state().startup.xmltype = stage;
  try {
    QuillonAds::temp_parsingxml(text);
  } catch (const ql::XmlError&) {
    return 0;  // not a document: nothing to check either
  } catch (const ConfigParseError& e) {
    if (!e.problem().stopsParse()) std::abort();  // only stopping problems may end the parse
  }
  if (check) {
    quillon::sdk::resetAll();
    quillon::sdk::state().startup.xmltype = stage;
    QuillonAds::xmlObj = std::make_shared<const ql::XmlDocument>(ql::XmlDocument::parse(text));
    ConfigDiagnostics diagnostics;
    QuillonAds::getIDs(&diagnostics);  // collects; must not throw
  }
  return 0;
}
