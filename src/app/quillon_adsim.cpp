// quillon-adsim: runs the real mediation manager, its adapters and the sandbox networks headless
// against configuration documents and a network profile for N placement calls, and prints what
// each placement showed, fell back to and requested. A game maker compares network orders and
// the round-robin modes with it before shipping a document.
//
// The run: the documents are parsed as the game parses them (the first as the local document,
// the next ones as the fetched documents that follow), the sandbox profile is installed, and an
// engine on a virtual clock gets an empty scene, the ad manager object (as the start-up scene
// creates it), a video button and two house-ad scenes that close themselves at once. Then the
// simulated game makes its calls, one per gap of game time, each drawn from the mix: selection,
// gameplay and exit interstitials (the manager's placement operations, as the call helpers reach
// them once their delay has run), a banner (Load_Banner_Ad, as a screen asks for one) and a
// rewarded video (the video button's press). Between calls the engine runs, the networks answer,
// and the simulated player closes every full-screen ad as soon as it can be closed (a rewarded
// video so watched to its end pays). What happens during a call and the game time after it is
// counted for that call's placement.
//
// Exit codes: 0 done; 1 a document, the pass phrase or the profile cannot be used (one line on
// standard error); 2 a command line that cannot be used.
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "ads/ad_manager_template.h"
#include "ads/ads_fb_banner_controller.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "ads/watch_video_caller.h"
#include "common/game_keys.h"
#include "content/command_line.h"
#include "launch/quillonlocal.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "sdk/ad_network.h"
#include "sdk/state.h"
#include "startup/agame_utils.h"
#include "startup/config_table.h"
#include "startup/quillon_ads.h"
#include "startup/string_cipher.h"
#include "startup/utils_zeb_sdk.h"

using namespace quillon;

namespace {

// Runs the game's own mediation on a virtual clock and turns what it did into a table, JSON, CSV
// or an HTML page. main() resets the shared SDK state, parseDocuments() fills it, simulate() plays
// the calls and returns a Result, and the output functions format it. SDK state and settings are
// process-wide, so a second run needs the same reset and parse first. Shows are counted from
// analytics events during a call, loads afterwards from the networks' request log. Failures travel
// as UsageError or InputError, which main() turns into exit code 2 or 1.
constexpr const char* kProgram = "quillon-adsim";

const char* const kUsage = "[options] DOCUMENT...";

quillon::cli::ManInfo manInfo() {
  quillon::cli::ManInfo m;
  m.section = 1;
  m.summary = "run the ad mediation against configuration documents and a sandbox network profile";
  m.description =
      "Parses the documents as the game does (the first as the local document, the next ones as the account and "
      "global documents the game fetches after it), makes N placement calls drawn from a mix on a virtual clock, "
      "closes every full-screen ad as a player would, and prints per placement the shows per network, house-ad "
      "shows, calls that showed nothing and loads requested.";
  m.sections = {
      {"Notes",
       "A call's cost is the manager's decision with the work it hands the sandbox networks (a load request, a "
       "show building its creative); the game time between calls is not in it.\n\nA banner once on screen stays "
       "until hidden (the house fallback hides it); a banner call that finds one up counts as \"already up\"."},
      {"Exit status",
       "0 done; 1 a document, the pass phrase, the profile or an output file cannot be used; 2 a command line that "
       "cannot be used."},
  };
  return m;
}

// Thrown for a command line that cannot be used; main() prints it with the usage line and returns
// 2. It does not derive from std::exception, so a handler for that type does not catch it.
struct UsageError {
  std::string message;
};
// Thrown when a document, the pass phrase, the profile or an output file fails; main() prints the
// message alone and returns 1. Like UsageError it needs its own handler.
struct InputError {
  std::string message;
};

// ---------------------------------------------------------------------------------------------
// Placements the simulated game calls

enum class Call { Selection, Gameplay, Exit, Banner, Rewarded };
// Must equal the number of Call enumerators, because the arrays here and in Options, Counts and
// Result are indexed by the enumerator's value.
constexpr int kCalls = 5;
// In the order of Call. These names are both what --mix, --order and --against accept and what the
// outputs print.
constexpr std::array<const char*, kCalls> kCallNames = {"selection", "gameplay", "exit", "banner", "rewarded"};
// Maps a Call value to the placement number the documents use. The two numberings are separate:
// use the Call value to index the counts and the placement number to look up an order.
constexpr std::array<int, kCalls> kCallPlacement = {AdPlacement::kSelection, AdPlacement::kGameplay, AdPlacement::kExit,
                                                    AdPlacement::kBanner, AdPlacement::kRewardedVideo};

// Matches the exact spelling, case included; an unknown name gives nullopt, so each caller can
// word its own error.
std::optional<int> callIndex(const std::string& name) {
  for (int i = 0; i < kCalls; ++i)
    if (name == kCallNames[static_cast<std::size_t>(i)]) return i;
  return std::nullopt;
}

// Networks as the counts name them.
enum Net { kAdmob, kFb, kUnity, kNets };
// depthOf() compares these texts with the entries of an order, so a spelling that differs from the
// documents' would make a network look absent from it.
constexpr std::array<const char*, kNets> kNetNames = {"admob", "fb", "unityad"};

int netOf(ql::ads::Network n) {
  switch (n) {
    case ql::ads::Network::AdMob: return kAdmob;
    case ql::ads::Network::AudienceNetwork: return kFb;
    case ql::ads::Network::UnityAds: return kUnity;
  }
  return kAdmob;
}

// The ad analytics events that mean "this network's ad was shown".
struct ShowEvent {
  const char* name;
  int net;
};
// Matched by exact text against the events of a call. If an adapter's event name changes without
// this table, its shows silently turn into "nothing shown".
constexpr ShowEvent kShowEvents[] = {
    {"ADShow Admob", kAdmob},        {"ADShow Facebook", kFb},        {"ADShow UnityAD", kUnity},
    {"ADShow Banner Admob", kAdmob}, {"ADShow Banner Facebook", kFb}, {"ADShow Banner unity", kUnity},
    {"RewardVideo Admob", kAdmob},   {"RewardVideo Facebook", kFb},   {"RewardVideo Unity", kUnity},
};
// A full-screen ad that cannot be closed for this long is left on screen and the run goes on.
constexpr double kMaxFullScreenSeconds = 600;
// House ads belong to no network, so their two events stay out of kShowEvents and go to counters
// of their own.
constexpr const char* kGifEvent = "ADShow Gif";
constexpr const char* kFullScreenEvent = "ADShow fullscreen";

// ---------------------------------------------------------------------------------------------
// Options

struct Options {
  std::vector<std::string> documents;
  bool plain = false;
  std::optional<std::string> passphraseFile;
  std::string profile = "default";
  std::vector<std::pair<std::string, std::string>> sets;
  long long calls = 1000;
  // Relative weights in Call order. They sum to 10 here, so about 4 calls in 10 are gameplay ones;
  // they need not sum to a fixed total.
  std::array<double, kCalls> mix = {2, 4, 1, 2, 1};
  double gap = 10;
  // With the default gap of 10 s this makes about 200 frames between two calls. A shorter frame
  // gives finer timing and a slower run.
  double frame = 0.05;
  std::uint64_t seed = 1;
  // Kept in command-line order, as simulate() applies them one after the other.
  std::vector<std::pair<int, std::string>> orders;   // placement number, order text
  std::vector<std::pair<int, std::string>> against;  // --against: the second run's orders
  std::optional<std::string> html;                   // --html FILE
  std::optional<std::string> csv;                    // --csv FILE
  // Holds only the names given on the command line; a name that is absent leaves the documents'
  // mode alone.
  std::map<std::string, bool> roundRobin;            // interstitial / banner / video
  bool houseGif = true;
  bool houseImage = true;
  // Tells a stock that was asked for from the default one, so warnAboutHouseStock() stays silent
  // about defaults.
  bool houseStockGiven = false;  // --house-stock named on the command line
  bool json = false;
  bool log = false;
  bool debugLog = false;
};

// Accepts what strtod() accepts, so "1e3" is 1000, but the whole text must be used up: "10s"
// fails. Empty text is tested apart, because strtod() would stop at its terminating zero and let
// it pass as 0. Infinity, NaN and an overflowing "1e999" are refused too, so callers only have to
// check their own range.
double number(const std::string& flag, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v)) throw UsageError{flag + " needs a number, not '" + text + "'"};
  return v;
}

