// Whole-app tests of the consent screen (first start asks, the answer is stored, later starts
// pass on, the preset, a missing picture, the bot's answer), the privacy screen of the main menu
// (policy text, accept, withdraw and their events) and the SDK objects of the first scenes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/game_keys.h"
#include "content/consent_scene.h"
#include "content/main_menu_scene.h"
#include "content/privacy_screen.h"
#include "houseads/privacy_text_getter.h"
#include "platform/analytics.h"
#include "platform/settings.h"
#include "support/app_fixture.h"

using namespace quillon;

namespace {

namespace fs = std::filesystem;
using quillon::AppOptions;

// Handed over as a "key=value" setting, so a start with it has only a stored answer to go by. A
// test that gives fresh() its own list replaces this entry instead of adding to it.
constexpr const char* kNoPreset = "consent.preset=none";
constexpr const char* kPolicyStart = "Privacy policy of Quillon";

class ConsentFlowTest : public ql::test::AppTest {
 protected:
  ConsentFlowTest() : AppTest("consent") {}

  // Options of a run that starts where a player's does, without the tests' stored acceptance.
  AppOptions fresh(std::vector<std::string> sets = {kNoPreset}) {
    AppOptions o;
    o.sets = std::move(sets);
    return o;
  }
  // Runs app frames (waiting for file loads in flight, as a headless run does) until pred holds;
  // false after frames frames.
  bool stepUntil(const std::function<bool()>& pred, int frames = 600) {
    // The condition is checked before each step and once more after the last one. With 600 frames
    // that is at most 601 checks and 600 steps, and no frame runs at all if it already holds.
    for (int i = 0; i < frames; ++i) {
      if (pred()) return true;
      app->step();
    }
    return pred();
  }
  int scene() { return engine().activeSceneIndex(); }
  // A copy of the build's streaming folder without the named files.
  std::string streamingWithout(const std::vector<std::string>& names) {
    // The copy lives in the test's own folder, so a test may rename or delete files in it without
    // touching the build. A second call in the same test writes over the first copy and brings
    // back files that were removed from it.
    const fs::path copy = dir / "streaming";
    fs::create_directories(copy);
    // The source must be a flat folder: copy_file throws on a subdirectory.
    for (const auto& e : fs::directory_iterator(std::string(QUILLON_BINARY_DIR) + "/assets/streaming"))
      fs::copy_file(e.path(), copy / e.path().filename(), fs::copy_options::overwrite_existing);
    // Removing a name that is not there is no error, so a mistyped name quietly gives a full copy.
    for (const std::string& n : names) fs::remove(copy / n);
    return copy.string();
  }
  // The privacy label's text, shown or not.
  std::string privacyText() {
    ql::GameObject* o = engine().findIncludingInactive("PrivacyContent");
    return o ? o->getComponent<ql::Text>()->text : "(no label)";
  }
  // rfind from position 0 can match only at the very start, so this is a "starts with" test and
  // the rest of the policy text is free to change.
  bool showsPolicy() { return privacyText().rfind(kPolicyStart, 0) == 0; }
  bool pictureShown(const char* name) {
    ql::UiImage* image = ql::ui::findImage(name);
    // A panel can be visible while this is false: the missing-picture test relies on telling a
    // bare panel from one with a loaded sprite.
    return image && image->enabled() && image->sprite;
  }
};

TEST_F(ConsentFlowTest, FirstStartAsksAndStoresTheAnswerAndTheNextStartPassesStraightOn) {
  launch(fresh(), quillon::kConsentScene);
  ASSERT_TRUE(stepUntil([&] { return visible(quillon::kConsentUntickPanel); }));
  EXPECT_TRUE(pictureShown(quillon::kConsentUntickPanel));
  EXPECT_FALSE(visible(quillon::kConsentTickPanel));
  // Showing the screen must not store anything; an answer is expected only once OK is pressed.
  EXPECT_FALSE(ql::prefs().hasKey("ConsentAd"));
  // Untouched, the screen waits, headless too.
  ASSERT_FALSE(stepUntil([&] { return scene() != quillon::kConsentScene; }, 120));

  // Tick, untick and tick again: each click must swap the two panels, and the box has to end up
  // ticked before OK for the stored value to be 1.
  ASSERT_TRUE(ql::ui::click(quillon::kConsentTickBox));
  EXPECT_TRUE(visible(quillon::kConsentTickPanel));
  EXPECT_FALSE(visible(quillon::kConsentUntickPanel));
  ASSERT_TRUE(ql::ui::click(quillon::kConsentUntickBox));
  EXPECT_TRUE(visible(quillon::kConsentUntickPanel));
  ASSERT_TRUE(ql::ui::click(quillon::kConsentTickBox));
  ASSERT_TRUE(ql::ui::click(quillon::kConsentOkButton));
  app->step();
  EXPECT_EQ(scene(), quillon::kStartupScene);
  EXPECT_EQ(ql::prefs().getInt("ConsentAd"), 1);
  // The first run has to end before the second begins; what carries over between them is the
  // stored answer in the fixture's folder.
  stop();

  // The same data folder again: the start-up scene from the first frame.
  start(fresh(), quillon::kConsentScene);
  EXPECT_EQ(scene(), quillon::kStartupScene);
  EXPECT_TRUE(logs->contains("engine: scene 1 loaded") || scene() == quillon::kStartupScene);
}

struct PresetCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters and digits.
  const char* name;
  const char* preset;  // consent.preset
  int stored;          // "ConsentAd" stored before the start, -1: none
  bool passesOn;       // scene 1 from the first frame
};

