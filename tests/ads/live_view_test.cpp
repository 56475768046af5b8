// The diagnostics screen's live mediation view, in the whole app headless: what each network
// and format did so far, the orders, and the screen's own answers before the ad layer starts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ads/ads_start.h"
#include "platform/ads.h"
#include "platform/text.h"
#include "support/app_fixture.h"

using namespace quillon;

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class LiveView : public ql::test::AppTest {
 protected:
  LiveView() : AppTest("live-view") {}
  AdsStart& open() {
    screen = &openAdsStartScreen(engine());
    return *screen;
  }
  // The cells of one row of the network table ("AdMob interstitial"), by column.
  std::vector<std::string> row(const std::string& name) {
    const std::vector<std::string> names = lines(screen->liveColumns[0]->text);
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) {
        std::vector<std::string> cells;
        for (const auto& column : screen->liveColumns) {
          const std::vector<std::string> c = lines(column->text);
          cells.push_back(i < c.size() ? c[i] : "");
        }
        return cells;
      }
    ADD_FAILURE() << "no row " << name << " in\n" << screen->liveColumns[0]->text;
    return std::vector<std::string>(AdsStart::kLiveColumns);
  }
  // Steps the app (waiting for file and web transfers as a headless run does) until cond holds
  // or `seconds` of game time have passed; whether it holds.
  template <class F>
  bool runUntil(F cond, double seconds) {
    const double end = engine().clock().now() + seconds;
    while (!cond() && engine().clock().now() < end) app->step();
    return cond();
  }
  AdsStart* screen = nullptr;
};

TEST_F(LiveView, BeforeTheAdLayerStartsEveryNetworkIsIdleAndNothingIsLogged) {
  start();
  engine().runFor(1);
  logs->clear();  // the menu's own ad calls without an ad layer
  open();
  engine().runFor(1);
  EXPECT_EQ(lines(screen->liveColumns[0]->text).size(), 11u) << "a header and ten network formats";
  for (const char* name : {"AdMob banner", "Facebook native", "Unity rewarded"}) {
    const auto cells = row(name);
    EXPECT_EQ(cells[2], "idle") << name;
    EXPECT_EQ(cells[3], "0 / 0") << name;
  }
  EXPECT_NE(screen->liveState->text.find("the mediation manager has not started"), std::string::npos);
  EXPECT_FALSE(logs->containsSubstring("Ads Not Initialized"));
}

TEST_F(LiveView, FillsFailuresAndShowsFollowTheNetworks) {
  quillon::AppOptions o;
  o.sets = {"ads.admob.interstitial.fill_rate=1", "ads.facebook.interstitial.fill_rate=0",
            "ads.facebook.interstitial.no_fill_error=No fill (test)"};
  start(o, quillon::kStartupScene);
  // The start-up scene reads the documents (real file reads: their answers can come later in
  // game time on a busy machine) and starts the ad layer; until both networks have answered
  // an interstitial request, at most two minutes of game time.
  using ql::ads::Format;
  using ql::ads::Network;
  ASSERT_TRUE(runUntil(
      [] {
        return ql::ads::activity(Network::AdMob, Format::Interstitial).fills > 0 &&
               ql::ads::activity(Network::AudienceNetwork, Format::Interstitial).failures > 0;
      },
      120));
  open();
  engine().runFor(0.5);
  const auto fb = row("Facebook interstitial");
  // Failed, or already asking again (the adapter retries after a failure).
  EXPECT_TRUE(fb[2] == "failed" || fb[2] == "loading") << fb[2];
  EXPECT_EQ(fb[3].rfind("0 / ", 0), 0u) << fb[3];
  EXPECT_NE(fb[3], "0 / 0");
  EXPECT_EQ(fb[5], "No fill (test)");
  const auto admob = row("AdMob interstitial");
  EXPECT_EQ(admob[1], "running");
  EXPECT_EQ(admob[2], "loaded");
  EXPECT_EQ(admob[4], "0");
  EXPECT_EQ(screen->liveState->text.find("has not started"), std::string::npos) << screen->liveState->text;

  // The screen's own button asks the mediation: the loaded AdMob interstitial goes on screen.
  ql::ui::click("AdsStart_show_interestial");
  runUntil([] { return ql::ads::activity(Network::AdMob, Format::Interstitial).shows > 0; }, 5);
  engine().runFor(0.5);
  EXPECT_EQ(row("AdMob interstitial")[4], "1") << screen->liveColumns[4]->text;
  const std::string orders = screen->liveOrders->text;
  for (const char* placement : {"selection: ", "gameplay: ", "exit: ", "banner: ", "rewarded video: ", "splash: "})
    EXPECT_NE(orders.find(placement), std::string::npos) << placement << " in\n" << orders;
  EXPECT_NE(screen->liveState->text.find("round robin: interstitial slot"), std::string::npos)
      << screen->liveState->text;
  EXPECT_NE(screen->liveState->text.find("house ads in stock: "), std::string::npos);
}

}  // namespace