// Keeps empty items: "a,,b" gives three and an empty text gives one empty item. Callers therefore
// meet the empty name and reject it as unknown instead of skipping it.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // When no comma follows, npos - start is still longer than the rest, and substr() cuts it at
    // the end of the text.
    out.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// Splash is accepted although the simulated game never calls it: its order can be set, but it has
// no Call value and so no counts.
int orderPlacement(const std::string& flag, const std::string& name) {
  if (auto i = callIndex(name)) return kCallPlacement[static_cast<std::size_t>(*i)];
  if (name == "splash") return AdPlacement::kSplash;
  throw UsageError{flag + ": unknown placement '" + name + "' (selection, gameplay, exit, banner, rewarded, splash)"};
}

// Splits at the first '='. The list itself is not checked here but handed on as text, so
// "gameplay=" is accepted and yields an empty order text.
std::pair<int, std::string> parseOrder(const std::string& flag, const std::string& kv) {
  const std::size_t eq = kv.find('=');
  if (eq == std::string::npos) throw UsageError{flag + " needs NAME=LIST, not '" + kv + "'"};
  return {orderPlacement(flag, kv.substr(0, eq)), kv.substr(eq + 1)};
}

// The option table. Each callback runs as its option is met, in command-line order.
void declareOptions(quillon::cli::Program& program, Options& o) {
  CLI::App& app = program.app;
  auto value = [&app](const char* name, const char* type, const std::string& help,
                      std::function<void(const std::string&)> f) {
    // trigger_on_parse() makes CLI11 run f at each occurrence, which lets the repeatable options
    // append and lets a later option override an earlier one. Without it the callbacks would wait
    // until the whole line had been read.
    app.add_option_function<std::string>(name, std::move(f), help)->type_name(type)->trigger_on_parse();
  };
  app.add_option("DOCUMENT", o.documents,
                 "parsed in order: the first as the local document, the next ones as the account and global "
                 "documents the game fetches after it");
  app.add_flag("--plain", o.plain, "the documents are plain XML (default: encrypted)");
  value("--passphrase-file", "FILE", "pass phrase of encrypted documents (default: the game's)",
        [&o](const std::string& v) { o.passphraseFile = v; });
  value("--profile", "NAME", "sandbox network profile: default, nofill, slow, flaky",
        [&o](const std::string& v) { o.profile = v; });
  value("--set", "KEY=VALUE", "profile override, e.g. ads.admob.interstitial.fill_rate=0.3 (repeatable)",
        [&o](const std::string& kv) {
          const std::size_t eq = kv.find('=');
          // An '=' in first place would leave an empty key. Only the first one splits, so the
          // value may contain more.
          if (eq == std::string::npos || eq == 0) throw UsageError{"--set needs KEY=VALUE, not '" + kv + "'"};
          const std::string key = kv.substr(0, eq);
          // The prefix test keeps --set away from the other settings, such as analytics.file,
          // which simulate() sets itself.
          if (key.rfind("ads.", 0) != 0) throw UsageError{"--set: '" + key + "' is not a sandbox setting (ads.*)"};
          o.sets.emplace_back(key, kv.substr(eq + 1));
        });
  value("--calls", "N", "placement calls (default 1000)", [&o](const std::string& v) {
    const double n = number("--calls", v);
    // Checked while the value is still a double, since casting one outside the range of long long
    // is undefined. The floor test refuses 2.5, which the cast would otherwise cut to 2.
    if (n < 0 || n != std::floor(n) || n > 1e9) throw UsageError{"--calls needs a whole number from 0 to 1e9"};
    o.calls = static_cast<long long>(n);
  });
  value(
      "--mix", "LIST",
      "weights of the calls, e.g. selection=2,gameplay=4,exit=1,banner=2,rewarded=1 (the default); a placement "
      "left out is not called",
      [&o](const std::string& v) {
        // Clearing the weights first makes the list complete in itself: "exit=1" leaves 0,0,1,0,0
        // and not the defaults with one change. A repeated --mix likewise replaces the earlier
        // one.
        o.mix.fill(0);
        for (const std::string& item : splitList(v)) {
          const std::size_t eq = item.find('=');
          const auto index = callIndex(item.substr(0, eq));
          // Without an '=' the whole item was looked up above, so a bare "exit" does find an
          // index; the test on eq is what rejects it.
          if (eq == std::string::npos || !index)
            throw UsageError{"--mix: '" + item + "' is not NAME=WEIGHT (selection, gameplay, exit, banner, rewarded)"};
          const double w = number("--mix " + item.substr(0, eq), item.substr(eq + 1));
          if (w < 0) throw UsageError{"--mix: weights cannot be negative"};
          o.mix[static_cast<std::size_t>(*index)] = w;
        }
      });
  value("--gap", "S", "game seconds between calls (default 10)", [&o](const std::string& v) {
    o.gap = number("--gap", v);
    if (o.gap < 0 || o.gap > 86400) throw UsageError{"--gap needs seconds from 0 to 86400"};
  });
  value("--frame", "S", "virtual frame length in seconds (default 0.05)", [&o](const std::string& v) {
    o.frame = number("--frame", v);
    // The lower bound matters: with a zero frame the virtual clock would stand still and runGap()
    // would wait forever.
    if (o.frame < 0.001 || o.frame > 1) throw UsageError{"--frame needs seconds from 0.001 to 1"};
  });
  value("--seed", "N", "seed of the networks' answers and of the call mix (default 1)", [&o](const std::string& v) {
    const double s = number("--seed", v);
    // The limit is 2^53. Up to there a double holds each whole number exactly, so the seed used is
    // the seed typed.
    if (s < 0 || s != std::floor(s) || s > 9007199254740992.0) throw UsageError{"--seed needs a whole number >= 0"};
    o.seed = static_cast<std::uint64_t>(s);
  });
  value("--order", "NAME=LIST",
        "replace a placement's network order, e.g. gameplay=admob,fb (selection, gameplay, exit, banner, rewarded, "
        "splash; repeatable)",
        [&o](const std::string& kv) { o.orders.push_back(parseOrder("--order", kv)); });
  value("--against", "NAME=LIST",
        "run the same seeded calls a second time with this order too and show both runs side by side "
        "(repeatable, like --order)",
        [&o](const std::string& kv) { o.against.push_back(parseOrder("--against", kv)); });
  // One loop declares both options. The callback copies mode because the loop variable is gone
  // when the parse runs. Both write the same map, so for one name the option that comes later on
  // the command line wins.
  for (const char* mode : {"--round-robin", "--ordered"})
    value(mode, "LIST",
          std::string(mode) == "--round-robin" ? "turn the round-robin mode on for interstitial, banner and/or video"
                                               : "turn it off for the same names",
          [&o, mode](const std::string& v) {
            for (const std::string& name : splitList(v)) {
              if (name != "interstitial" && name != "banner" && name != "video")
                throw UsageError{std::string(mode) + ": unknown mode '" + name + "' (interstitial, banner, video)"};
              o.roundRobin[name] = std::string(mode) == "--round-robin";
            }
          });
  value("--house-stock", "LIST", "house ads in stock: gif, image, both (default) or none", [&o](const std::string& v) {
    o.houseStockGiven = true;
    if (v == "both") {
      o.houseGif = o.houseImage = true;
    } else if (v == "none") {
      o.houseGif = o.houseImage = false;
    } else {
      // The list names what is in stock, so it starts from nothing. "both" and "none" are accepted
      // only as the whole value; "gif,none" ends in the error below.
      o.houseGif = o.houseImage = false;
      for (const std::string& s : splitList(v)) {
        if (s == "gif") o.houseGif = true;
        else if (s == "image") o.houseImage = true;
        else throw UsageError{"--house-stock: '" + s + "' (gif, image, both or none)"};
      }
    }
  });
  app.add_flag("--json", o.json, "print the result as JSON");
  value("--html", "FILE", "also write a self-contained report page (tables and inline SVG charts)",
        [&o](const std::string& v) { o.html = v; });
  value("--csv", "FILE", "also write the per placement and network counts as CSV, for a spreadsheet",
        [&o](const std::string& v) { o.csv = v; });
  app.add_flag("--log", o.log, "print the engine log to standard error");
  app.add_flag("--debug-log", o.debugLog, "... with the SDK debug log on (every step of every call)");
}

