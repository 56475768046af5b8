// The main menu's controllers in their scene: panel switches, the privacy sub-panel, the exit
// dialog and its ad calls, the back key of MainMenu, store links, click sounds and analytics.
#include <gtest/gtest.h>

#include <functional>

#include "ads/ad_calling_helper.h"
#include "ads/ad_manager_template.h"
#include "ads/ads_main_manager_controller.h"
#include "content/missions.h"
#include "menus/global_scripts.h"
#include "menus/main_menu.h"
#include "menus/main_scene.h"
#include "menus/menu_fixture.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/settings.h"
#include "startup/ad_ids.h"
#include "startup/quillon_ads.h"

using namespace quillon;

namespace {

using ql::GameObject;
using ql::test::MenuTest;

// Runs the main menu's controllers in their real scene and checks what a player would notice:
// which objects show, which sounds play, which pages open and which events are reported. Tests
// reach the controllers in two ways, by sending a handler's name to the scene's main object or by
// clicking a button, and the two can differ, as OnOkay and the OK button do. Most handlers are
// followed by a frame before the result is read. MainMenuAloneTest, further down, builds a small
// scene of its own around a single MainMenu component and calls its methods directly.
class MainMenuTest : public MenuTest {
 protected:
  // Exactly one receiver must answer, so a misspelt handler, or one that two components both
  // handle, fails here. The assertion ends only this helper; the calling test carries on.
  void send(const char* handler) { ASSERT_EQ(object(quillon::kMainSceneObject).sendMessage(handler), 1) << handler; }
  // Counts over the whole list of played clips, so callers compare running totals and not the
  // clicks of one step.
  int clicks() {
    int n = 0;
    for (const auto& name : frontend_->audio().playedClips()) n += name == "click" ? 1 : 0;
    return n;
  }
};

TEST_F(MainMenuTest, StartsOnTheMainPanelAlone) {
  openMenu();
  EXPECT_TRUE(MainScene::instance);
  for (const char* shown : {"MainMenuPanel", "Playbtn", "ContinueBtn", "RateBtn", "Morebtn", "PrivacyBtn", "ExitBtn"})
    EXPECT_TRUE(visible(shown)) << shown;
  for (const char* hidden : {"LevelSelection", "PlayPanel", "ExitPanel", "PrivacySubPanel", "Welcome", "Rate",
                             "DailyRewardPanel", "DailyRewardButton", "loading"})
    EXPECT_FALSE(visible(hidden)) << hidden;
  // The level buttons sit out of sight at this point, so the lookup has to include inactive
  // objects.
  for (int i = 0; i < quillon::missionCount(); ++i)
    EXPECT_NE(engine().findIncludingInactive("Level" + std::to_string(i)), nullptr);
}

TEST_F(MainMenuTest, PanelSwitchesAndTheirClickSounds) {
  openMenu();
  struct Step {
    const char* handler;
    std::vector<const char*> shown, hidden;
  };
  // The order matters: each step starts from the panels the one before it left open. ChangePlayer
  // comes twice so that both ways back out of PlayPanel are tried.
  const Step steps[] = {
      {"OnPlayButtonClicked", {"LevelSelection"}, {"MainMenuPanel", "PlayPanel"}},
      {"ChangePlayer", {"PlayPanel"}, {"MainMenuPanel", "LevelSelection"}},
      {"OnBackToSelection", {"LevelSelection"}, {"PlayPanel", "MainMenuPanel"}},
      {"ChangePlayer", {"PlayPanel"}, {"MainMenuPanel", "LevelSelection"}},
      {"OnBackToMain", {"MainMenuPanel"}, {"PlayPanel", "LevelSelection"}},
      {"OnExit", {"ExitPanel", "MainMenuPanel"}, {}},
      {"OnClickNo", {"MainMenuPanel"}, {"ExitPanel"}},
      {"OnClickPrivacy", {"PrivacySubPanel"}, {"RateBtn", "Morebtn", "PrivacyBtn", "ExitBtn", "Playbtn"}},
      {"OnClickCross", {"RateBtn", "Morebtn", "PrivacyBtn", "ExitBtn", "Playbtn"}, {"PrivacySubPanel"}},
  };
  int expectedClicks = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.handler);
    send(s.handler);
    engine().runFrame();
    ++expectedClicks;
    for (const char* name : s.shown) EXPECT_TRUE(visible(name)) << name;
    for (const char* name : s.hidden) EXPECT_FALSE(visible(name)) << name;
    EXPECT_EQ(clicks(), expectedClicks);
  }
  EXPECT_TRUE(firebase().empty());  // none of these report
}

