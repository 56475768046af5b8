// Gameplay reaches the ad layer only through quillon::sdk::AdService: which call each panel makes
// (pause, resume, failure, success, leaving), and that a mission plays on with no service
// installed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ads/ad_load_warning.h"
#include "gameplay_fixture.h"
#include "sdk/ad_service.h"

using namespace quillon;

namespace ql::test {
namespace {

using Moment = quillon::sdk::AdService::Moment;

// Writes down every call gameplay makes.
class RecordingAds final : public quillon::sdk::AdService {
 public:
  void showInterstitial(Moment moment) override {
    calls.push_back(moment == Moment::Pause ? "interstitial pause" : "interstitial mission end");
  }
  void hideBigBanner() override { calls.push_back("hide big banner"); }
  void showSmartBanner() override { calls.push_back("smart banner"); }
  std::vector<std::string> calls;
};

class AdServiceTest : public GameplayTest {
 protected:
  AdServiceTest() { quillon::sdk::setAdService(&ads); }
  RecordingAds ads;
};

using Calls = std::vector<std::string>;

TEST_F(AdServiceTest, PauseAndResumeAskForTheSelectionInterstitialThenTheBanners) {
  toPlay();
  EXPECT_TRUE(ads.calls.empty());
  ASSERT_TRUE(ui::click("OnClickPause"));
  EXPECT_EQ(ads.calls, Calls{"interstitial pause"});
  ASSERT_TRUE(ui::click("OnResume"));
  EXPECT_EQ(ads.calls, (Calls{"interstitial pause", "hide big banner", "smart banner"}));
}

TEST_F(AdServiceTest, FailureAndSuccessAskForTheMissionEndInterstitial) {
  toPlay();
  manager().OnFailed();
  EXPECT_EQ(ads.calls, Calls{"interstitial mission end"});
  ads.calls.clear();
  manager().OnSucess();
  EXPECT_EQ(ads.calls, Calls{"interstitial mission end"});
}

TEST_F(AdServiceTest, EveryWayOutOfTheSceneHidesTheBigBanner) {
  using Leave = void (GameManager::*)();
  const std::pair<const char*, Leave> ways[] = {{"OnMainMenu", &GameManager::OnMainMenu},
                                                {"OnRestart", &GameManager::OnRestart},
                                                {"OnNext", &GameManager::OnNext}};
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    toPlay();
    manager().OneSceneGame = true;
    ads.calls.clear();
    (manager().*leave)();
    EXPECT_EQ(ads.calls, Calls{"hide big banner"});
    engine().runFrame();
  }
}

// Without an ad layer the panels work as before and the game manager reaches for none (the
// scene's own ad placement object, which the content's builder adds, is not gameplay's).
TEST_F(AdServiceTest, WithNoServiceInstalledAMissionPlaysWithoutAds) {
  quillon::sdk::setAdService(nullptr);
  toPlay();
  ASSERT_TRUE(ui::click("OnClickPause"));
  EXPECT_TRUE(visible("Pausedpanel"));
  ASSERT_TRUE(ui::click("OnResume"));
  manager().OnFailed();
  EXPECT_TRUE(visible("Failedpanel"));
  EXPECT_TRUE(ads.calls.empty());
  EXPECT_FALSE(AdLoadWarning::_instance) << "no ad-loading overlay was made";
}

}  // namespace
}  // namespace ql::test