Options parseOptions(quillon::cli::Program& program, int argc, char** argv) {
  Options o;
  // The callbacks hold references to o, so it must stay in place until the parse is over. program
  // outlives it, but must not be parsed again after this function returns.
  declareOptions(program, o);
  if (const auto error = quillon::cli::parse(program, argc, argv)) throw UsageError{*error};
  // Returns ahead of the checks, so --help, --version and the manual page work without a document.
  if (program.help || program.version || program.manPage) return o;
  if (o.debugLog) o.log = true;
  if (o.documents.empty()) throw UsageError{"no configuration document given"};
  double total = 0;
  for (double w : o.mix) total += w;
  // The draw needs at least one positive weight. With --calls 0 nothing is drawn, so an empty mix
  // is let through.
  if (total <= 0 && o.calls > 0) throw UsageError{"--mix leaves no placement to call"};
  return o;
}

// ---------------------------------------------------------------------------------------------
// Documents

std::string readDocument(const std::string& path) {
  std::string text;
  ql::FileReadError why;
  if (!ql::readSmallFile(path, ql::kWebDocumentLimit, text, &why))
    throw InputError{"cannot read " + path + ": " + why.reason};
  return text;
}

// With --plain the result is empty and goes unused. A phrase file is read whole and loses only its
// trailing line breaks, so the newline an editor adds does not change the phrase: "abc\r\n"
// becomes "abc", while "abc " keeps its space.
std::string passPhrase(const Options& o) {
  if (o.plain) return {};
  if (!o.passphraseFile) return AGameUtils::Cipher_Passwords();
  std::string text = readDocument(*o.passphraseFile);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) throw InputError{"the pass phrase file " + *o.passphraseFile + " is empty"};
  return text;
}

