// Benchmark of the configuration parser: a complete global document (every attribute, ten
// pop-up entries, all address lists) parsed into the SDK state through the attribute table,
// against pugixml loading the same text alone and pugixml loading it and reading every
// attribute of its "IDs" elements, in the same run. Goal: the whole parse costs at most twice
// the bare load.
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "build_config.h"
#include "launch/quillonlocal.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/web.h"
#include "platform/xml.h"
#include "ratio_reporter.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"
#include "startup/quillon_ads.h"

using namespace quillon;

namespace {

const std::string& globalDocument() {
  static const std::string text = [] {
    std::string t, error;
    const std::string path = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/config/global_full.xml";
    if (!ql::readFile(path, t, &error)) {
      std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), error.c_str());
      std::exit(1);
    }
    return t;
  }();
  return text;
}

// The game's parse of a fetched global document: XML reader, then the table walk into AdIDs,
// QuillonAds and the order list, the stage bookkeeping and the final step.
void BM_ParseGlobal_Table(benchmark::State& state) {
  const std::string& text = globalDocument();
  quillon::sdk::resetAll();
  ql::settings().clear();
  ql::prefs().open("");  // in memory: the final step stores one preference
  for (auto _ : state) {
    Quillonlocal::xmltype = XML::Global;
    QuillonAds::temp_parsingxml(text);
    benchmark::DoNotOptimize(AdIDs::AdmobBannerID);
  }
  // The document must really have gone through every block.
  if (QuillonAds::arlistgif.size() != 10 || QuillonAds::arlistfullinster.size() != 10 ||
      AdIDs::NativePopupCount != 10 || QuillonAds::AUR.empty())
    state.SkipWithError("the document did not parse completely");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  quillon::sdk::resetAll();
}

// The same parse with a log sink listening, as in the game (which always writes its log): the
// pop-up lists then write a line per entry. The sink only counts, so what is measured is the
// making of the lines, not their output.
class CountingSink : public ql::LogSink {
 public:
  void write(const ql::LogLine& line) override { bytes_ += line.text.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

void BM_ParseGlobal_Table_Logging(benchmark::State& state) {
  const std::string& text = globalDocument();
  quillon::sdk::resetAll();
  ql::settings().clear();
  ql::prefs().open("");
  auto sink = std::make_shared<CountingSink>();
  ql::log::addSink(sink);
  for (auto _ : state) {
    Quillonlocal::xmltype = XML::Global;
    QuillonAds::temp_parsingxml(text);
    benchmark::DoNotOptimize(AdIDs::AdmobBannerID);
  }
  ql::log::removeSink(sink);
  if (QuillonAds::arlistgif.size() != 10 || AdIDs::NativePopupCount != 10 || sink->bytes() == 0)
    state.SkipWithError("the document did not parse completely");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  quillon::sdk::resetAll();
}

// The reference the goal names: pugixml loading the text, nothing else.
void BM_Pugixml_Load(benchmark::State& state) {
  const std::string& text = globalDocument();
  for (auto _ : state) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    if (!r) state.SkipWithError("pugixml refused the document");
    benchmark::DoNotOptimize(doc.first_child().internal_object());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A second reference: the load plus one pass over every attribute of the "IDs" elements, the
// least any reader of the document does with it.
void BM_Pugixml_LoadWalk(benchmark::State& state) {
  const std::string& text = globalDocument();
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) state.SkipWithError("pugixml refused the document");
    std::size_t total = 0;
    for (pugi::xml_node ids : doc.document_element().children("IDs"))
      for (pugi::xml_attribute a : ids.attributes()) total += std::char_traits<char>::length(a.value());
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The part of the parse that is the XML reader (ours: checks, attributes and hashes in one pass).
void BM_XmlReader(benchmark::State& state) {
  const std::string& text = globalDocument();
  for (auto _ : state) {
    ql::XmlDocument doc = ql::XmlDocument::parse(text);
    benchmark::DoNotOptimize(doc.root().valid());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ParseGlobal_Table);
BENCHMARK(BM_ParseGlobal_Table_Logging);
BENCHMARK(BM_XmlReader);
BENCHMARK(BM_Pugixml_Load);
BENCHMARK(BM_Pugixml_LoadWalk);

}  // namespace

int main(int argc, char** argv) {
  const quillon::sdk::StateOwner sdkState;  // this run's ad and configuration state
  return qlbench::runBenchmarks(argc, argv, [](const qlbench::RatioReporter& reporter) {
    const auto parse = reporter.time("BM_ParseGlobal_Table");
    const auto load = reporter.time("BM_Pugixml_Load");
    const auto walk = reporter.time("BM_Pugixml_LoadWalk");
    if (parse && load)
      std::printf(
          "global document (%zu bytes): parse %.2f us, pugixml load %.2f us, ratio (parse / load) %.2f "
          "(goal <= 2.0)\n",
          globalDocument().size(), *parse / 1000.0, *load / 1000.0, *parse / *load);
    if (const auto reader = reporter.time("BM_XmlReader"); reader && parse && load)
      std::printf("of which the XML reader %.2f us (ratio to the pugixml load %.2f)\n", *reader / 1000.0,
                  *reader / *load);
    if (const auto logging = reporter.time("BM_ParseGlobal_Table_Logging"); logging && load)
      std::printf("with a log sink listening %.2f us (ratio to the pugixml load %.2f)\n", *logging / 1000.0,
                  *logging / *load);
    if (parse && walk)
      std::printf("pugixml load and attribute walk %.2f us, ratio (parse / load+walk) %.2f\n", *walk / 1000.0,
                  *parse / *walk);
  });
}