// WithParamInterface adds only the parameter. TestWithParam would bring a second testing::Test
// base beside the one the fixture already has.
class ConsentPresetTest : public ConsentFlowTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(ConsentPresetTest, StartFollowsTheStoredAnswerElseThePreset) {
  const PresetCase& c = GetParam();
  // 0 is a real answer, a withdrawal, which is why "none" has to be a negative number.
  if (c.stored >= 0) {
    // Writes the answer straight into the preferences file before the game starts, and closes it
    // again so that the run reads it as something left by an earlier one.
    ql::prefs().open((dir / "prefs.sqlite").string());
    ql::prefs().setInt("ConsentAd", c.stored);
    ql::prefs().close();
  }
  start(fresh({std::string("consent.preset=") + c.preset}), quillon::kConsentScene);
  app->step();
  EXPECT_EQ(scene(), c.passesOn ? quillon::kStartupScene : quillon::kConsentScene);
}

// Four of the six pairings of stored answer and preset. The third row decides the precedence: the
// preset says accepted, but the stored 0 keeps the player on the consent scene.
INSTANTIATE_TEST_SUITE_P(Cases, ConsentPresetTest,
                         ::testing::Values(PresetCase{"FreshWithoutPresetWaits", "none", -1, false},
                                           PresetCase{"PresetActsAsAStoredAcceptance", "accepted", -1, true},
                                           PresetCase{"StoredWithdrawalWinsOverThePreset", "accepted", 0, false},
                                           PresetCase{"StoredAcceptanceWithoutPreset", "none", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsentFlowTest, UnknownPresetStopsTheStartNamingTheSetting) {
  try {
    // The exception has to come out of the launch itself. FAIL is reached only if the value was
    // taken, and an exception of another type passes the catch and fails the test too.
    launch(fresh({"consent.preset=yes"}), quillon::kConsentScene);
    FAIL() << "started";
  } catch (const ql::SettingsError& e) {
    EXPECT_NE(std::string(e.what()).find("consent.preset"), std::string::npos) << e.what();
  }
}

TEST_F(ConsentFlowTest, MissingPictureLeavesThePanelBareAndTheButtonsWork) {
  AppOptions o = fresh();
  // This one file belongs to the unticked panel; the ticked panel's picture stays in the folder,
  // so it must still load after the click below.
  o.streamingAssets = streamingWithout({"ConsentS1.jpg"});
  launch(o, quillon::kConsentScene);
  ASSERT_TRUE(stepUntil([&] { return visible(quillon::kConsentUntickPanel); }));
  EXPECT_FALSE(pictureShown(quillon::kConsentUntickPanel));
  EXPECT_TRUE(logs->containsSubstring("filenotfound"));
  ASSERT_TRUE(ql::ui::click(quillon::kConsentTickBox));
  ASSERT_TRUE(stepUntil([&] { return pictureShown(quillon::kConsentTickPanel); }));
  ASSERT_TRUE(ql::ui::click(quillon::kConsentOkButton));
  app->step();
  EXPECT_EQ(scene(), quillon::kStartupScene);
}

TEST_F(ConsentFlowTest, AutoplayTicksTheBoxAndPressesOk) {
  AppOptions o = fresh();
  o.autoplay = true;
  launch(o, quillon::kConsentScene);
  // 1200 frames, twice the default, since the bot has to wait for the screen, tick the box and
  // press OK by itself.
  ASSERT_TRUE(stepUntil([&] { return scene() == quillon::kStartupScene; }, 60 * 20));
  EXPECT_EQ(ql::prefs().getInt("ConsentAd"), 1);
  EXPECT_TRUE(logs->contains("autoplay: consent: ticked the box"));
  EXPECT_TRUE(logs->contains("autoplay: consent: pressed OK"));
}

TEST_F(ConsentFlowTest, DefaultRunStoresTheGameIdLogsFirebaseAndLoadsTheSplashAndText) {
  // Plain options and not fresh(), so the tests' stored acceptance applies and the run goes past
  // the consent screen to the splash.
  launch({}, quillon::kConsentScene);
  ASSERT_TRUE(stepUntil([&] { return pictureShown("LoadingSplash"); }));
  EXPECT_TRUE(ql::prefs().hasKey("GameId"));
  // The fallback value keeps an absent key apart from one that was stored empty.
  EXPECT_EQ(ql::prefs().getString("GameId", "unset"), quillon::kGameIdentifier);
  ASSERT_TRUE(stepUntil([&] { return logs->contains("FirebaseApp is Ready"); }));
  EXPECT_EQ(PrivacyTextGetter::privacy_Content.rfind(kPolicyStart, 0), 0u);
}

// ---- the main menu's privacy screen

TEST_F(ConsentFlowTest, PrivacyScreenShowsTheDecryptedTextAndKeepsItForLaterScreens) {
  AppOptions o;
  // A full copy, because the test later deletes the text file from it.
  o.streamingAssets = streamingWithout({});
  start(o, quillon::kMainMenuScene);
  ASSERT_TRUE(ql::ui::click("PrivacyBtn"));
  ASSERT_TRUE(visible("PrivacySubPanel"));
  ASSERT_TRUE(stepUntil([&] { return showsPolicy(); })) << privacyText();
  ASSERT_TRUE(stepUntil([&] { return pictureShown("PrivacySubPanelCard"); }));

  // A later screen reuses the text read once, without the file.
  fs::remove(fs::path(o.streamingAssets) / "UserContent.txt");
  engine().loadScene(quillon::kMainMenuScene);
  // No waiting loop here: the text must be in the label after two frames, and the missing file
  // must not even be asked for, or "filenotfound" would be in the log.
  app->step();
  app->step();
  EXPECT_TRUE(showsPolicy()) << privacyText();
  EXPECT_FALSE(logs->containsSubstring("filenotfound"));
}

TEST_F(ConsentFlowTest, FileNamesCarryTheStoredGameIdPrefixOnBothPlatforms) {
  AppOptions o;
  o.streamingAssets = streamingWithout({});
  for (const char* name : {"PrivacyPanel.jpg", "WithDrawpanel.jpg", "UserContent.txt"})
    fs::rename(fs::path(o.streamingAssets) / name, fs::path(o.streamingAssets) / (std::string("QL_") + name));
  // Android requests the path as it is; elsewhere pictures are file:// addresses and the text is
  // read from disk.
  for (const std::string platform : {"android", "desktop"}) {
    SCOPED_TRACE(platform);
    // The prefix has to be stored before the start, as the file names are built from it: "QL_" and
    // "PrivacyPanel.jpg" give "QL_PrivacyPanel.jpg". The names without the prefix no longer exist,
    // so a request for one would show up as "filenotfound".
    ql::prefs().open((dir / "prefs.sqlite").string());
    ql::prefs().setString("GameId", "QL_");
    ql::prefs().close();
    o.sets = {"platform=" + platform};
    start(o, quillon::kMainMenuScene);
    const std::string picture = o.streamingAssets + "/QL_PrivacyPanel.jpg";
    EXPECT_TRUE(logs->contains(platform == "android" ? picture : "file://" + picture));
    ASSERT_TRUE(ql::ui::click("PrivacyBtn"));
    ASSERT_TRUE(stepUntil([&] { return showsPolicy() && pictureShown("PrivacySubPanelCard"); })) << privacyText();
    EXPECT_FALSE(logs->containsSubstring("filenotfound"));
    stop();
    // Lines of the first platform's run must not count in the second's checks.
    logs->clear();
  }
}

TEST_F(ConsentFlowTest, MissingOrUndecryptableTextLeavesTheLabelAsDesigned) {
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "undecryptable" : "missing");
    AppOptions o;
    o.streamingAssets = streamingWithout({"UserContent.txt"});
    if (present) std::ofstream(fs::path(o.streamingAssets) / "UserContent.txt") << "not cipher text";
    start(o, quillon::kMainMenuScene);
    // Each pass waits for its own sign of failure: the file's name when it is missing, the
    // decryption message when it holds plain words.
    const char* problem = present ? "privacy text not decrypted" : "UserContent.txt";
    ASSERT_TRUE(stepUntil([&] { return logs->containsSubstring(problem); }));
    // One more frame after the failure was logged, so that a late change to the label would still
    // be caught.
    app->step();
    EXPECT_EQ(privacyText(), "How this game uses data for ads.");
    stop();
    logs->clear();
  }
}