// The daily-reward panel is never left open behind the level selection, the exit dialog (also
// the back key's) or the loading overlay.
TEST_F(MainMenuTest, TheDailyPanelClosesWhenAnotherScreenOpens) {
  openMenu();
  const std::function<void()> opens[] = {
      [&] { send("OnPlayButtonClicked"); },
      [&] { send("OnExit"); },
      [&] { ql::Input::feedKey(ql::KeyCode::Escape, true); },
  };
  int i = 0;
  for (const auto& open : opens) {
    SCOPED_TRACE(i++);
    // Each round first returns to the bare main panel, closes the exit dialog and releases Escape.
    // Without the release the key would count as held, and the third case would not be a new
    // press.
    send("OnBackToMain");
    send("OnClickNo");
    ql::Input::feedKey(ql::KeyCode::Escape, false);
    engine().runFrame();
    // The panel starts hidden in this fixture, so it is switched on by hand. The frame after that
    // shows that nothing closes it without cause.
    object("DailyRewardPanel").setActive(true);
    engine().runFrame();
    ASSERT_TRUE(visible("DailyRewardPanel")) << "it stays while nothing else opens";
    open();
    engine().runFrame();
    EXPECT_FALSE(visible("DailyRewardPanel"));
  }
}

TEST_F(MainMenuTest, OnOkayReportsAndShowsTheLoadingOverlayWithoutLoading) {
  openMenu();
  send("ChangePlayer");
  send("OnOkay");
  EXPECT_TRUE(visible("MainMenuPanel"));
  EXPECT_FALSE(visible("PlayPanel"));
  EXPECT_TRUE(visible("loading"));
  // Ten seconds is longer than the eight the OK button waits, so a load started here would have
  // shown itself.
  engine().runFor(10);
  EXPECT_EQ(engine().activeSceneIndex(), quillon::kMainMenuScene);
  EXPECT_EQ(firebase(), (std::vector<std::string>{"level_started_PlayerSelectBtn_PlayerSelection"}));
}

TEST_F(MainMenuTest, OkWaitsEightSecondsOfGameTimeBehindTheOverlay) {
  openMenu();
  send("ChangePlayer");
  ASSERT_TRUE(ql::ui::click(quillon::kPlayOkButton));
  EXPECT_TRUE(visible("loading"));
  // Unlike OnOkay above, the button hides the main panel.
  EXPECT_FALSE(visible("MainMenuPanel"));
  // Frozen game time holds the load back.
  engine().setTimeScale(0);
  engine().runFor(20);
  EXPECT_EQ(engine().activeSceneIndex(), quillon::kMainMenuScene);
  engine().setTimeScale(1);
  // 7.9 seconds fall just short of the eight and the 0.2 below passes them, which pins the wait to
  // between 7.9 and 8.1 seconds. The 20 seconds with time frozen must not count.
  engine().runFor(7.9);
  EXPECT_EQ(engine().activeSceneIndex(), quillon::kMainMenuScene);
  EXPECT_GT(ql::ui::findImage("LoadingBar")->fillAmount, 0.9f);
  engine().runFor(0.2);
  EXPECT_EQ(engine().activeSceneIndex(), quillon::kGameplayScene);
}

TEST_F(MainMenuTest, StartSceneAndLoadTheSceneLoadGameplayAtOnce) {
  for (const char* handler : {"startScene", "LoadTheScene"}) {
    SCOPED_TRACE(handler);
    // The menu is opened again on each pass, because the first handler has already left it for
    // gameplay.
    openMenu();
    send(handler);
    engine().runFrame();
    EXPECT_EQ(engine().activeSceneIndex(), quillon::kGameplayScene);
  }
}

