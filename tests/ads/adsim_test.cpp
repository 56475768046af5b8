// Tests of the mediation simulator quillon-adsim, run as the built program over the shipped and
// test configuration documents.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "build_config.h"
#include "startup/agame_utils.h"
#include "startup/string_cipher.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using ql::test::ProgramRun;

using ql::test::slurp;

// This document on its own lists neither a house GIF nor a full-screen house image, while the
// three documents together list both. The house stock warnings are tested on that difference.
const std::string kLocal = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/config/local_full.xml";
const std::string kAccount = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/config/account_backfill.xml";
const std::string kGlobal = std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/config/global_full.xml";

// Each test gets its own temporary folder and starts the real program as a separate process, so
// the checks see just its exit status, standard output and standard error. Nothing is shared
// between runs except files a test writes into that folder.
class AdsimTest : public ::testing::Test {
 protected:
  // HOME and XDG_DATA_HOME point into the temporary folder, so the user's own settings and data
  // cannot change a result. In an address sanitizer build the leak option makes a leak end in a
  // non-zero exit status, which the exit checks then catch.
  ProgramRun run(const std::vector<std::string>& args) {
    return ql::test::runProgram(
        tool_, args,
        {"HOME=" + dir_, "XDG_DATA_HOME=" + dir_ + "/xdg", "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=1"}, dir_);
  }