TEST_F(ConsentFlowTest, AcceptAndWithdrawStoreTheAnswerAndReportIt) {
  start({}, quillon::kMainMenuScene);
  // The run enters at the main menu, so the test initialises the Facebook SDK by hand; the
  // Facebook list below is expected to match only because of this.
  ql::analytics::facebookInit();
  app->step();
  ASSERT_TRUE(ql::ui::click("PrivacyBtn"));
  ASSERT_TRUE(ql::ui::click(quillon::kPrivacyWithdrawOpenButton));
  ASSERT_TRUE(visible(quillon::kWithdrawPanel));
  ASSERT_TRUE(ql::ui::click(quillon::kWithdrawButton));
  EXPECT_FALSE(visible(quillon::kWithdrawPanel));
  // The fallback of -1 makes a key that was never stored fail here instead of passing as 0.
  EXPECT_EQ(ql::prefs().getInt("ConsentAd", -1), 0);
  ASSERT_TRUE(ql::ui::click(quillon::kPrivacyAcceptButton));
  EXPECT_EQ(ql::prefs().getInt("ConsentAd", -1), 1);
  ASSERT_TRUE(ql::ui::click(quillon::kPrivacyWithdrawOpenButton));
  ASSERT_TRUE(ql::ui::click(quillon::kWithdrawBackButton));
  EXPECT_EQ(ql::prefs().getInt("ConsentAd", -1), 1) << "Back leaves the answer";
  ASSERT_TRUE(ql::ui::click(quillon::kPrivacyWithdrawOpenButton));
  ASSERT_TRUE(ql::ui::click(quillon::kWithdrawButton));
  // Three events for four visits to the buttons: withdraw, accept, withdraw. Back closes the panel
  // without an answer and must report nothing.
  const std::vector<std::string> events = {"Main Menu Consent UnCheck", "Main Menu Consent Check",
                                           "Main Menu Consent UnCheck"};
  EXPECT_EQ(recorder->names(ql::analytics::Sdk::Flurry), events);
  EXPECT_EQ(recorder->names(ql::analytics::Sdk::Facebook), events) << "while the Facebook SDK is initialised";
  EXPECT_TRUE(logs->contains("cliked"));
  ASSERT_TRUE(ql::ui::click(quillon::kPrivacyCrossButton));
  EXPECT_TRUE(logs->contains("PrivacyEnd"));
  stop();

  // Withdrawn: the next start asks again, whatever the preset says.
  start(fresh({"consent.preset=accepted"}), quillon::kConsentScene);
  app->step();
  // The last answer was a withdrawal, so the stored 0 outranks the accepted preset.
  EXPECT_EQ(scene(), quillon::kConsentScene);
}

}  // namespace