TEST_F(MainMenuTest, StoreLinksAndTheirReports) {
  openMenu();
  ASSERT_TRUE(ql::ui::click("RateBtn"));
  ASSERT_TRUE(ql::ui::click("Morebtn"));
  // Fatal on purpose: with fewer than two entries, size() - 2 below would wrap round or name the
  // wrong page.
  ASSERT_GE(ql::openedUrls().size(), 2u);
  const auto& urls = ql::openedUrls();
  EXPECT_EQ(urls[urls.size() - 2], ql::storeWebAddress("market://details?id=com.quillon.game"));
  EXPECT_EQ(urls.back(), ql::storeWebAddress("market://search?q=pub:"));
  EXPECT_EQ(firebase(), (std::vector<std::string>{"level_started_MainMenu_RateUS", "level_started_MainMenu_More"}));
}

TEST_F(MainMenuTest, ExitDialogYesQuitsNoCloses) {
  openMenu();
  ASSERT_TRUE(ql::ui::click("ExitBtn"));
  EXPECT_TRUE(visible("ExitPanel"));
  ASSERT_TRUE(ql::ui::click(quillon::kExitNoButton));
  EXPECT_FALSE(visible("ExitPanel"));
  EXPECT_FALSE(engine().quitRequested());
  for (const char* name : {"Playbtn", "RateBtn", "ExitBtn", "Morebtn"}) EXPECT_TRUE(visible(name)) << name;

  ASSERT_TRUE(ql::ui::click("ExitBtn"));
  ASSERT_TRUE(ql::ui::click(quillon::kExitYesButton));
  EXPECT_TRUE(engine().quitRequested());
  EXPECT_EQ(firebase(), (std::vector<std::string>{"level_started_OnExit_MainMenu", "level_started_OnExit_No",
                                                  "level_started_OnExit_MainMenu", "level_started_OnExit_Yes"}));
}

TEST_F(MainMenuTest, ExitAdCallsWithoutTheAdLayerOnlyLogTheGuardLine) {
  openMenu();
  ASSERT_FALSE(AdsMainManagerController::instance);
  send("Quitadd");
  engine().runFor(2);
  send("Noadd");
  engine().runFrame();
  // Each of the two ad calls stops at the guard, yet both handlers still send their reports, and
  // Quitadd does not quit the game.
  EXPECT_GE(logs().count("Ads Not Initialized"), 2);
  EXPECT_FALSE(engine().quitRequested());
  EXPECT_TRUE(visible("MainMenuPanel"));
  EXPECT_EQ(firebase(), (std::vector<std::string>{"level_started_OnExit_MainMenu", "level_started_OnExit_No"}));
}

TEST_F(MainMenuTest, NoaddWithTheAdLayerHidesTheBigBannerAndAsksForTheBanner) {
  // The sandbox, the banner's ID and its network order are all in place before the ad layer is
  // created further down.
  ql::Settings sandbox;
  sandbox.set("ads.admob.banner.fill_rate", "1");
  ql::ads::configure(sandbox);
  QuillonAds::AdmobFill = true;
  AdIDs::AdmobBannerID = "ca-app-pub-0/smart";
  QuillonAds::setdata_orderstring(AdPlacement::kBanner, "admob");
  // Offline the menu's ad placement object stands aside (online it would reach for the ad layer,
  // made only below), so every request and line here is the Noadd button's.
  ql::settings().set("reachability", "offline");
  openMenu();
  engine().instantiate(adManagerTemplate());
  engine().runFrame();
  // Set by hand as a witness: it can only be false after Noadd if the hide code ran.
  AdCallingHelper::PanelActivate = true;  // a panel's big banner was up
  // Requests made while the ad layer started are left out by counting from here.
  const std::size_t before = ql::ads::requests().size();
  send("Noadd");
  EXPECT_FALSE(AdCallingHelper::PanelActivate) << "the big banner hide ran";
  const auto all = ql::ads::requests();
  ASSERT_GT(all.size(), before) << "no banner request reached a network";
  EXPECT_EQ(all.back().network, ql::ads::Network::AdMob);
  EXPECT_EQ(all.back().format, ql::ads::Format::Banner);
  EXPECT_FALSE(logs().contains("Ads Not Initialized"));
}