  // Runs with --json over the three test documents and the given options; the parsed result.
  json simulate(std::vector<std::string> options) {
    // The test's own options go last, after the documents and --json.
    std::vector<std::string> args = {"--plain", kLocal, kAccount, kGlobal, "--json"};
    args.insert(args.end(), options.begin(), options.end());
    const ProgramRun r = run(args);
    // An EXPECT is used because gtest's ASSERT macros return without a value, which a function
    // returning json cannot do.
    EXPECT_EQ(r.exit, 0) << r.err;
    // Status 127 is the shell convention for a command that was not found, so it gets a hint of
    // its own next to the plain exit mismatch.
    if (r.exit == 127) ADD_FAILURE() << "cannot run " << tool_ << " (build the program first)";
    try {
      return json::parse(r.out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not JSON: " << e.what() << "\n" << r.out;
      // The empty object keeps the return type. A caller that then reads a field with at() gets a
      // json exception, which gtest reports as a failure of that test.
      return json::object();
    }
  }

  // Takes either the "shows" or the "loads" object of a placement. A missing network key throws
  // rather than counting as zero, so a renamed key cannot pass unnoticed.
  static long long sum(const json& nets) {
    return nets.at("admob").get<long long>() + nets.at("fb").get<long long>() + nets.at("unityad").get<long long>();
  }
  // An event that was not logged has no key and counts as 0, so a test can expect 0 without
  // knowing whether the key exists. The 0LL default also fixes the result type as long long.
  static long long event(const json& placement, const std::string& name) {
    return placement.at("events").value(name, 0LL);
  }

  // Must stay declared before dir_, which is initialised from it. It also owns the folder for the
  // life of the test.
  ql::test::TempDir tmp_{"adsim"};
  std::string dir_ = tmp_.string();
  std::string tool_ = ql::test::programPath("quillon-adsim");
};

// Whatever the mode and profile, every call of a placement ends in exactly one outcome: a
// network's ad, a house ad, nothing, or (banners) one already up; and the show counts are the
// ad analytics events of those shows.
struct OutcomeCase {
  // Becomes the last part of the gtest name, so it must be unique in the table and hold just
  // letters and digits.
  const char* name;
  std::vector<std::string> options;
};

class AdsimOutcomes : public AdsimTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(AdsimOutcomes, EveryCallHasOneOutcome) {
  std::vector<std::string> options = GetParam().options;
  options.insert(options.end(), {"--calls", "300", "--gap", "6"});
  const json j = simulate(options);
  // Stops here when simulate() returned its empty object, before the at() calls below throw.
  ASSERT_TRUE(j.contains("placements"));
  EXPECT_EQ(j.at("calls").get<long long>(), 300);
  EXPECT_EQ(j.at("errors_logged").get<long long>(), 0);
  long long calls = 0, rewards = 0;
  for (const auto& [name, p] : j.at("placements").items()) {
    SCOPED_TRACE(name);
    calls += p.at("calls").get<long long>();
    // The terms must add up to the placement's calls. In the no-fill gameplay test below, for
    // example, 0 shows + 10 GIFs + 10 full-screen images + 10 nothing = 30 calls. "already_up" may
    // be absent, hence value() with a default.
    const long long outcomes = sum(p.at("shows")) + p.at("house").at("gif").get<long long>() +
                               p.at("house").at("fullscreen").get<long long>() + p.at("nothing").get<long long>() +
                               p.value("already_up", 0LL);
    EXPECT_EQ(outcomes, p.at("calls").get<long long>());
    // These three placements log their shows under the same four event names. Banners use names of
    // their own, such as "ADShow Banner Admob", so they are left out of this comparison.
    if (name == "selection" || name == "gameplay" || name == "exit") {
      EXPECT_EQ(p.at("shows").at("admob"), event(p, "ADShow Admob"));
      EXPECT_EQ(p.at("shows").at("fb"), event(p, "ADShow Facebook"));
      EXPECT_EQ(p.at("shows").at("unityad"), event(p, "ADShow UnityAD"));
      EXPECT_EQ(p.at("house").at("gif"), event(p, "ADShow Gif"));
    } else if (name == "rewarded") {
      // Despite its wording, this event is expected once per call, not once per run.
      EXPECT_EQ(event(p, "First RewardVideo Call"), p.at("calls").get<long long>());
    }
    rewards += event(p, "Video Reward");
  }
  EXPECT_EQ(calls, 300);
  // Every video is watched to its end and pays 100 once. A reward may land in another
  // placement's time: the AdMob normal banner's loaded handler shows a loaded rewarded video.
  EXPECT_EQ(j.at("total_earning").get<long long>(), 100 * rewards);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdsimOutcomes,
    ::testing::Values(
        OutcomeCase{"DefaultOrdered", {}}, OutcomeCase{"FlakyOrdered", {"--profile", "flaky"}},
        OutcomeCase{"NofillOrdered", {"--profile", "nofill"}},
        OutcomeCase{"DefaultRoundRobin", {"--round-robin", "interstitial,banner,video"}},
        OutcomeCase{"SlowRoundRobin", {"--profile", "slow", "--round-robin", "interstitial,banner,video"}},
        OutcomeCase{"NofillRoundRobin", {"--profile", "nofill", "--round-robin", "interstitial,banner,video"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsimTest, SameSeedReplaysTheSameRunAndAnotherSeedDiffers) {
  // Runs the simulator afresh for a seed and returns its report without the timing fields. Those
  // depend on the machine's speed and would differ even between two identical runs.
  auto counts = [&](const std::string& seed) {
    json j = simulate({"--profile", "flaky", "--calls", "200", "--seed", seed});
    for (const char* k : {"wall_seconds", "calls_per_second", "call_us"}) j.erase(k);
    // "call_us" is reported for the whole run and again for each placement, so it has to be
    // removed at both levels.
    for (auto& [name, p] : j["placements"].items()) p.erase("call_us");
    return j;
  };
  const json a = counts("7");
  EXPECT_EQ(a, counts("7"));
  EXPECT_NE(a, counts("8"));
}

// Nothing ever fills: each interstitial call walks its order three times and ends in one house
// fallback step; the GIF, the full-screen image and a resting call take turns.
TEST_F(AdsimTest, NoFillInterstitialsFallBackToTheHouseCycle) {
  // With gameplay alone in the mix, the 30 calls all land on one placement. The cycle has three
  // turns, so each is taken 30 / 3 = 10 times.
  const json p = simulate({"--profile", "nofill", "--mix", "gameplay=1", "--calls", "30"})["placements"]["gameplay"];
  EXPECT_EQ(p.at("calls"), 30);
  EXPECT_EQ(sum(p.at("shows")), 0);
  // Counts the calls no network could serve, whatever the house cycle then did: it is 30 although
  // 20 of those calls showed a house ad.
  EXPECT_EQ(event(p, "ADShow Not AT ALL"), 30);
  EXPECT_EQ(p.at("house").at("gif"), 10);
  EXPECT_EQ(p.at("house").at("fullscreen"), 10);
  EXPECT_EQ(p.at("nothing"), 10);
  // Three passes over fb,admob,unityad: each call starts three AdMob requests.
  EXPECT_EQ(p.at("loads").at("admob"), 90);
  // Just a lower bound, because a failed Audience Network load goes on to its next identifier by
  // itself, so one pass can start more than one load.
  EXPECT_GE(p.at("loads").at("fb").get<long long>(), 90);
}

TEST_F(AdsimTest, HouseStockNoneShowsNoHouseAd) {
  const json p = simulate(
      {"--profile", "nofill", "--mix", "exit=1", "--calls", "12", "--house-stock", "none"})["placements"]["exit"];
  EXPECT_EQ(p.at("nothing"), 12);
  // The event still counts each of the 12 calls. An empty house stock changes what is shown, not
  // what is logged for the networks.
  EXPECT_EQ(event(p, "ADShow Not AT ALL"), 12);
  EXPECT_EQ(event(p, "ADShow Gif"), 0);
}

// Round robin with nothing filling: total_attempt (12) failed slot steps end each call in the
// house fallback; two turns of the six slots make four Audience Network steps.
TEST_F(AdsimTest, RoundRobinNoFillIsBoundedByTotalAttempt) {
  const json p = simulate({"--profile", "nofill", "--round-robin", "interstitial", "--mix", "selection=1", "--calls",
                           "20", "--house-stock", "none"})["placements"]["selection"];
  // Makes sure the figures below come from round robin. Three ordered passes would start 3 x 20 =
  // 60 AdMob loads instead of 40.
  EXPECT_EQ(p.at("mode"), "round robin");
  EXPECT_EQ(event(p, "ADShow Not AT ALL"), 20);
  EXPECT_EQ(p.at("loads").at("admob"), 40);  // slot 2 twice a call
}

TEST_F(AdsimTest, OrderOverrideChangesWhoShows) {
  auto shows = [&](const std::string& order) {
    return simulate({"--mix", "gameplay=1", "--calls", "40", "--order", "gameplay=" + order})["placements"]["gameplay"];
  };
  const json admob = shows("admob");
  EXPECT_EQ(admob.at("order"), "admob");
  EXPECT_EQ(admob.at("shows").at("fb"), 0);
  // Just more than zero, since the default profile is not set here to fill each request.
  EXPECT_GT(admob.at("shows").at("admob").get<long long>(), 0);
  // Unknown network names in an order are accepted and skipped, unlike an unknown placement name,
  // which ends the program with status 2.
  const json unknown = shows("chartboost,applovin");
  EXPECT_EQ(sum(unknown.at("shows")), 0);
  EXPECT_EQ(sum(unknown.at("loads")), 0) << "unknown names start no loads";
}

TEST_F(AdsimTest, BannerOnScreenCountsAsAlreadyUp) {
  // A fill rate of 1 makes the first call certain to put the banner up, so the other 10 - 1 = 9
  // calls find it on screen.
  const json p = simulate({"--profile", "default", "--set", "ads.admob.banner.fill_rate=1", "--order", "banner=admob",
                           "--mix", "banner=1", "--calls", "10"})["placements"]["banner"];
  EXPECT_EQ(event(p, "ADShow Banner Admob"), 1);
  EXPECT_EQ(p.at("already_up"), 9);
  EXPECT_EQ(event(p, "First Banner"), 1);
}

TEST_F(AdsimTest, HouseStockThatNoDocumentListsIsWarnedAbout) {
  // A warning is due when a kind is in stock but the documents given list none of it. With the
  // local document alone that holds for both kinds, so the expected flags follow the stock option
  // directly.
  struct Case {
    const char* stock;
    bool gifWarning, imageWarning;
  } cases[] = {{"both", true, true}, {"gif", true, false}, {"image", false, true}, {"none", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stock);
    const ProgramRun r = run({"--plain", kLocal, "--calls", "5", "--house-stock", c.stock});
    ASSERT_EQ(r.exit, 0) << r.err;
    // Comparing the search result with the flag checks both directions: the warning appears when
    // due and stays away otherwise.
    EXPECT_EQ(r.err.find("warning: GIF house ads in stock") != std::string::npos, c.gifWarning) << r.err;
    EXPECT_EQ(r.err.find("warning: full-screen house images in stock") != std::string::npos, c.imageWarning) << r.err;
  }
  // Without the option, and with documents that list both kinds, nothing is said.
  EXPECT_EQ(run({"--plain", kLocal, "--calls", "5"}).err, "");
  EXPECT_EQ(run({"--plain", kLocal, kAccount, kGlobal, "--calls", "5", "--house-stock", "both"}).err, "");
}

TEST_F(AdsimTest, TableNamesEveryPlacementAndTheSpeed) {
  const ProgramRun r = run({"--plain", kLocal, "--calls", "50"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // Most entries stop early on purpose, leaving mode and order open. Just the selection line is
  // checked in full.
  for (const char* s :
       {"selection (placement 0, ordered, order admob,fb,unityad)", "gameplay (placement 1", "exit (placement 2",
        "banner (placement 3", "rewarded (placement 4", "nothing shown", "calls a second, one call"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
}

struct BadInput {
  const char* name;
  std::vector<std::string> args;
  // 2 for a command line that is refused, 1 when a document cannot be read or a sandbox value is
  // not accepted.
  int exit;
  const char* message;
};

class AdsimBadInput : public AdsimTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(AdsimBadInput, RefusedWithOneLine) {
  std::vector<std::string> args;
  // LOCAL in the table stands for the local document's path, which depends on the source
  // directory.
  for (const std::string& a : GetParam().args) args.push_back(a == "LOCAL" ? kLocal : a);
  const ProgramRun r = run(args);
  EXPECT_EQ(r.exit, GetParam().exit);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  // Standard output stays empty on failure, so a caller reading the report from it does not get
  // half of one.
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// /dev/zero has no end, so the file type must be checked before reading or that case would hang.
// EmptyMix parses well, but a weight of 0 leaves no placement to call.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdsimBadInput,
    ::testing::Values(
        BadInput{"NoDocument", {"--plain"}, 2, "no configuration document given"},
        BadInput{"UnknownOption", {"--plain", "LOCAL", "--fast"}, 2, "unknown option '--fast'"},
        BadInput{"BadCalls", {"--plain", "LOCAL", "--calls", "many"}, 2, "--calls needs a number"},
        BadInput{"BadMix", {"--plain", "LOCAL", "--mix", "splash=1"}, 2, "--mix"},
        BadInput{"EmptyMix", {"--plain", "LOCAL", "--mix", "gameplay=0"}, 2, "no placement to call"},
        BadInput{"BadOrderName", {"--plain", "LOCAL", "--order", "menu=admob"}, 2, "unknown placement 'menu'"},
        BadInput{"SetOutsideAds", {"--plain", "LOCAL", "--set", "open_urls=log"}, 2, "not a sandbox setting"},
        BadInput{"MissingFile", {"--plain", "/nonexistent/doc.xml"}, 1, "cannot read /nonexistent/doc.xml"},
        BadInput{"EndlessDevice", {"--plain", "/dev/zero"}, 1, "cannot read /dev/zero: not a regular file"},
        BadInput{"Folder", {"--plain", "/"}, 1, "cannot read /: it is a folder"},
        BadInput{"PlainAsEncrypted", {"LOCAL"}, 1, "give --plain"},
        BadInput{"UnknownProfile", {"--plain", "LOCAL", "--profile", "fast"}, 1, "profile"},
        BadInput{"BadFillRate",
                 {"--plain", "LOCAL", "--set", "ads.admob.interstitial.fill_rate=2"},
                 1,
                 "ads.admob.interstitial.fill_rate"}),
    [](const auto& info) { return std::string(info.param.name); });

// Documents as the game ships them: encrypted with the game's pass phrase, or another one given
// in a file.
TEST_F(AdsimTest, EncryptedDocumentsAreRead) {
  const std::string plain = slurp(kLocal);
  const std::string shipped = dir_ + "/shipped.xml", other = dir_ + "/other.xml", phrase = dir_ + "/phrase";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the program opens it.
  std::ofstream(shipped) << StringCipher::Encrypt(plain, AGameUtils::Cipher_Passwords());
  std::ofstream(other) << StringCipher::Encrypt(plain, "AnotherPhrase42");
  // The file ends in a newline that was not part of the phrase used to encrypt, so the program has
  // to leave it out when reading.
  std::ofstream(phrase) << "AnotherPhrase42\n";
  const ProgramRun a = run({shipped, "--calls", "20", "--json"});
  EXPECT_EQ(a.exit, 0) << a.err;
  const ProgramRun b = run({other, "--passphrase-file", phrase, "--calls", "20", "--json"});
  EXPECT_EQ(b.exit, 0) << b.err;
  // Shows that the decrypted content was really used: the order comes from the document, not from
  // an option.
  EXPECT_EQ(json::parse(a.out)["placements"]["gameplay"]["order"], "fb,admob,unityad");
  // Without the phrase file the game's own phrase is tried. It does not fit this document, so the
  // run must fail and name the file.
  const ProgramRun wrong = run({other, "--calls", "20"});
  EXPECT_EQ(wrong.exit, 1);
  EXPECT_NE(wrong.err.find(other), std::string::npos) << wrong.err;
}

TEST_F(AdsimTest, HelpPrintsTheUsage) {
  const ProgramRun r = run({"--help"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_NE(r.out.find("usage: quillon-adsim"), std::string::npos);
}

}  // namespace
