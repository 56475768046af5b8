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
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ads/ad_manager_template.h"
#include "ads/ads_fb_banner_controller.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "ads/watch_video_caller.h"
#include "common/game_keys.h"
#include "content/command_line.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "startup/ad_network.h"
#include "startup/agame_utils.h"
#include "startup/config_table.h"
#include "startup/quillon_ads.h"
#include "startup/quillonlocal.h"
#include "startup/string_cipher.h"
#include "startup/utils_zeb_sdk.h"

namespace {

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

struct UsageError {
  std::string message;
};
struct InputError {
  std::string message;
};

// ---------------------------------------------------------------------------------------------
// Placements the simulated game calls

enum class Call { Selection, Gameplay, Exit, Banner, Rewarded };
constexpr int kCalls = 5;
constexpr std::array<const char*, kCalls> kCallNames = {"selection", "gameplay", "exit", "banner", "rewarded"};
constexpr std::array<int, kCalls> kCallPlacement = {AdPlacement::kSelection, AdPlacement::kGameplay,
                                                   AdPlacement::kExit, AdPlacement::kBanner,
                                                   AdPlacement::kRewardedVideo};

std::optional<int> callIndex(const std::string& name) {
  for (int i = 0; i < kCalls; ++i)
    if (name == kCallNames[static_cast<std::size_t>(i)]) return i;
  return std::nullopt;
}

// Networks as the counts name them.
enum Net { kAdmob, kFb, kUnity, kNets };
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
constexpr ShowEvent kShowEvents[] = {
    {"ADShow Admob", kAdmob},          {"ADShow Facebook", kFb},          {"ADShow UnityAD", kUnity},
    {"ADShow Banner Admob", kAdmob},   {"ADShow Banner Facebook", kFb},   {"ADShow Banner unity", kUnity},
    {"RewardVideo Admob", kAdmob},     {"RewardVideo Facebook", kFb},     {"RewardVideo Unity", kUnity},
};
// A full-screen ad that cannot be closed for this long is left on screen and the run goes on.
constexpr double kMaxFullScreenSeconds = 600;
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
  std::array<double, kCalls> mix = {2, 4, 1, 2, 1};
  double gap = 10;
  double frame = 0.05;
  std::uint64_t seed = 1;
  std::vector<std::pair<int, std::string>> orders;  // placement number, order text
  std::vector<std::pair<int, std::string>> against;  // --against: the second run's orders
  std::optional<std::string> html;                   // --html FILE
  std::optional<std::string> csv;                    // --csv FILE
  std::map<std::string, bool> roundRobin;           // interstitial / banner / video
  bool houseGif = true;
  bool houseImage = true;
  bool houseStockGiven = false;  // --house-stock named on the command line
  bool json = false;
  bool log = false;
  bool debugLog = false;
};

double number(const std::string& flag, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v)) throw UsageError{flag + " needs a number, not '" + text + "'"};
  return v;
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