TEST_F(MainMenuTest, TheBackKeyOpensTheExitDialogAndLeavesPlayerObjectShown) {
  openMenu();
  ql::Input::feedKey(ql::KeyCode::Escape, true);
  engine().runFrame();
  EXPECT_TRUE(visible("ExitPanel"));
  for (const char* hidden : {"Playbtn", "RateBtn", "ExitBtn"}) EXPECT_FALSE(visible(hidden)) << hidden;
  // The back key leaves Morebtn showing, whereas MainMenu::Exit, tested below, hides all four
  // objects.
  EXPECT_TRUE(visible("Morebtn"));  // playerobj1 stays
  ASSERT_TRUE(ql::ui::click(quillon::kExitNoButton));
  EXPECT_FALSE(visible("ExitPanel"));
  for (const char* shown : {"Playbtn", "RateBtn", "ExitBtn", "Morebtn"}) EXPECT_TRUE(visible(shown)) << shown;
  // A key held down does not reopen the dialog every frame; only a new press does.
  engine().runFrames(3);
  EXPECT_FALSE(visible("ExitPanel"));
  // A frame has to run with the key up, or the next press would look like the same one still held.
  ql::Input::feedKey(ql::KeyCode::Escape, false);
  engine().runFrame();
  ql::Input::feedKey(ql::KeyCode::Escape, true);
  engine().runFrame();
  EXPECT_TRUE(visible("ExitPanel"));
  EXPECT_FALSE(engine().quitRequested());
}

// MainMenu on its own: play moves to the next scene in build order; the exit button hides the
// player object too.
class MainMenuAloneTest : public MenuTest {
 protected:
  MainMenuAloneTest() {
    // The builder runs on every load of scene 3 and sets menu anew, so the pointer is good only
    // until the scene is replaced.
    engine().registerScene(
        {3, "Menu", [this](ql::Scene& s) {
           GameObject& o = s.createObject("Menu");
           menu = &o.addComponent<MainMenu>();
           menu->buttonSound = ql::AudioClip::load("click");
           // The list holds the addresses of the component's fields, so the loop can give each
           // field an object of its own.
           for (auto* field : {&menu->dialogexit, &menu->play, &menu->feedback, &menu->exitbt, &menu->playerobj1}) {
             GameObject& part = s.createObject("part");
             *field = &part;
           }
           menu->dialogexit->setActive(false);
         }});
    engine().loadSceneNow(3);
    engine().runFrame();
  }
  MainMenu* menu = nullptr;
};

TEST_F(MainMenuAloneTest, ExitHidesEverythingAndNoShowsItAgain) {
  menu->Exit();
  EXPECT_TRUE(menu->dialogexit->activeSelf());
  for (auto* f : {&menu->play, &menu->feedback, &menu->exitbt, &menu->playerobj1}) EXPECT_FALSE((*f)->activeSelf());
  menu->ButtonNo();
  EXPECT_FALSE(menu->dialogexit->activeSelf());
  for (auto* f : {&menu->play, &menu->feedback, &menu->exitbt, &menu->playerobj1}) EXPECT_TRUE((*f)->activeSelf());
  // One sound for Exit and one for ButtonNo.
  EXPECT_EQ(frontend_->audio().playedClips().size(), 2u);
}

TEST_F(MainMenuAloneTest, PlayLoadsTheNextSceneAndYesQuits) {
  // The flag is static and outlives the scene, so it can still be read once Play has replaced the
  // menu.
  EXPECT_TRUE(MainMenu::mainmenufirst);
  menu->Play();
  engine().runFrame();
  EXPECT_EQ(engine().activeSceneIndex(), quillon::kMainMenuScene);
  EXPECT_FALSE(MainMenu::mainmenufirst);
  engine().runFrame();  // the new scene's starts run before it is replaced at once
  // Play took the old component away with its scene; loading scene 3 again builds a new one and
  // points menu at it before ButtonYes is called.
  engine().loadSceneNow(3);
  engine().runFrame();
  menu->ButtonYes();
  EXPECT_TRUE(engine().quitRequested());
}

}  // namespace
