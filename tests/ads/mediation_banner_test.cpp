// Banner mediation: by order (one pass, then the fallback report), by round robin (its four
// turns), and hiding the small banners.
#include <gtest/gtest.h>

#include "ads/mediation_fixture.h"

using namespace quillon;

namespace mediation_test {
namespace {

using Strings = std::vector<std::string>;
using Requests = std::vector<std::pair<Network, Format>>;

// Banners fill at once; nothing else does.
class FilledBannerTest : public MediationTest {
 protected:
  // The banner entries are appended after the general ones for the same keys, and the fixture
  // relies on the later entry winning. If it did not, the wait for both banners in SetUp would
  // fail.
  std::vector<std::pair<std::string, std::string>> sandbox() override {
    auto s = allFormats(0.0, 0.5);
    for (const char* n : {"admob", "facebook"}) {
      s.emplace_back(std::string("ads.") + n + ".banner.fill_rate", "1");
      s.emplace_back(std::string("ads.") + n + ".banner.latency", "0.1");
    }
    return s;
  }
  // Waits up to 3 s for both loaded flags, then drops the records of those first loads. Requests
  // seen in a test are then the ones it caused itself.
  void SetUp() override {
    MediationTest::SetUp();
    // The adapters' own start loaded both banners (hidden until shown).
    ASSERT_TRUE(runUntil([&] { return mm().is_admobbaner && mm().is_facebookbaner; }, 3));
    clearRecords();
  }
};

// Both banners are loaded, so the order decides: admob stands first, is shown, and ends the walk
// before fb is tried. While it is up a further call returns early, without even reporting "First
// Banner".
TEST_F(FilledBannerTest, LoadedAdmobBannerIsShownOnceByOrder) {
  order(AdPlacement::kBanner, "admob,fb");
  mm().Load_Banner_Ad();
  EXPECT_EQ(events(), (Strings{"First Banner", "ADShow Banner Admob"}));
  EXPECT_TRUE(admob().is_admobban_show);
  ASSERT_TRUE(AdsManagerMainMenu::nml_bannerView);
  EXPECT_TRUE(AdsManagerMainMenu::nml_bannerView->isVisible());
  EXPECT_TRUE(logs().contains("No Banner Showing Calling Banner"));
  clearRecords();
  mm().Load_Banner_Ad();
  EXPECT_EQ(events(), Strings{}) << "a banner is up: nothing happens";
}

TEST_F(FilledBannerTest, HideBannerDisposesTheShownFbBannerAndLoadsAFreshOne) {
  order(AdPlacement::kBanner, "fb,admob");
  mm().Load_Banner_Ad();
  EXPECT_EQ(events(), (Strings{"First Banner", "ADShow Banner Facebook"}));
  ASSERT_TRUE(fbBanner().is_fb_bannershow);
  // Keeps hold of the view on screen, because hide_Banner puts a fresh one in its place and the
  // old one could not be checked otherwise.
  auto shown = fbBanner().adView;
  // Shown through the adapter directly, since Load_Banner_Ad does nothing while another banner is
  // up. Both networks then have a banner to hide.
  admob().show_normal_banner();
  clearRecords();
  mm().hide_Banner();
  EXPECT_FALSE(fbBanner().is_fb_bannershow);
  EXPECT_FALSE(mm().is_facebookbaner);
  EXPECT_TRUE(shown->isDisposed());
  EXPECT_EQ(requests(), (Requests{{Network::AudienceNetwork, Format::Banner}})) << "a fresh banner loads while hidden";
  EXPECT_FALSE(admob().is_admobban_show);
  EXPECT_FALSE(AdsManagerMainMenu::nml_bannerView->isVisible());
  // The fresh one is ready for the next call.
  ASSERT_TRUE(runUntil([&] { return mm().is_facebookbaner; }, 2));
  clearRecords();
  // The Facebook banner is loaded but not shown now, so this hide must leave it alone. Disposing
  // it here would throw away a ready banner and cost another request.
  mm().hide_Banner();  // the second hide only hides the AdMob banners again
  EXPECT_EQ(requests(), Requests{});
  EXPECT_TRUE(mm().is_facebookbaner);
}

// Nothing fills.
class BannerTest : public MediationTest {};

// A step that finds nothing loaded starts a load and passes on to the next network without
// waiting. After one pass over fb and admob nothing is on screen, so the fallback is reported.
TEST_F(BannerTest, NothingLoadedStartsBothLoadsAndReportsTheFallback) {
  order(AdPlacement::kBanner, "fb,admob");
  mm().Load_Banner_Ad();
  EXPECT_EQ(linesAmong({"fb banner called", "show admob network", "admob banner called"}),
            (Strings{"fb banner called", "show admob network", "admob banner called"}));
  EXPECT_EQ(requests(), (Requests{{Network::AudienceNetwork, Format::Banner}, {Network::AdMob, Format::Banner}}));
  EXPECT_EQ(events(), (Strings{"First Banner", "NotATALL Banner"}));
  EXPECT_FALSE(admob().is_admobban_show);
  EXPECT_FALSE(fbBanner().is_fb_bannershow);
}

// The flag removes only the "NotATALL Banner" report; the call itself still counts as "First
// Banner".
TEST_F(BannerTest, FallbackIsSilentWhenStartAppIsDisabled) {
  order(AdPlacement::kBanner, "fb,admob");
  QuillonAds::AD_DisableStartApp = true;
  mm().Load_Banner_Ad();
  EXPECT_EQ(events(), (Strings{"First Banner"}));
}

// The name "unity" in a banner order matches no step, even though the manager has a Unity banner
// step that can be called directly, as the next test does.
TEST_F(BannerTest, UnknownNetworksOnlyReportTheFallback) {
  order(AdPlacement::kBanner, "applovin,unity");
  mm().Load_Banner_Ad();
  EXPECT_EQ(linesAmong({"fb banner called", "admob banner called", "unity banner"}), Strings{});
  EXPECT_EQ(requests(), Requests{});
  EXPECT_EQ(events(), (Strings{"First Banner", "NotATALL Banner"}));
}

TEST_F(BannerTest, UnityBannerStepLoadsThenShows) {
  mm().show_netowrk_banner_Unity();
  EXPECT_TRUE(logs().contains("unity banner"));
  // Sets the loaded flag by hand in place of a real load. The step then returns true, which tells
  // the caller that a banner was shown, whereas the Mopub step returns false.
  mm().is_unitybanner = true;
  EXPECT_TRUE(mm().show_netowrk_banner_Unity());
  EXPECT_EQ(events(), (Strings{"ADShow Banner unity"}));
  EXPECT_FALSE(mm().show_netowrk_banner_Mopub());
}

// The new manager sits on an object without adapters. Each of the two calls catches its own
// failure and logs one line, hence the count of 2, and the failure comes before "First Banner"
// could be reported.
TEST_F(BannerTest, MissingAdaptersEndTheCallWithTheErrorLine) {
  engine().destroyImmediate(*manager);
  ql::GameObject& o = engine().createObject("bare manager");
  auto& bare = o.addComponent<AdsMainManagerController>();
  clearRecords();
  bare.Load_Banner_Ad();
  bare.hide_Banner();
  EXPECT_EQ(logs().count("Ads Not Initialized"), 2);
  EXPECT_EQ(events(), Strings{});
}

// Round robin: the turn before, what is loaded, what is reported after "First Banner", the
// loads started, and the turn after.
struct TurnCase {
  const char* name;
  BannerTurn before;
  // Whether each network already has a loaded banner when the call is made.
  bool admob, fb;
  Strings shows;
  Requests loads;
  BannerTurn after;
};

class RoundRobinBanner : public BannerTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(RoundRobinBanner, Turn) {
  const TurnCase& c = GetParam();
  QuillonAds::BannerAd_RoundRobin = true;
  order(AdPlacement::kBanner, "admob,fb");  // not consulted
  // Puts the manager straight into the wanted turn. For AdMob the manager's flag and the adapter's
  // own flag are set together, so that the two agree on whether a banner is loaded.
  mm().ban_attempt = c.before;
  mm().is_admobbaner = c.admob;
  admob().checknormalbanner = c.admob;
  mm().is_facebookbaner = c.fb;
  mm().Load_Banner_Ad();
  Strings expected{"First Banner"};
  expected.insert(expected.end(), c.shows.begin(), c.shows.end());
  EXPECT_EQ(events(), expected);
  EXPECT_EQ(requests(), c.loads);
  EXPECT_EQ(mm().ban_attempt, c.after);
}

const Requests kAdmobLoad{{Network::AdMob, Format::Banner}};
const Requests kFbLoad{{Network::AudienceNetwork, Format::Banner}};

using enum BannerTurn;
// In its own turn a network that is not loaded is requested even if the other one is ready: Admob
// with only fb loaded gives AdmobRequested. The next call shows a late arrival, or else falls to
// the other network, which is shown if loaded and requested if not. Every show sets the turn back
// to Admob, whichever network was shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundRobinBanner,
    ::testing::Values(TurnCase{"AdmobTurnShows", Admob, true, false, {"ADShow Banner Admob"}, {}, Admob},
                      TurnCase{"AdmobTurnRequests", Admob, false, true, {}, kAdmobLoad, AdmobRequested},
                      TurnCase{"AdmobLateLoadShown", AdmobRequested, true, false, {"ADShow Banner Admob"}, {}, Admob},
                      TurnCase{
                          "AdmobMissedFbShows", AdmobRequested, false, true, {"ADShow Banner Facebook"}, {}, Admob},
                      TurnCase{"AdmobMissedFbLoads", AdmobRequested, false, false, {}, kFbLoad, FbLoading},
                      TurnCase{"FbTurnShows", Fb, true, true, {"ADShow Banner Facebook"}, {}, Admob},
                      TurnCase{"FbTurnLoads", Fb, true, false, {}, kFbLoad, FbLoading},
                      TurnCase{"FbLateLoadShown", FbLoading, false, true, {"ADShow Banner Facebook"}, {}, Admob},
                      TurnCase{"FbMissedAdmobShows", FbLoading, true, false, {"ADShow Banner Admob"}, {}, Admob},
                      TurnCase{"FbMissedAdmobRequests", FbLoading, false, false, {}, kAdmobLoad, AdmobRequested}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing fills, so no call can show a banner and the turns go Admob, AdmobRequested, FbLoading,
// AdmobRequested, FbLoading. Each of the four calls starts exactly one load, for the network that
// the previous call did not ask.
TEST_F(BannerTest, RoundRobinWithNothingLoadedAlternatesTheNetworks) {
  QuillonAds::BannerAd_RoundRobin = true;
  for (int i = 0; i < 4; ++i) mm().Load_Banner_Ad();
  EXPECT_EQ(requests(), (Requests{{Network::AdMob, Format::Banner},
                                  {Network::AudienceNetwork, Format::Banner},
                                  {Network::AdMob, Format::Banner},
                                  {Network::AudienceNetwork, Format::Banner}}));
  EXPECT_EQ(mm().ban_attempt, BannerTurn::FbLoading);
}

}  // namespace
}  // namespace mediation_test