// Parses the documents into the SDK state, as the start-up scene does: the local one first, each
// fetched one as it arrives.
void parseDocuments(const Options& o) {
  // Fetched before the loop, so an unusable phrase file fails before a document has changed the
  // SDK state.
  const std::string phrase = passPhrase(o);
  Quillonlocal::xmltype = XML::Local;
  for (std::size_t i = 0; i < o.documents.size(); ++i) {
    const std::string& path = o.documents[i];
    std::string text = readDocument(path);
    if (!o.plain) {
      try {
        text = StringCipher::Decrypt(text, phrase);
      } catch (const CipherError& e) {
        // A plain document given without --plain ends up here, hence the hint in the message.
        throw InputError{path + ": " + e.what() + " (give --plain for a plain document)"};
      }
    }
    try {
      if (i == 0) {
        QuillonAds::temp_parsingxml(text);
      } else {
        QuillonAds::isadIDS_loadcounter = 2;
        QuillonAds::setDataObj(text);
      }
    } catch (const std::exception& e) {
      // The parser's own message does not have to name the document, so the path is put in front;
      // with several documents that tells which one failed.
      throw InputError{path + ": " + e.what()};
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Counting

struct Counts {
  long long calls = 0;
  std::array<long long, kNets> shows{};
  long long houseGif = 0;
  long long houseImage = 0;
  // Calls without a show that also found no banner up. One call can raise several show events and
  // each is counted, so the shows and this figure need not add up to calls.
  long long nothing = 0;
  long long alreadyUp = 0;  // banner calls that found a banner on screen
  // Stays zero while the calls run; simulate() fills it and fills from the request log at the end.
  std::array<long long, kNets> loads{};
  std::array<long long, kNets> fills{};  // loads the network answered with an ad
  // Covers the call and the game time after it, so it can hold shows that the counters above,
  // taken from the call alone, do not.
  std::map<std::string, long long> events;
  // Real time spent inside the calls, without the frames between them.
  double decisionSeconds = 0;
};

// The analytics sink of the run: every ad analytics event (its Flurry half) counts for the
// placement whose call or gap is running; events before the first call count as start-up.
class EventCounter : public ql::analytics::Sink {
 public:
  void record(const ql::analytics::Event& e) override {
    if (e.sdk != ql::analytics::Sdk::Flurry) return;
    // A negative current means that no call has been made yet. The test has to come before the
    // cast, which would turn -1 into a huge index.
    std::map<std::string, long long>& into = current < 0 ? startup : counts[static_cast<std::size_t>(current)].events;
    ++into[e.name];
    // The map cannot tell the call from the gap after it. This list holds the call's own events,
    // and only they decide what the call showed.
    if (inCall) callEvents.push_back(e.name);
  }
  // Index of the Call being counted, -1 before the first one. It stays set through the gap, so
  // late answers still go to the call that came before them.
  int current = -1;
  bool inCall = false;
  std::vector<std::string> callEvents;
  std::array<Counts, kCalls> counts;
  std::map<std::string, long long> startup;
};

// Counts the error lines of the run ("Ads Not Initialized" and the like).
class ErrorCounter : public ql::LogSink {
 public:
  void write(const ql::LogLine& line) override {
    if (line.level == ql::LogLevel::Error) ++errors;
  }
  long long errors = 0;
};

// What one run leaves behind, copied out of the sinks and the SDK state. The copy lets the base
// run's figures survive the reset that precedes the --against run.
struct Result {
  std::array<Counts, kCalls> counts;
  // Stored as text because comparisonTable() needs both runs' orders after the SDK state has moved
  // on to the second.
  std::array<std::string, kCalls> order;  // each placement's order and mode in this run
  std::array<std::string, kCalls> mode;
  std::array<long long, kNets> startupFills{};
  long long errors = 0;
  std::map<std::string, long long> startupEvents;
  std::array<long long, kNets> startupLoads{};
  long long totalEarning = 0;
  double wallSeconds = 0;
  double gameSeconds = 0;
};

// ---------------------------------------------------------------------------------------------
// The run

std::string orderText(int mp_id);
std::string modeOf(int kind);

// One run of the calls. With `orders` (the --against run) those orders replace the ones of
// the documents and of --order.
Result simulate(const Options& o, const std::vector<std::pair<int, std::string>>& orders) {
  ql::settings().set("analytics.file", "false");
  ql::settings().set("ads.profile", o.profile);
  // The profile and its overrides must be set before configure(), which is where an unusable value
  // surfaces as a SettingsError.
  for (const auto& [k, v] : o.sets) ql::settings().set(k, v);
  try {
    ql::ads::configure();
  } catch (const ql::SettingsError& e) {
    throw InputError{std::string("profile: ") + e.what()};
  }
  // Applied after the documents were parsed, so the command line wins. Entries run in sequence,
  // and a later one for the same placement therefore acts on top of an earlier one.
  for (const auto& [mp, text] : orders) QuillonAds::setdata_orderstring(mp, text);
  for (const auto& [mode, on] : o.roundRobin) {
    if (mode == "interstitial") QuillonAds::Ad_RoundRobin = on;
    if (mode == "banner") QuillonAds::BannerAd_RoundRobin = on;
    if (mode == "video") QuillonAds::VideoAd_RoundRobin = on;
  }
  // The hooks are static and outlive this function, so the lambdas copy their flag instead of
  // referring to the options.
  HouseAdStock::gifCount = [gif = o.houseGif] { return gif ? 1 : 0; };
  HouseAdStock::fullScreenFirstAvailable = [image = o.houseImage] { return image; };

  auto counter = std::make_shared<EventCounter>();
  auto errors = std::make_shared<ErrorCounter>();
  ql::analytics::addSink(counter);
  ql::log::addSink(errors);
  // Removes both sinks on each way out, exceptions included. Left registered, the base run's
  // counters would go on receiving the events of the --against run.
  struct SinkGuard {
    std::shared_ptr<EventCounter> events;
    std::shared_ptr<ErrorCounter> errors;
    ~SinkGuard() {
      ql::analytics::removeSink(events);
      ql::log::removeSink(errors);
    }
  } guard{counter, errors};

  // The stored total may already hold earnings, so the result is a difference: 300 before and 500
  // after count as 200.
  const int earningBefore = ql::prefs().getInt("TotalEarning", 0);
  // The generator is shared by the process. Seeding it before the engine and its objects exist
  // gives both runs the same starting point.
  ql::random().seed(o.seed);
  // The virtual clock moves on by one frame length per frame instead of following real time, so
  // long stretches of game time can pass quickly.
  ql::Engine engine(std::make_unique<ql::VirtualClock>(o.frame));
  engine.registerScene({0, "Simulation", [](ql::Scene&) {}});
  // The house-ad scenes 2 and 3 are empty here: the simulated player closes them (below).
  for (int index : {quillon::kGifHouseAdScene, quillon::kFullScreenHouseAdScene})
    engine.registerScene({index, "HouseAd", [](ql::Scene&) {}});
  engine.loadSceneNow(0);
  ql::analytics::facebookInit();
  engine.instantiate(adManagerTemplate());
  // The simulated press calls showvideo() on this component directly. The same component receives
  // the completed video and pays the coins that the result reports as earnings.
  WatchVideoCaller& button = engine.createObject("WatchVideoButton").addComponent<WatchVideoCaller>();

  // The simulated player closes a full-screen ad as soon as its close button is up, and a house
  // ad at once, as its close button does: crossbtn, then the scene goes.
  auto closeFullScreen = [&engine] {
    // The loop ends when no creative is up or when its close button cannot be clicked yet; in the
    // second case the next frame tries again. After a successful close it tests once more, in case
    // another creative has taken the place.
    while (ql::ads::fullScreenCreative() && ql::ui::click(ql::ads::kCreativeClose)) {}
    for (int index : {quillon::kGifHouseAdScene, quillon::kFullScreenHouseAdScene}) {
      ql::Scene* house = engine.sceneByIndex(index);
      if (!house || !house->isLoaded()) continue;
      AdsMainManagerController::raise_fullinster_crossbtn_Event();
      engine.unloadScene(index);
    }
  };

  // Runs at least one frame even with --gap 0, so the engine moves on and answers can arrive
  // between two calls. The end time is fixed at the start: a gap of 10 s begun at 30 s lasts until
  // the clock reaches 40 s.
  auto runGap = [&] {
    const double until = engine.clock().now() + o.gap;
    do {
      engine.runFrame();
      closeFullScreen();
    } while (engine.clock().now() < until);
  };
  runGap();  // the game's start before its first call: the adapters' first loads answer

  // The mix has a generator of its own. Another order makes the networks draw a different number
  // of values from ql::random(); sharing it would change which calls follow, and the two runs
  // would no longer make the same ones. The constant only separates this seed from the one given
  // to ql::random().
  std::mt19937_64 mixRng(o.seed ^ 0x5851F42D4C957F2Dull);
  std::discrete_distribution<int> pick(o.mix.begin(), o.mix.end());
  // callTimes and callKinds are parallel, with one entry per call. The times never decrease, which
  // the binary search after the loop relies on.
  std::vector<double> callTimes;
  std::vector<int> callKinds;
  callTimes.reserve(static_cast<std::size_t>(o.calls));
  callKinds.reserve(static_cast<std::size_t>(o.calls));
  const auto wallStart = std::chrono::steady_clock::now();

  for (long long n = 0; n < o.calls; ++n) {
    const int kind = pick(mixRng);
    Counts& c = counter->counts[static_cast<std::size_t>(kind)];
    AdsMainManagerController& mm = AdsMainManagerController::instance.checked();
    // Must be read before the call, since the call may itself bring a banner up. The test on kind
    // comes first, so other calls do not look at the banner adapters.
    const bool bannerUp =
        kind == static_cast<int>(Call::Banner) && (AdsManagerMainMenu::instance.checked().is_admobban_show ||
                                                   AdsFB_BannerController::instance.checked().is_fb_bannershow);
    if (bannerUp) ++c.alreadyUp;
    // Set ahead of the call, so that events raised inside it already count for this placement.
    counter->current = kind;
    counter->inCall = true;
    counter->callEvents.clear();
    // Taken before the call, so a request the call makes in the same instant has a time equal to
    // this one and is matched to it.
    callTimes.push_back(engine.time().realtimeSinceStartup);
    callKinds.push_back(kind);
    // Only the switch lies between the two clock readings; picking the call and sorting its events
    // stay out of the cost.
    const auto t0 = std::chrono::steady_clock::now();
    switch (static_cast<Call>(kind)) {
      case Call::Selection: mm.Load_Instertitial_Selection_Ad(); break;
      case Call::Gameplay: mm.Load_Instertitial_GP_Ad(); break;
      case Call::Exit: mm.Load_Instertitial(); break;
      case Call::Banner: mm.Load_Banner_Ad(); break;
      case Call::Rewarded: button.showvideo(); break;
    }
    c.decisionSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    counter->inCall = false;
    ++c.calls;
    bool shown = false;
    // Each event is looked up, not just the first, so a call that raised two show events adds two
    // shows.
    for (const std::string& e : counter->callEvents) {
      for (const ShowEvent& s : kShowEvents)
        if (e == s.name) {
          ++c.shows[static_cast<std::size_t>(s.net)];
          shown = true;
        }
      if (e == kGifEvent) ++c.houseGif, shown = true;
      if (e == kFullScreenEvent) ++c.houseImage, shown = true;
    }
    // A call that found a banner up is already in alreadyUp; without the second test it would
    // appear as "nothing shown" too.
    if (!shown && !bannerUp) ++c.nothing;
    // The player closes what shows as soon as it can be closed (a rewarded video pays then);
    // the game goes on for the gap after that, while the networks answer.
    const double limit = engine.clock().now() + kMaxFullScreenSeconds;
    // The time limit keeps an ad whose close button never comes up from holding the run forever.
    // The gap starts only after this loop, so a long video does not shorten it.
    while (ql::ads::fullScreenCreative() && engine.clock().now() < limit) {
      engine.runFrame();
      closeFullScreen();
    }
    runGap();
  }
  // The request log and the counters are read next, so answers still on their way are waited for,
  // and two more frames let the engine handle them.
  ql::ads::waitForEvents();
  engine.runFrames(2);

  Result r;
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  r.gameSeconds = engine.clock().now();
  // Loads: each request counts for the last call made at or before its time.
  for (const ql::ads::RequestRecord& q : ql::ads::requests()) {
    // upper_bound() finds the first call made after the request, and the one before it owns the
    // request. With calls at 10 s and 20 s, requests at 12 s and at 20 s belong to the first and
    // the second call. A request at 5 s gives begin(), where no earlier call exists, and counts as
    // start-up.
    const auto it = std::upper_bound(callTimes.begin(), callTimes.end(), q.time);
    const std::size_t net = static_cast<std::size_t>(netOf(q.network));
    if (it == callTimes.begin()) {
      ++r.startupLoads[net];
      if (q.filled) ++r.startupFills[net];
    } else {
      Counts& c =
          counter->counts[static_cast<std::size_t>(callKinds[static_cast<std::size_t>(it - callTimes.begin() - 1)])];
      ++c.loads[net];
      if (q.filled) ++c.fills[net];
    }
  }
  r.counts = counter->counts;
  r.startupEvents = counter->startup;
  // The preference holds the running total that the video button's payments add to; subtracting
  // the value from before the run leaves this run's pay.
  r.totalEarning = ql::prefs().getInt("TotalEarning", 0) - earningBefore;
  r.errors = errors->errors;
  // Read while the SDK state still describes this run; resetAll() before another run would lose
  // it.
  for (int k = 0; k < kCalls; ++k) {
    r.order[static_cast<std::size_t>(k)] = orderText(kCallPlacement[static_cast<std::size_t>(k)]);
    r.mode[static_cast<std::size_t>(k)] = modeOf(k);
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Output

std::string orderText(int mp_id) {
  // The order number leads the pair, so sorting puts the networks in the sequence the placement
  // tries them: (2, "admob") and (1, "fb") give "fb,admob". A placement without entries gives an
  // empty text, and the callers choose the word for it.
  std::vector<std::pair<int, std::string>> names;
  for (const ADNetwork& n : QuillonAds::ni.idnetowrk.adnetwork)
    if (n.mp_id == mp_id) names.emplace_back(n.netowrk_adorder, n.network_adname);
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& [pos, name] : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

// Relies on Selection, Gameplay and Exit being the first three enumerators, as they share the
// interstitial switch. A new Call placed among them would take that mode too.
std::string modeOf(int kind) {
  if (kind <= static_cast<int>(Call::Exit)) return QuillonAds::Ad_RoundRobin ? "round robin" : "ordered";
  if (kind == static_cast<int>(Call::Banner)) return QuillonAds::BannerAd_RoundRobin ? "round robin" : "ordered";
  return QuillonAds::VideoAd_RoundRobin ? "round robin" : "ordered";
}

long long totalCalls(const Result& r) {
  long long n = 0;
  for (const Counts& c : r.counts) n += c.calls;
  return n;
}

// Divides the summed time by the summed calls, so a placement weighs as much as it was called:
// 0.002 s over 1000 calls is 2 us. A run without calls gives 0.
double decisionMicros(const Result& r) {
  double s = 0;
  for (const Counts& c : r.counts) s += c.decisionSeconds;
  const long long n = totalCalls(r);
  return n ? s * 1e6 / static_cast<double>(n) : 0;
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto u = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') out += std::string("\\") + ch;
    else if (u < 0x20) out += fmt::format("\\u{:04x}", u);
    else out += ch;
  }
  return out + "\"";
}

std::string jsonEvents(const std::map<std::string, long long>& events) {
  std::string out = "{";
  for (const auto& [name, n] : events)
    out += (out.size() > 1 ? ", " : "") + jsonString(name) + ": " + std::to_string(n);
  return out + "}";
}

std::string jsonNets(const std::array<long long, kNets>& v) {
  // Doubled braces are how fmt writes a literal one. The three values follow the order of Net.
  return fmt::format("{{\"admob\": {}, \"fb\": {}, \"unityad\": {}}}", v[0], v[1], v[2]);
}

// Takes the orders and modes from the live SDK state rather than from r, so it must run before
// resetAll() prepares the next run. The text is built completely and written in one piece.
void printJson(const Options& o, const Result& r) {
  std::string out = "{\n";
  out += fmt::format("  \"calls\": {},\n  \"profile\": {},\n  \"seed\": {},\n  \"gap\": {},\n", totalCalls(r),
                     jsonString(o.profile), o.seed, o.gap);
  out += fmt::format("  \"game_seconds\": {:.3f},\n  \"wall_seconds\": {:.3f},\n", r.gameSeconds, r.wallSeconds);
  out += fmt::format("  \"calls_per_second\": {:.1f},\n  \"call_us\": {:.3f},\n",
                     r.wallSeconds > 0 ? static_cast<double>(totalCalls(r)) / r.wallSeconds : 0.0, decisionMicros(r));
  out += fmt::format("  \"total_earning\": {},\n  \"errors_logged\": {},\n", r.totalEarning, r.errors);
  out += "  \"startup\": {\"loads\": " + jsonNets(r.startupLoads) + ", \"events\": " + jsonEvents(r.startupEvents) +
         "},\n";
  out += "  \"placements\": {";
  for (int k = 0; k < kCalls; ++k) {
    const Counts& c = r.counts[static_cast<std::size_t>(k)];
    // The separator goes in front of each entry but the first, which leaves no trailing comma, as
    // JSON forbids one.
    out += k ? ",\n" : "\n";
    out +=
        fmt::format("    \"{}\": {{\"placement\": {}, \"order\": {}, \"mode\": {}, \"calls\": {}, ",
                    kCallNames[static_cast<std::size_t>(k)], kCallPlacement[static_cast<std::size_t>(k)],
                    jsonString(orderText(kCallPlacement[static_cast<std::size_t>(k)])), jsonString(modeOf(k)), c.calls);
    out += "\"shows\": " + jsonNets(c.shows) + ", ";
    out += fmt::format("\"house\": {{\"gif\": {}, \"fullscreen\": {}}}, \"nothing\": {}, ", c.houseGif, c.houseImage,
                       c.nothing);
    if (k == static_cast<int>(Call::Banner)) out += fmt::format("\"already_up\": {}, ", c.alreadyUp);
    out += "\"loads\": " + jsonNets(c.loads) + ", \"fills\": " + jsonNets(c.fills) + ", ";
    out += fmt::format("\"call_us\": {:.3f}, ", c.calls ? c.decisionSeconds * 1e6 / static_cast<double>(c.calls) : 0.0);
    out += "\"events\": " + jsonEvents(c.events) + "}";
  }
  out += "\n  }\n}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// Like printJson() it reads the orders and modes from the live SDK state, so it has to be called
// right after its own run.
void printTable(const Options& o, const Result& r) {
  std::string out = fmt::format("quillon-adsim: {} calls, profile {}, seed {}, {} s of game time between calls\n\n",
                                totalCalls(r), o.profile, o.seed, o.gap);
  for (int k = 0; k < kCalls; ++k) {
    const Counts& c = r.counts[static_cast<std::size_t>(k)];
    const int mp = kCallPlacement[static_cast<std::size_t>(k)];
    const std::string order = orderText(mp);
    out += fmt::format("{} (placement {}, {}, order {}): {} calls\n", kCallNames[static_cast<std::size_t>(k)], mp,
                       modeOf(k), order.empty() ? "empty" : order, c.calls);
    // A placement that was never called keeps its heading line only. Skipping the rest also keeps
    // the cost per call below from dividing by zero.
    if (c.calls == 0) {
      out += "\n";
      continue;
    }
    out += fmt::format("  {:<14}{:>10}{:>10}{:>10}\n", "", "admob", "fb", "unityad");
    out += fmt::format("  {:<14}{:>10}{:>10}{:>10}\n", "shows", c.shows[0], c.shows[1], c.shows[2]);
    out += fmt::format("  {:<14}{:>10}{:>10}{:>10}\n", "loads", c.loads[0], c.loads[1], c.loads[2]);
    // Again relies on the interstitial calls coming first in Call; banner and rewarded calls get
    // no house-ad line here.
    if (k <= static_cast<int>(Call::Exit))
      out += fmt::format("  {:<14}gif {}, full-screen image {}\n", "house ads", c.houseGif, c.houseImage);
    out += fmt::format("  {:<14}{}\n", "nothing shown", c.nothing);
    if (k == static_cast<int>(Call::Banner)) out += fmt::format("  {:<14}{}\n", "already up", c.alreadyUp);
    out +=
        fmt::format("  {:<14}{:.2f} us a call\n", "call cost", c.decisionSeconds * 1e6 / static_cast<double>(c.calls));
    out += "  events\n";
    for (const auto& [name, n] : c.events) out += fmt::format("    {:<34}{:>10}\n", name, n);
    out += "\n";
  }
  out += fmt::format("start-up loads: admob {}, fb {}, unityad {}\n", r.startupLoads[0], r.startupLoads[1],
                     r.startupLoads[2]);
  out += fmt::format("rewarded earnings (\"TotalEarning\"): {}\n", r.totalEarning);
  out += fmt::format("error lines logged: {}\n", r.errors);
  out += fmt::format(
      "{:.1f} s of game time in {:.2f} s: {:.0f} calls a second, one call {:.2f} us "
      "(the decision with the sandbox networks' loads and shows)\n",
      r.gameSeconds, r.wallSeconds, r.wallSeconds > 0 ? static_cast<double>(totalCalls(r)) / r.wallSeconds : 0.0,
      decisionMicros(r));
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// ---------------------------------------------------------------------------------------------
// The report page and the CSV file

// A run's figures as the report shows them. Earnings are the rewarded videos' pay
// ("TotalEarning"), so they belong to the rewarded placement.
struct Run {
  std::string name;  // "base", "against"
  // Not owned: the Result lives in main() and must outlast the writing of the reports.
  const Result* result = nullptr;
};

// A whole of zero gives 0, so callers that must tell "nothing asked" from "none filled" test it
// themselves, as rateText() does.
double percent(long long part, long long whole) {
  return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// "87.5 %", or a dash when nothing was asked.
std::string rateText(long long part, long long whole) {
  // The dash is an HTML entity, so this text belongs in the page only and must not pass through
  // html(), which would escape its ampersand.
  return whole > 0 ? fmt::format("{:.1f} %", percent(part, whole)) : std::string("&ndash;");
}

// Zero for the other placements, so the earnings of the placement rows add up to the run's total.
long long earningsOf(const Result& r, int kind) {
  return kind == static_cast<int>(Call::Rewarded) ? r.totalEarning : 0;
}

// Fits element text and quoted attribute values alike, as both kinds of quote are replaced. It
// works on one input character at a time, so the ampersands it writes are not escaped again: "a<b"
// becomes "a&lt;b". Text that is already markup must not go through it.
std::string html(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// CSV field: quoted when it holds a comma, a quote or a line break; a leading = + - @ is
// prefixed with a quote mark so a spreadsheet does not take an order or a name for a formula.
std::string csvField(const std::string& text) {
  std::string t = text;
  // Done before the quoting test, so the mark ends up inside the quotes: =a,b is written as
  // "'=a,b".
  if (!t.empty() && (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@')) t = "'" + t;
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string out = "\"";
  // Inside a quoted field a quote is written twice, the usual CSV form.
  for (const char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The way back from a placement number to its name, for the --against entries, which hold only the
// number. Splash is handled apart because it is not in kCallPlacement.
std::string placementName(int mp) {
  for (int k = 0; k < kCalls; ++k)
    if (kCallPlacement[static_cast<std::size_t>(k)] == mp) return kCallNames[static_cast<std::size_t>(k)];
  return mp == AdPlacement::kSplash ? "splash" : fmt::format("placement {}", mp);
}

// Where in a placement's order each network stands (1 first), 0 when it is not in it.
int depthOf(const std::string& order, int net) {
  // Counts the items passed, so for "fb,admob" the network admob gives 2. An empty order splits
  // into one empty item, which matches no network and ends in 0.
  int position = 0;
  for (const std::string& name : splitList(order)) {
    ++position;
    if (name == kNetNames[static_cast<std::size_t>(net)]) return position;
  }
  return 0;
}

// In the order of Net, so a network keeps its colour in both runs' charts.
constexpr std::array<const char*, kNets> kNetColours = {"#3b78c4", "#e08a2e", "#4aa564"};

// A grouped bar chart: one group per placement, one bar per series.
std::string barChart(const std::string& title, const std::vector<std::string>& groups,
                     const std::vector<std::string>& series, const std::vector<std::string>& colours,
                     const std::vector<std::vector<long long>>& values /* [group][series] */) {
  const int width = 760, height = 260, left = 50, bottom = 40, top = 30;
  // Starts at 1 instead of 0, because bar heights are divided by it and a run without shows would
  // otherwise divide by zero.
  long long most = 1;
  for (const auto& g : values)
    for (long long v : g) most = std::max(most, v);
  const double plotH = height - bottom - top;
  // Five groups get (760 - 50 - 10) / 5 = 140 units each. 16 of them are the space between groups,
  // which leaves four series (140 - 16) / 4 = 31 each. The max() calls guard against empty lists.
  const double groupW =
      static_cast<double>(width - left - 10) / static_cast<double>(std::max<std::size_t>(1, groups.size()));
  const double barW = (groupW - 16) / static_cast<double>(std::max<std::size_t>(1, series.size()));
  std::string svg = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" role=\"img\" "
      "aria-label=\"{2}\"><title>{2}</title>",
      width, height, html(title));
  svg += fmt::format("<text x=\"{}\" y=\"18\" class=\"t\">{}</text>", left, html(title));
  for (int i = 0; i <= 4; ++i) {
    // SVG counts y downwards, so the zero line is at 30 + 190 = 220 and the top line, i = 4, at
    // 30.
    const double y = top + plotH - plotH * i / 4.0;
    svg += fmt::format("<line x1=\"{}\" x2=\"{}\" y1=\"{:.1f}\" y2=\"{:.1f}\" class=\"g\"/>", left, width - 10, y, y);
    // Labels are rounded to whole counts while the lines are not: with a maximum of 10 the second
    // line stands for 2.5 and reads 3.
    svg += fmt::format("<text x=\"{}\" y=\"{:.1f}\" class=\"a\" text-anchor=\"end\">{}</text>", left - 4, y + 4,
                       static_cast<long long>(std::llround(static_cast<double>(most) * i / 4.0)));
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const double x0 = left + groupW * static_cast<double>(g) + 8;
    for (std::size_t k = 0; k < series.size(); ++k) {
      // Each group must hold a value for each series; the row is indexed without a check.
      const long long v = values[g][k];
      const double h = plotH * static_cast<double>(v) / static_cast<double>(most);
      // A rect is placed by its top edge, so y is the zero line minus the height. Two units are
      // left between bars, and max() keeps the width positive when many series make them narrow.
      // The nested title is what a browser shows as a tooltip.
      svg += fmt::format(
          "<rect x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{:.1f}\" fill=\"{}\"><title>{} {}: "
          "{}</title></rect>",
          x0 + barW * static_cast<double>(k), top + plotH - h, std::max(1.0, barW - 2), h, colours[k % colours.size()],
          html(groups[g]), html(series[k]), v);
    }
    svg += fmt::format("<text x=\"{:.1f}\" y=\"{}\" class=\"a\" text-anchor=\"middle\">{}</text>",
                       x0 + (groupW - 16) / 2, height - bottom + 16, html(groups[g]));
  }
  double lx = left;
  for (std::size_t k = 0; k < series.size(); ++k) {
    svg += fmt::format("<rect x=\"{:.1f}\" y=\"{}\" width=\"10\" height=\"10\" fill=\"{}\"/>", lx, height - 14,
                       colours[k % colours.size()]);
    svg += fmt::format("<text x=\"{:.1f}\" y=\"{}\" class=\"a\">{}</text>", lx + 14, height - 5, html(series[k]));
    // The text's real width is not known here, so 7 units per character is an estimate: "admob"
    // moves the next entry on by 24 + 35 = 59.
    lx += 24 + 7.0 * static_cast<double>(series[k].size());
  }
  return svg + "</svg>";
}

std::string runCharts(const Run& run) {
  const Result& r = *run.result;
  std::vector<std::string> groups(kCallNames.begin(), kCallNames.end());
  std::vector<std::vector<long long>> shows;
  // The values must stand in the order of the series names passed below; house ads of both kinds
  // share the last bar.
  for (const Counts& c : r.counts) shows.push_back({c.shows[0], c.shows[1], c.shows[2], c.houseGif + c.houseImage});
  std::string out = barChart("Shows by network (" + run.name + ")", groups, {"admob", "fb", "unityad", "house"},
                             {kNetColours[0], kNetColours[1], kNetColours[2], "#9a6cc2"}, shows);
  // How deep the waterfall went: the position in the order of the network that showed.
  std::vector<std::vector<long long>> depth;
  for (int k = 0; k < kCalls; ++k) {
    const Counts& c = r.counts[static_cast<std::size_t>(k)];
    std::vector<long long> row(5, 0);  // 1st, 2nd, 3rd or later, house, nothing
    for (int n = 0; n < kNets; ++n) {
      const int d = depthOf(r.order[static_cast<std::size_t>(k)], n);
      if (c.shows[static_cast<std::size_t>(n)] > 0)
        row[static_cast<std::size_t>(d <= 0 ? 2 : std::min(d, 3) - 1)] += c.shows[static_cast<std::size_t>(n)];
    }
    row[3] = c.houseGif + c.houseImage;
    row[4] = c.nothing;
    depth.push_back(row);
  }
  out += barChart("How deep the waterfall went (" + run.name + ")", groups,
                  {"1st in order", "2nd", "3rd or later", "house ad", "nothing"},
                  {"#2f8f5b", "#8fbf4d", "#e0c040", "#9a6cc2", "#c44e4e"}, depth);
  return out;
}

std::string runTable(const Run& run) {
  const Result& r = *run.result;
  std::string out =
      "<table><thead><tr><th>placement</th><th>order</th><th>network</th><th>requests</th><th>fills</th>"
      "<th>fill rate</th><th>shows</th><th>house fallbacks</th><th>nothing shown</th><th>earnings</th></tr>"
      "</thead><tbody>";
  for (int k = 0; k < kCalls; ++k) {
    const Counts& c = r.counts[static_cast<std::size_t>(k)];
    const std::string placement =
        fmt::format("{} <small>({} calls, {})</small>", kCallNames[static_cast<std::size_t>(k)], c.calls,
                    html(r.mode[static_cast<std::size_t>(k)]));
    // Each placement takes three rows, one per network. Cells that hold for the whole placement
    // are written in the first row only and span the others, so their rowspan of 3 has to follow
    // kNets.
    for (int n = 0; n < kNets; ++n) {
      const auto i = static_cast<std::size_t>(n);
      out += "<tr>";
      if (n == 0)
        out += fmt::format(
            "<td rowspan=\"3\" class=\"l\">{}</td><td rowspan=\"3\" class=\"l\"><code>{}</code></td>", placement,
            html(r.order[static_cast<std::size_t>(k)].empty() ? "(empty)" : r.order[static_cast<std::size_t>(k)]));
      out += fmt::format("<td class=\"l\">{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td>", kNetNames[i],
                         c.loads[i], c.fills[i], rateText(c.fills[i], c.loads[i]), c.shows[i]);
      // Written after the network's cells because HTML fills columns from left to right; these
      // belong at the right end of the row.
      if (n == 0)
        out += fmt::format("<td rowspan=\"3\">gif {}, image {}</td><td rowspan=\"3\">{}</td><td rowspan=\"3\">{}</td>",
                           c.houseGif, c.houseImage, c.nothing, earningsOf(r, k));
      out += "</tr>";
    }
  }
  return out + "</tbody></table>";
}

// The two runs side by side: each figure of the base run, of the other run and the change.
std::string comparisonTable(const Result& a, const Result& b) {
  std::string out =
      "<table><thead><tr><th>placement</th><th>figure</th><th>base</th><th>against</th><th>change</th>"
      "</tr></thead><tbody>";
  // x or y below 0: a rate of nothing asked.
  auto row = [&out](const std::string& figure, double x, double y, bool isPercent) {
    // A rate's change is the difference of two percentages, not a ratio: 40.0 % to 62.5 % reads
    // +22.5. The class only follows the sign, so "up" is also used for figures where more is
    // worse, such as "nothing shown".
    const double d = y - x;
    const char* cls = d > 0 ? "up" : d < 0 ? "down" : "same";
    auto value = [isPercent](double v) {
      return v < 0 ? std::string("&ndash;") : isPercent ? fmt::format("{:.1f} %", v) : fmt::format("{:.0f}", v);
    };
    const std::string change = x < 0 || y < 0 ? std::string("&ndash;")
                               : isPercent    ? fmt::format("{:+.1f}", d)
                                              : fmt::format("{:+.0f}", d);
    // Finishes a row that the caller has opened: the tr tag and, in a placement's first row, its
    // spanning cell are already in out.
    out += fmt::format("<td class=\"l\">{}</td><td>{}</td><td>{}</td><td class=\"{}\">{}</td></tr>", figure, value(x),
                       value(y), cls, change);
  };
  // A true rate is never negative, so -1 can stand for "no requests" and become a dash, apart from
  // a network that was asked and filled nothing, which reads 0.0 %.
  auto rate = [](long long part, long long whole) { return whole > 0 ? percent(part, whole) : -1.0; };
  for (int k = 0; k < kCalls; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const Counts& ca = a.counts[kk];
    const Counts& cb = b.counts[kk];
    std::vector<std::tuple<std::string, double, double, bool>> rows;
    // A placeholder whose zeros are not printed. It keeps the order line in the row count, so the
    // placement cell spans it: 1 + 3 * 2 + 2 = 9 rows, or 10 with earnings.
    rows.emplace_back("order", 0, 0, false);
    for (int n = 0; n < kNets; ++n) {
      const auto i = static_cast<std::size_t>(n);
      const std::string net = kNetNames[i];
      rows.emplace_back(net + " shows", ca.shows[i], cb.shows[i], false);
      rows.emplace_back(net + " fill rate", rate(ca.fills[i], ca.loads[i]), rate(cb.fills[i], cb.loads[i]), true);
    }
    rows.emplace_back("house fallbacks", ca.houseGif + ca.houseImage, cb.houseGif + cb.houseImage, false);
    rows.emplace_back("nothing shown", ca.nothing, cb.nothing, false);
    if (k == static_cast<int>(Call::Rewarded)) rows.emplace_back("earnings", a.totalEarning, b.totalEarning, false);
    bool first = true;
    for (const auto& [figure, x, y, isPercent] : rows) {
      out += "<tr>";
      if (first) out += fmt::format("<td rowspan=\"{}\" class=\"l\">{}</td>", rows.size(), kCallNames[kk]);
      // The orders are text and cannot go through row(), so the first row is completed here and
      // the placeholder's figures are passed over.
      if (first) {
        out += fmt::format("<td class=\"l\">order</td><td><code>{}</code></td><td><code>{}</code></td><td>{}</td></tr>",
                           html(a.order[kk]), html(b.order[kk]), a.order[kk] == b.order[kk] ? "same" : "changed");
        first = false;
        continue;
      }
      row(figure, x, y, isPercent);
    }
  }
  return out + "</tbody></table>";
}

// runs must not be empty and must begin with the base run; a second entry is taken as the
// --against run and adds the comparison. Text from the command line or the documents goes through
// html() before it enters the page.
std::string reportPage(const Options& o, const std::vector<Run>& runs) {
  std::string docs;
  for (const std::string& d : o.documents) docs += (docs.empty() ? "" : ", ") + html(d);
  // The policy in the head admits inline styles and data: images only. A script, font or outside
  // file added to the page later would be blocked until the policy names it.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; img-src "
      "data:\">"
      "<title>quillon-adsim report</title><style>"
      "body{font-family:sans-serif;margin:24px;color:#222;background:#fff}"
      "table{border-collapse:collapse;margin:12px 0 24px}th,td{border:1px solid #ccc;padding:3px "
      "8px;text-align:right;white-space:nowrap}"
      "th{background:#eef1f5}td.l{text-align:left}small{color:#666}"
      ".up{color:#1d7a3a}.down{color:#b03030}.same{color:#888}"
      "svg{display:block;margin:8px 0 20px}svg .t{font-size:14px;font-weight:bold}svg .a{font-size:11px;fill:#444}"
      "svg .g{stroke:#e2e2e2}</style></head><body>\n";
  out += fmt::format(
      "<h1>Ad mediation report</h1><p>{}: {} calls, profile <b>{}</b>, seed {}, {} s of game time between "
      "calls; documents: {}.</p>\n",
      html(quillon::cli::versionLine(kProgram)), totalCalls(*runs.front().result), html(o.profile), o.seed, o.gap,
      docs);
  if (runs.size() > 1) {
    std::string changes;
    for (const auto& [mp, text] : o.against)
      changes += (changes.empty() ? "" : "; ") + fmt::format("{} = <code>{}</code>", placementName(mp), html(text));
    out += "<h2>Base against the other orders</h2><p>The same seeded calls, with: " + changes + ".</p>\n";
    out += comparisonTable(*runs[0].result, *runs[1].result) + "\n";
  }
  for (const Run& run : runs) {
    out += "<h2>Run: " + html(run.name) + "</h2>\n" + runTable(run) + "\n" + runCharts(run) + "\n";
    const Result& r = *run.result;
    out += fmt::format(
        "<p>Start-up loads (before the first call): admob {}, fb {}, unityad {}. Error lines logged: {}.</p>\n",
        r.startupLoads[0], r.startupLoads[1], r.startupLoads[2], r.errors);
  }
  return out + "</body></html>\n";
}

// Writes four rows per placement: one per network and one named "all" with their sums. Adding up a
// whole column would count requests, fills and shows twice, so filter on the network column first.
std::string reportCsv(const std::vector<Run>& runs) {
  std::string out =
      "run,placement,order,mode,network,calls,requests,fills,fill_rate_percent,shows,house_gif,house_image,"
      "nothing,earnings\n";
  for (const Run& run : runs) {
    const Result& r = *run.result;
    for (int k = 0; k < kCalls; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      const Counts& c = r.counts[kk];
      const std::string head =
          csvField(run.name) + "," + kCallNames[kk] + "," + csvField(r.order[kk]) + "," + csvField(r.mode[kk]);
      for (int n = 0; n < kNets; ++n) {
        const auto i = static_cast<std::size_t>(n);
        // Calls, house ads, nothing and earnings exist per placement only, so a network row leaves
        // those fields empty. The commas still have to make 14 columns: 4 from head, 6 up to shows
        // and 4 empty ones.
        out += fmt::format("{},{},,{},{},{:.1f},{},,,,\n", head, kNetNames[i], c.loads[i], c.fills[i],
                           percent(c.fills[i], c.loads[i]), c.shows[i]);
      }
      long long requests = 0, fills = 0, shows = 0;
      for (int n = 0; n < kNets; ++n) {
        requests += c.loads[static_cast<std::size_t>(n)];
        fills += c.fills[static_cast<std::size_t>(n)];
        shows += c.shows[static_cast<std::size_t>(n)];
      }
      // The rate comes from the sums and not from the networks' rates: 10 of 100 and 10 of 20 give
      // 20 of 120, which is 16.7.
      out += fmt::format("{},all,{},{},{},{:.1f},{},{},{},{},{}\n", head, c.calls, requests, fills,
                         percent(fills, requests), shows, c.houseGif, c.houseImage, c.nothing, earningsOf(r, k));
    }
  }
  return out;
}

// Writes the whole file or nothing (a temporary beside it, then a rename).
void writeReportFile(const std::string& path, const std::string& text) {
  // The temporary sits beside the target because rename() cannot cross file systems. The process
  // number keeps two runs that write the same report from sharing one temporary.
  const std::string temp = path + ".tmp-" + std::to_string(::getpid());
  std::string error;
  if (!ql::writeFile(temp, text, &error)) throw InputError{"cannot write " + path + ": " + error};
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    // Saved first, since remove() may overwrite errno.
    const std::string why = std::strerror(errno);
    std::remove(temp.c_str());
    throw InputError{"cannot write " + path + ": " + why};
  }
}

}  // namespace

// A house ad in stock shows only when the documents list that kind: a stock asked for on the
// command line that no document lists would never be met.
void warnAboutHouseStock(const Options& o) {
  // The default stock is both kinds, so without this test a document set that lists no house ads
  // would bring a warning on each plain run. The lists are filled by parseDocuments(), which must
  // have run before.
  if (!o.houseStockGiven) return;
  if (o.houseGif && QuillonAds::arlistgif.empty())
    std::fprintf(stderr, "%s: warning: GIF house ads in stock, but the documents list none (GICONUR...)\n", kProgram);
  if (o.houseImage && QuillonAds::arlistfullinster.empty())
    std::fprintf(stderr,
                 "%s: warning: full-screen house images in stock, but the documents list none (FullInsterUR_A...)\n",
                 kProgram);
}

int main(int argc, char** argv) {
  // Declared outside the try block, so the state is still there while the handlers below run, and
  // goes only when main() returns.
  const quillon::sdk::StateOwner sdkState;  // this run's ad and configuration state
  try {
    quillon::cli::Program program(kProgram, kUsage, manInfo());
    const Options o = parseOptions(program, argc, argv);
    if (const auto code = quillon::cli::answerInfoFlags(program)) return *code;
    // Both resets come before the documents: resetting after the parse would throw away what it
    // has just filled in.
    quillon::sdk::resetAll();
    ql::settings().clear();
    // Added once, outside simulate(), so one sink serves both runs and is not registered twice.
    if (o.log) ql::log::addSink(std::make_shared<ql::StreamSink>(stderr));
    parseDocuments(o);
    warnAboutHouseStock(o);
    ZebAdSdk::UtilsZebSdk::isDebugOn = o.debugLog;
    const Result r = simulate(o, o.orders);
    if (o.json) printJson(o, r);
    else printTable(o, r);
    // Run keeps pointers, so r and other are both declared at this level and live until the report
    // files are written; a Result inside the if block would be gone by then.
    std::vector<Run> runs = {{"base", &r}};
    // --against: the same seeded calls again from a fresh start, with those orders on top.
    Result other;
    if (!o.against.empty()) {
      quillon::sdk::resetAll();
      ql::settings().clear();
      parseDocuments(o);
      std::vector<std::pair<int, std::string>> orders = o.orders;
      // The --against entries come last, so for a placement named by both options they are applied
      // over the --order one; the other --order entries stay in force in both runs.
      orders.insert(orders.end(), o.against.begin(), o.against.end());
      other = simulate(o, orders);
      runs.push_back({"against", &other});
      // With --json standard output must remain one JSON value, so the second run is then found
      // only in the HTML and CSV files.
      if (!o.json) {
        std::printf("\n-- against: the same calls with %zu order change(s)\n", o.against.size());
        printTable(o, other);
      }
    }
    // Written after both runs, so a simulation that fails leaves no report behind. A failed write
    // still ends in exit code 1, though the figures are already printed.
    if (o.html) writeReportFile(*o.html, reportPage(o, runs));
    if (o.csv) writeReportFile(*o.csv, reportCsv(runs));
    std::fflush(stdout);
    return 0;
  } catch (const UsageError& e) {
    std::fputs(quillon::cli::usageError(kProgram, kUsage, e.message).c_str(), stderr);
    return 2;
  } catch (const InputError& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.message.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return 1;
  }
}