int orderPlacement(const std::string& flag, const std::string& name) {
  if (auto i = callIndex(name)) return kCallPlacement[static_cast<std::size_t>(*i)];
  if (name == "splash") return AdPlacement::kSplash;
  throw UsageError{flag + ": unknown placement '" + name + "' (selection, gameplay, exit, banner, rewarded, splash)"};
}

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
          if (eq == std::string::npos || eq == 0) throw UsageError{"--set needs KEY=VALUE, not '" + kv + "'"};
          const std::string key = kv.substr(0, eq);
          if (key.rfind("ads.", 0) != 0) throw UsageError{"--set: '" + key + "' is not a sandbox setting (ads.*)"};
          o.sets.emplace_back(key, kv.substr(eq + 1));
        });
  value("--calls", "N", "placement calls (default 1000)", [&o](const std::string& v) {
    const double n = number("--calls", v);
    if (n < 0 || n != std::floor(n) || n > 1e9) throw UsageError{"--calls needs a whole number from 0 to 1e9"};
    o.calls = static_cast<long long>(n);
  });
  value("--mix", "LIST",
        "weights of the calls, e.g. selection=2,gameplay=4,exit=1,banner=2,rewarded=1 (the default); a placement "
        "left out is not called",
        [&o](const std::string& v) {
          o.mix.fill(0);
          for (const std::string& item : splitList(v)) {
            const std::size_t eq = item.find('=');
            const auto index = callIndex(item.substr(0, eq));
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
    if (o.frame < 0.001 || o.frame > 1) throw UsageError{"--frame needs seconds from 0.001 to 1"};
  });
  value("--seed", "N", "seed of the networks' answers and of the call mix (default 1)", [&o](const std::string& v) {
    const double s = number("--seed", v);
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
  value("--house-stock", "LIST", "house ads in stock: gif, image, both (default) or none",
        [&o](const std::string& v) {
          o.houseStockGiven = true;
          if (v == "both") {
            o.houseGif = o.houseImage = true;
          } else if (v == "none") {
            o.houseGif = o.houseImage = false;
          } else {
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
  declareOptions(program, o);
  if (const auto error = quillon::cli::parse(program, argc, argv)) throw UsageError{*error};
  if (program.help || program.version || program.manPage) return o;
  if (o.debugLog) o.log = true;
  if (o.documents.empty()) throw UsageError{"no configuration document given"};
  double total = 0;
  for (double w : o.mix) total += w;
  if (total <= 0 && o.calls > 0) throw UsageError{"--mix leaves no placement to call"};
  return o;
}

// ---------------------------------------------------------------------------------------------
// Documents

std::string readDocument(const std::string& path) {
  std::string text, error;
  if (!ql::readFile(path, text, &error)) throw InputError{"cannot read " + path + ": " + error};
  return text;
}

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
  const std::string phrase = passPhrase(o);
  Quillonlocal::xmltype = XML::Local;
  for (std::size_t i = 0; i < o.documents.size(); ++i) {
    const std::string& path = o.documents[i];
    std::string text = readDocument(path);
    if (!o.plain) {
      try {
        text = StringCipher::Decrypt(text, phrase);
      } catch (const CipherError& e) {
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
  long long nothing = 0;
  long long alreadyUp = 0;  // banner calls that found a banner on screen
  std::array<long long, kNets> loads{};
  std::map<std::string, long long> events;
  double decisionSeconds = 0;
};

// The analytics sink of the run: every ad analytics event (its Flurry half) counts for the
// placement whose call or gap is running; events before the first call count as start-up.
class EventCounter : public ql::analytics::Sink {
 public:
  void record(const ql::analytics::Event& e) override {
    if (e.sdk != ql::analytics::Sdk::Flurry) return;
    std::map<std::string, long long>& into = current < 0 ? startup : counts[static_cast<std::size_t>(current)].events;
    ++into[e.name];
    if (inCall) callEvents.push_back(e.name);
  }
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

struct Result {
  std::array<Counts, kCalls> counts;
  long long errors = 0;
  std::map<std::string, long long> startupEvents;
  std::array<long long, kNets> startupLoads{};
  long long totalEarning = 0;
  double wallSeconds = 0;
  double gameSeconds = 0;
};

// ---------------------------------------------------------------------------------------------
// The run

Result simulate(const Options& o) {
  ql::settings().set("analytics.file", "false");
  ql::settings().set("ads.profile", o.profile);
  for (const auto& [k, v] : o.sets) ql::settings().set(k, v);
  try {
    ql::ads::configure();
  } catch (const ql::SettingsError& e) {
    throw InputError{std::string("profile: ") + e.what()};
  }
  for (const auto& [mp, text] : o.orders) QuillonAds::setdata_orderstring(mp, text);
  for (const auto& [mode, on] : o.roundRobin) {
    if (mode == "interstitial") QuillonAds::Ad_RoundRobin = on;
    if (mode == "banner") QuillonAds::BannerAd_RoundRobin = on;
    if (mode == "video") QuillonAds::VideoAd_RoundRobin = on;
  }
  HouseAdStock::gifCount = [gif = o.houseGif] { return gif ? 1 : 0; };
  HouseAdStock::fullScreenFirstAvailable = [image = o.houseImage] { return image; };

  auto counter = std::make_shared<EventCounter>();
  auto errors = std::make_shared<ErrorCounter>();
  ql::analytics::addSink(counter);
  ql::log::addSink(errors);
  struct SinkGuard {
    std::shared_ptr<EventCounter> events;
    std::shared_ptr<ErrorCounter> errors;
    ~SinkGuard() {
      ql::analytics::removeSink(events);
      ql::log::removeSink(errors);
    }
  } guard{counter, errors};

  ql::random().seed(o.seed);
  ql::Engine engine(std::make_unique<ql::VirtualClock>(o.frame));
  engine.registerScene({0, "Simulation", [](ql::Scene&) {}});
  // The house-ad scenes 2 and 3 are empty here: the simulated player closes them (below).
  for (int index : {quillon::kGifHouseAdScene, quillon::kFullScreenHouseAdScene}) engine.registerScene({index, "HouseAd", [](ql::Scene&) {}});
  engine.loadSceneNow(0);
  ql::analytics::facebookInit();
  engine.instantiate(adManagerTemplate());
  WatchVideoCaller& button = engine.createObject("WatchVideoButton").addComponent<WatchVideoCaller>();

  // The simulated player closes a full-screen ad as soon as its close button is up, and a house
  // ad at once, as its close button does: crossbtn, then the scene goes.
  auto closeFullScreen = [&engine] {
    while (ql::ads::fullScreenCreative() && ql::ui::click(ql::ads::kCreativeClose)) {
    }
    for (int index : {quillon::kGifHouseAdScene, quillon::kFullScreenHouseAdScene}) {
      ql::Scene* house = engine.sceneByIndex(index);
      if (!house || !house->isLoaded()) continue;
      AdsMainManagerController::raise_fullinster_crossbtn_Event();
      engine.unloadScene(index);
    }
  };

  auto runGap = [&] {
    const double until = engine.clock().now() + o.gap;
    do {
      engine.runFrame();
      closeFullScreen();
    } while (engine.clock().now() < until);
  };
  runGap();  // the game's start before its first call: the adapters' first loads answer

  std::mt19937_64 mixRng(o.seed ^ 0x5851F42D4C957F2Dull);
  std::discrete_distribution<int> pick(o.mix.begin(), o.mix.end());
  std::vector<double> callTimes;
  std::vector<int> callKinds;
  callTimes.reserve(static_cast<std::size_t>(o.calls));
  callKinds.reserve(static_cast<std::size_t>(o.calls));
  const auto wallStart = std::chrono::steady_clock::now();

  for (long long n = 0; n < o.calls; ++n) {
    const int kind = pick(mixRng);
    Counts& c = counter->counts[static_cast<std::size_t>(kind)];
    AdsMainManagerController& mm = AdsMainManagerController::instance.checked();
    const bool bannerUp = kind == static_cast<int>(Call::Banner) &&
                          (AdsManagerMainMenu::instance.checked().is_admobban_show ||
                           AdsFB_BannerController::instance.checked().is_fb_bannershow);
    if (bannerUp) ++c.alreadyUp;
    counter->current = kind;
    counter->inCall = true;
    counter->callEvents.clear();
    callTimes.push_back(engine.time().realtimeSinceStartup);
    callKinds.push_back(kind);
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
    for (const std::string& e : counter->callEvents) {
      for (const ShowEvent& s : kShowEvents)
        if (e == s.name) {
          ++c.shows[static_cast<std::size_t>(s.net)];
          shown = true;
        }
      if (e == kGifEvent) ++c.houseGif, shown = true;
      if (e == kFullScreenEvent) ++c.houseImage, shown = true;
    }
    if (!shown && !bannerUp) ++c.nothing;
    // The player closes what shows as soon as it can be closed (a rewarded video pays then);
    // the game goes on for the gap after that, while the networks answer.
    const double limit = engine.clock().now() + kMaxFullScreenSeconds;
    while (ql::ads::fullScreenCreative() && engine.clock().now() < limit) {
      engine.runFrame();
      closeFullScreen();
    }
    runGap();
  }
  ql::ads::waitForEvents();
  engine.runFrames(2);

  Result r;
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  r.gameSeconds = engine.clock().now();
  // Loads: each request counts for the last call made at or before its time.
  for (const ql::ads::RequestRecord& q : ql::ads::requests()) {
    const auto it = std::upper_bound(callTimes.begin(), callTimes.end(), q.time);
    const std::size_t net = static_cast<std::size_t>(netOf(q.network));
    if (it == callTimes.begin())
      ++r.startupLoads[net];
    else
      ++counter->counts[static_cast<std::size_t>(callKinds[static_cast<std::size_t>(it - callTimes.begin() - 1)])].loads[net];
  }
  r.counts = counter->counts;
  r.startupEvents = counter->startup;
  r.totalEarning = ql::prefs().getInt("TotalEarning", 0);
  r.errors = errors->errors;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Output

std::string orderText(int mp_id) {
  std::vector<std::pair<int, std::string>> names;
  for (const ADNetwork& n : QuillonAds::ni.idnetowrk.adnetwork)
    if (n.mp_id == mp_id) names.emplace_back(n.netowrk_adorder, n.network_adname);
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& [pos, name] : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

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
  for (const auto& [name, n] : events) out += (out.size() > 1 ? ", " : "") + jsonString(name) + ": " + std::to_string(n);
  return out + "}";
}

std::string jsonNets(const std::array<long long, kNets>& v) {
  return fmt::format("{{\"admob\": {}, \"fb\": {}, \"unityad\": {}}}", v[0], v[1], v[2]);
}

void printJson(const Options& o, const Result& r) {
  std::string out = "{\n";
  out += fmt::format("  \"calls\": {},\n  \"profile\": {},\n  \"seed\": {},\n  \"gap\": {},\n", totalCalls(r),
                     jsonString(o.profile), o.seed, o.gap);
  out += fmt::format("  \"game_seconds\": {:.3f},\n  \"wall_seconds\": {:.3f},\n", r.gameSeconds, r.wallSeconds);
  out += fmt::format("  \"calls_per_second\": {:.1f},\n  \"call_us\": {:.3f},\n",
                     r.wallSeconds > 0 ? static_cast<double>(totalCalls(r)) / r.wallSeconds : 0.0, decisionMicros(r));
  out += fmt::format("  \"total_earning\": {},\n  \"errors_logged\": {},\n", r.totalEarning, r.errors);
  out += "  \"startup\": {\"loads\": " + jsonNets(r.startupLoads) + ", \"events\": " + jsonEvents(r.startupEvents) + "},\n";
  out += "  \"placements\": {";
  for (int k = 0; k < kCalls; ++k) {
    const Counts& c = r.counts[static_cast<std::size_t>(k)];
    out += k ? ",\n" : "\n";
    out += fmt::format("    \"{}\": {{\"placement\": {}, \"order\": {}, \"mode\": {}, \"calls\": {}, ", kCallNames[static_cast<std::size_t>(k)],
                       kCallPlacement[static_cast<std::size_t>(k)], jsonString(orderText(kCallPlacement[static_cast<std::size_t>(k)])),
                       jsonString(modeOf(k)), c.calls);
    out += "\"shows\": " + jsonNets(c.shows) + ", ";
    out += fmt::format("\"house\": {{\"gif\": {}, \"fullscreen\": {}}}, \"nothing\": {}, ", c.houseGif, c.houseImage, c.nothing);
    if (k == static_cast<int>(Call::Banner)) out += fmt::format("\"already_up\": {}, ", c.alreadyUp);
    out += "\"loads\": " + jsonNets(c.loads) + ", ";
    out += fmt::format("\"call_us\": {:.3f}, ", c.calls ? c.decisionSeconds * 1e6 / static_cast<double>(c.calls) : 0.0);
    out += "\"events\": " + jsonEvents(c.events) + "}";
  }
  out += "\n  }\n}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

void printTable(const Options& o, const Result& r) {
  std::string out = fmt::format("quillon-adsim: {} calls, profile {}, seed {}, {} s of game time between calls\n\n",
                                totalCalls(r), o.profile, o.seed, o.gap);
  for (int k = 0; k < kCalls; ++k) {
    const Counts& c = r.counts[static_cast<std::size_t>(k)];
    const int mp = kCallPlacement[static_cast<std::size_t>(k)];
    const std::string order = orderText(mp);
    out += fmt::format("{} (placement {}, {}, order {}): {} calls\n", kCallNames[static_cast<std::size_t>(k)], mp, modeOf(k),
                       order.empty() ? "empty" : order, c.calls);
    if (c.calls == 0) {
      out += "\n";
      continue;
    }
    out += fmt::format("  {:<14}{:>10}{:>10}{:>10}\n", "", "admob", "fb", "unityad");
    out += fmt::format("  {:<14}{:>10}{:>10}{:>10}\n", "shows", c.shows[0], c.shows[1], c.shows[2]);
    out += fmt::format("  {:<14}{:>10}{:>10}{:>10}\n", "loads", c.loads[0], c.loads[1], c.loads[2]);
    if (k <= static_cast<int>(Call::Exit))
      out += fmt::format("  {:<14}gif {}, full-screen image {}\n", "house ads", c.houseGif, c.houseImage);
    out += fmt::format("  {:<14}{}\n", "nothing shown", c.nothing);
    if (k == static_cast<int>(Call::Banner)) out += fmt::format("  {:<14}{}\n", "already up", c.alreadyUp);
    out += fmt::format("  {:<14}{:.2f} us a call\n", "call cost", c.decisionSeconds * 1e6 / static_cast<double>(c.calls));
    out += "  events\n";
    for (const auto& [name, n] : c.events) out += fmt::format("    {:<34}{:>10}\n", name, n);
    out += "\n";
  }
  out += fmt::format("start-up loads: admob {}, fb {}, unityad {}\n", r.startupLoads[0], r.startupLoads[1], r.startupLoads[2]);
  out += fmt::format("rewarded earnings (\"TotalEarning\"): {}\n", r.totalEarning);
  out += fmt::format("error lines logged: {}\n", r.errors);
  out += fmt::format("{:.1f} s of game time in {:.2f} s: {:.0f} calls a second, one call {:.2f} us "
                     "(the decision with the sandbox networks' loads and shows)\n", r.gameSeconds,
                     r.wallSeconds, r.wallSeconds > 0 ? static_cast<double>(totalCalls(r)) / r.wallSeconds : 0.0,
                     decisionMicros(r));
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

// A house ad in stock shows only when the documents list that kind: a stock asked for on the
// command line that no document lists would never be met.
void warnAboutHouseStock(const Options& o) {
  if (!o.houseStockGiven) return;
  if (o.houseGif && QuillonAds::arlistgif.empty())
    std::fprintf(stderr, "%s: warning: GIF house ads in stock, but the documents list none (GICONUR...)\n", kProgram);
  if (o.houseImage && QuillonAds::arlistfullinster.empty())
    std::fprintf(stderr, "%s: warning: full-screen house images in stock, but the documents list none (FullInsterUR_A...)\n",
                 kProgram);
}

int main(int argc, char** argv) {
  try {
    quillon::cli::Program program(kProgram, kUsage, manInfo());
    const Options o = parseOptions(program, argc, argv);
    if (const auto code = quillon::cli::answerInfoFlags(program)) return *code;
    ql::resetAllStatics();
    ql::settings().clear();
    if (o.log) ql::log::addSink(std::make_shared<ql::StreamSink>(stderr));
    parseDocuments(o);
    warnAboutHouseStock(o);
    ZebAdSdk::UtilsZebSdk::isDebugOn = o.debugLog;
    const Result r = simulate(o);
    if (o.json)
      printJson(o, r);
    else
      printTable(o, r);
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
