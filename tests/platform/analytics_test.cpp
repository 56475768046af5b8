// Tests of the analytics layer: event routing to sinks, the Facebook and Firebase SDK states,
// and the JSON-lines file in the data folder.
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/web.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace an = ql::analytics;

namespace {

class AnalyticsTest : public ::testing::Test {
 protected:
  // Starts from clean statics and an empty queue, so that no completion from an earlier test
  // arrives here. The data folder is cleared too, so nothing is written to disk until a test names
  // a folder.
  AnalyticsTest() {
    ql::resetAllStatics();
    ql::settings().clear();
    ql::mainThreadQueue().drain();
    savedData_ = ql::paths().persistentData;
    ql::paths().persistentData.clear();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ql_analytics_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  ~AnalyticsTest() override {
    ql::paths().persistentData = savedData_;
    ql::settings().clear();
    ql::resetAllStatics();  // closes the file sink before its folder goes
    // With an error code, remove_all reports a failure instead of throwing, which a destructor
    // must not do.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Parsing throws on a broken line, so reading the file also checks that each line is one whole
  // JSON value. A file that does not exist gives an empty list.
  std::vector<nlohmann::json> fileLines(const std::string& folder) {
    std::vector<nlohmann::json> out;
    std::ifstream in(folder + "/analytics.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  // The recorder and the log capture are built before the constructor's body runs, so the reset
  // there has to leave them connected.
  an::ScopedRecorder rec_;
  ql::ScopedCapture log_;
  std::string dir_;
  std::string savedData_;
};

TEST_F(AnalyticsTest, EventsReachTheRecorderInOrderWithTheirSdk) {
  an::firebaseEvent("level_started_Main_Menu_Play");
  an::flurryEvent("Consent Check");
  an::firebaseEvent("coins", "amount", 250LL);
  an::firebaseEvent("speed", "kmh", 12.5);
  an::firebaseEvent("choice", "button", "RateUS");

  const auto all = rec_->events();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[1].sdk, an::Sdk::Flurry);
  EXPECT_EQ(all[1].name, "Consent Check");
  EXPECT_EQ(rec_->names(an::Sdk::Firebase),
            (std::vector<std::string>{"level_started_Main_Menu_Play", "coins", "speed", "choice"}));
  // Parameters are kept as text whatever type they were sent with: 250 becomes "250" and 12.5
  // becomes "12.5".
  EXPECT_EQ(all[2].parameters.at("amount"), "250");
  EXPECT_EQ(all[3].parameters.at("kmh"), "12.5");
  EXPECT_EQ(all[4].parameters.at("button"), "RateUS");
  // An event sent without a number has no value, which is not the same as a value of 0.
  EXPECT_FALSE(all[0].value.has_value());
}

TEST_F(AnalyticsTest, FacebookCountsAsInitialisedOnlyAfterItsCompletion) {
  EXPECT_FALSE(an::facebookIsInitialized());
  an::facebookEvent("ADShow Admob", 1);
  EXPECT_TRUE(rec_->events(an::Sdk::Facebook).empty()) << "the SDK drops events before initialisation";
  EXPECT_TRUE(log_->containsSubstring("Facebook SDK not initialised"));

  int completions = 0;
  // The completion may send events itself, so the SDK must already count as initialised when it
  // runs. The early "ADShow Admob" was dropped and not queued, which is why only these two names
  // appear below.
  an::facebookInit([&] {
    ++completions;
    an::facebookActivateApp();
    an::facebookEvent("fb_mobile_level_achieved", 1);
  });
  EXPECT_FALSE(an::facebookIsInitialized()) << "initialisation completes on a later frame";
  EXPECT_EQ(completions, 0);
  // Draining the main-thread queue stands in for the later frame on which the completion runs.
  ql::mainThreadQueue().drain();
  EXPECT_TRUE(an::facebookIsInitialized());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(rec_->names(an::Sdk::Facebook),
            (std::vector<std::string>{"fb_mobile_activate_app", "fb_mobile_level_achieved"}));
  ASSERT_TRUE(rec_->events(an::Sdk::Facebook)[1].value.has_value());
  EXPECT_EQ(*rec_->events(an::Sdk::Facebook)[1].value, 1.0);

  an::facebookSetAppId("1234567890");
  EXPECT_EQ(an::facebookAppId(), "1234567890");
}

TEST_F(AnalyticsTest, AResetDropsCompletionsStillInFlight) {
  bool ran = false;
  an::facebookInit([&] { ran = true; });
  an::firebaseCheckAndFixDependencies([&](an::DependencyStatus) { ran = true; });
  // The reset falls between the requests and the drain. Callbacks may still be waiting in the
  // queue, but they must neither run nor mark the SDK as initialised.
  an::reset();
  ql::mainThreadQueue().drain();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(an::facebookIsInitialized());
}

TEST_F(AnalyticsTest, FirebaseDependencyStatusComesFromTheSettings) {
  // The null entry leaves the setting unset and has to stay first, because later cases do not
  // clear what they set. A name that is not known gives UnavailableOther.
  const std::pair<const char*, an::DependencyStatus> cases[] = {
      {nullptr, an::DependencyStatus::Available},
      {"UnavailableMissing", an::DependencyStatus::UnavailableMissing},
      {"UnavailableUpdaterequired", an::DependencyStatus::UnavailableUpdaterequired},
      {"nonsense", an::DependencyStatus::UnavailableOther},
  };
  for (const auto& [setting, expected] : cases) {
    if (setting) ql::settings().set("analytics.firebase_status", setting);
    // Stays empty until the callback runs, which lets the test tell a late answer from a wrong
    // one.
    std::optional<an::DependencyStatus> got;
    an::firebaseCheckAndFixDependencies([&](an::DependencyStatus s) { got = s; });
    EXPECT_FALSE(got) << "the answer arrives asynchronously";
    ql::mainThreadQueue().drain();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, expected) << (setting ? setting : "default");
  }
  EXPECT_STREQ(an::dependencyStatusName(an::DependencyStatus::UnavailableMissing), "UnavailableMissing");
}

TEST_F(AnalyticsTest, FlurryKeepsItsKeyAndRecordsTheSession) {
  EXPECT_FALSE(an::flurryIsInitialized());
  an::flurryInit("FLURRYKEY");
  an::flurryStartSession();
  EXPECT_TRUE(an::flurryIsInitialized());
  EXPECT_TRUE(rec_->contains(an::Sdk::Flurry, "flurry_session_start"));
}

TEST_F(AnalyticsTest, DataFolderLogHoldsOneJsonObjectALine) {
  ql::paths().persistentData = dir_;
  an::firebaseEvent("level_failed_Mission_3", "reason", "timeout");
  an::flurryEvent("Level Fail");
  an::facebookInit();
  // Without this drain Facebook would still be uninitialised, and its event would be dropped and
  // missing from the file.
  ql::mainThreadQueue().drain();
  an::facebookEvent("Level-1", 1);
  an::firebaseEvent(
      std::string("bad\xff"
                  "name"));  // not UTF-8: written, not thrown

  EXPECT_EQ(an::dataFolderLogPath(), dir_ + "/analytics.jsonl");
  const auto lines = fileLines(dir_);
  // Four lines for four events: initialising Facebook writes none of its own.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["sdk"], "firebase");
  EXPECT_EQ(lines[0]["name"], "level_failed_Mission_3");
  // Firebase's data goes into the parameters and leaves the value null, whereas the number sent
  // with a Facebook event is its value.
  EXPECT_TRUE(lines[0]["value"].is_null());
  EXPECT_EQ(lines[0]["parameters"]["reason"], "timeout");
  EXPECT_TRUE(lines[0]["time"].is_number());
  EXPECT_EQ(lines[1]["sdk"], "flurry");
  EXPECT_EQ(lines[2]["sdk"], "facebook");
  EXPECT_EQ(lines[2]["value"], 1.0);
  EXPECT_EQ(lines[3]["sdk"], "firebase");
}

TEST_F(AnalyticsTest, DataFolderLogFollowsTheFolderAndTheSetting) {
  an::firebaseEvent("before_any_folder");  // no folder yet: nothing written anywhere
  EXPECT_EQ(an::dataFolderLogPath(), "");

  const std::string a = dir_ + "/a", b = dir_ + "/b";
  fs::create_directories(a);
  fs::create_directories(b);
  // The folder is changed between events with no other call, so the sink has to notice the new
  // path by itself when the next event arrives.
  ql::paths().persistentData = a;
  an::firebaseEvent("in_a");
  ql::paths().persistentData = b;
  an::firebaseEvent("in_b");
  ql::settings().set("analytics.file", "false");
  an::firebaseEvent("not_written");

  ASSERT_EQ(fileLines(a).size(), 1u);
  EXPECT_EQ(fileLines(a)[0]["name"], "in_a");
  ASSERT_EQ(fileLines(b).size(), 1u);
  EXPECT_EQ(fileLines(b)[0]["name"], "in_b");
  // Counts all four: the one before any folder, one for each folder, and the one sent with the
  // file switched off.
  EXPECT_EQ(rec_->events().size(), 4u) << "the recorder sees every event";
}

TEST_F(AnalyticsTest, UnwritableDataFolderWarnsOnce) {
  // The parent folder is missing as well, and the sink is expected to warn rather than create it.
  ql::paths().persistentData = dir_ + "/missing/folder";
  an::firebaseEvent("one");
  an::firebaseEvent("two");
  EXPECT_EQ(rec_->events().size(), 2u);
  int warnings = 0;
  // Counts only warnings that name the file, so that others cannot upset the result.
  for (const auto& t : log_->texts(ql::LogLevel::Warning))
    if (t.find("analytics.jsonl") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
}

// A long run's events fill at most two files of about the cap each, the newest kept in order,
// and a later run goes on from the size already there.
TEST(AnalyticsFile, FullFileStepsAsideSoTwoFilesOfTheCapRemain) {
  const ql::test::TempDir tmp("analyticsfile");
  const std::string path = (tmp.path() / "analytics.jsonl").string();
  constexpr std::size_t kCap = 2000;
  // Starting at 1000 keeps every number at four digits, so all names have the same length.
  const auto event = [](int i) {
    an::Event e;
    e.name = "event " + std::to_string(1000 + i);
    return e;
  };
  {
    an::JsonLinesSink first(path, kCap);
    for (int i = 0; i < 10; ++i) first.record(event(i));
  }
  {
    // Opened only after the block above has destroyed the first sink. It must count the bytes
    // already in the file, or the file would grow past the cap.
    an::JsonLinesSink second(path, kCap);
    for (int i = 10; i < 300; ++i) second.record(event(i));
  }
  EXPECT_LE(std::filesystem::file_size(path), kCap);
  EXPECT_LE(std::filesystem::file_size(path + ".1"), kCap);
  // The full file is set aside only when the next line no longer fits, and a line is shorter than
  // 100 bytes, so it ends close to the cap.
  EXPECT_GT(std::filesystem::file_size(path + ".1"), kCap - 100);
  EXPECT_FALSE(std::filesystem::exists(path + ".2"));
  std::vector<std::string> names;
  // The file set aside holds the older events, so it is read first.
  for (const std::string& file : {path + ".1", path}) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) names.push_back(nlohmann::json::parse(line)["name"]);
  }
  ASSERT_GE(names.size(), 20u);
  // The names kept must be an unbroken run up to the newest. If 40 were kept, the first would be
  // 1000 + 300 - 40 = 1260 and the last 1299.
  for (std::size_t k = 0; k < names.size(); ++k)
    EXPECT_EQ(names[k], "event " + std::to_string(1000 + 300 - static_cast<int>(names.size()) + static_cast<int>(k)));
}

}  // namespace
