// Tests of the sandbox Audience Network's native ads: the native format in every shipped
// profile, a filled answer's drawn creative and texts, the no-fill text, callbacks only while the
// registered object lives, impressions and clicks on the registered regions.
#include <gtest/gtest.h>

#include "platform/ads.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "support/engine_fixture.h"

namespace {

namespace ads = ql::ads;
using ads::Format;
using ads::Network;

// The profiles are compared with one another where their exact numbers do not matter: slow must
// have a longer native latency than default, whatever either is. The two EXPECT_FALSE lines keep
// native from being switched on for AdMob or Unity Ads by accident.
TEST(SandboxNativeProfiles, NativeFollowsEachShippedProfileOnTheAudienceNetworkOnly) {
  const ads::Profiles d = ads::shippedProfile("default");
  EXPECT_TRUE(d.at(Network::AudienceNetwork, Format::Native).supported);
  EXPECT_FALSE(d.at(Network::AdMob, Format::Native).supported);
  EXPECT_FALSE(d.at(Network::UnityAds, Format::Native).supported);
  EXPECT_GE(d.at(Network::AudienceNetwork, Format::Native).fillRate, 0.8);
  EXPECT_EQ(ads::shippedProfile("nofill").at(Network::AudienceNetwork, Format::Native).fillRate, 0.0);
  EXPECT_GT(ads::shippedProfile("slow").at(Network::AudienceNetwork, Format::Native).latency,
            d.at(Network::AudienceNetwork, Format::Native).latency);
  EXPECT_EQ(ads::shippedProfile("flaky").at(Network::AudienceNetwork, Format::Native).noFillError, "Network Error");
}

class SandboxNativeTest : public ql::test::EngineTest {
 protected:
  // Builds a local Settings object with two values, so the test does not depend on the
  // process-wide settings. The latency is fixed at 0.4 s, and the waits below are chosen around
  // it: 0.3 s is too early, 1 s is enough.
  void configure(double fill) {
    ql::Settings s;
    s.set("ads.facebook.native.fill_rate", std::to_string(fill));
    s.set("ads.facebook.native.latency", "0.4");
    ads::configure(s);
  }
};

TEST_F(SandboxNativeTest, AFilledAdCarriesItsCreativeAndReportsImpressionAndClicks) {
  configure(1.0);
  ql::Scene& scene = emptyScene();
  ql::GameObject& panel = scene.createObject("Panel");
  ql::GameObject& media = panel.createChild("Media");
  ql::GameObject& cta = panel.createChild("Cta");
  ql::GameObject& elsewhere = panel.createChild("Elsewhere");
  auto ad = std::make_shared<ads::fan::NativeAd>("native_1");
  int loaded = 0, impressions = 0, clicks = 0;
  ad->NativeAdDidLoad = [&] { ++loaded; };
  ad->NativeAdWillLogImpression = [&] { ++impressions; };
  ad->NativeAdDidClick = [&] { ++clicks; };
  ad->RegisterGameObjectForImpression(panel);
  ad->LoadAd();
  engine().runFor(0.3);
  EXPECT_EQ(loaded, 0) << "answered after the latency";
  // Time already run is 0.3 s of the 0.4 s latency, so the answer is due about 0.1 s into this
  // wait. It is an ASSERT because the texts and images checked below belong to a loaded ad.
  ASSERT_TRUE(engine().runUntil([&] { return loaded == 1; }, 1));
  engine().runFrame();
  EXPECT_EQ(impressions, 1);
  EXPECT_TRUE(ad->IsValid());
  EXPECT_FALSE(ad->Title.empty());
  EXPECT_EQ(ad->CallToAction, "Install Now");
  EXPECT_EQ(ad->SponsoredTranslation, "Sponsored");
  ASSERT_TRUE(ad->IconImage && ad->CoverImage);
  EXPECT_GT(ad->CoverImage->width(), ad->CoverImage->height());
  ad->RegisterGameObjectsForInteraction(&media, &cta, nullptr);
  EXPECT_TRUE(ql::ui::clickObject(cta)) << "a region gets a button";
  // Elsewhere is a child of the same panel but was not passed as an interaction region, so its
  // click is refused and the count stays at the one click made through Cta.
  EXPECT_FALSE(ad->click(elsewhere));
  EXPECT_EQ(clicks, 1);
  EXPECT_NE(ql::openedUrls().back().find("native_1"), std::string::npos);
  ad->Dispose();
  EXPECT_FALSE(ad->IsValid());
  // Media was a registered region a moment ago; disposing the ad must end its clicks as well as
  // its validity.
  EXPECT_FALSE(ad->click(media));
}

TEST_F(SandboxNativeTest, NoFillAnswersWithTheNetworksTextAndAGoneObjectHearsNothing) {
  configure(0.0);
  ql::Scene& scene = emptyScene();
  ql::GameObject& panel = scene.createObject("Panel");
  auto ad = std::make_shared<ads::fan::NativeAd>("native_2");
  std::string error;
  ad->NativeAdDidFailWithError = [&](const std::string& e) { error = e; };
  ad->RegisterGameObjectForImpression(panel);
  ad->LoadAd();
  ASSERT_TRUE(engine().runUntil([&] { return !error.empty(); }, 1));
  EXPECT_EQ(error, "No fill");
  EXPECT_FALSE(ad->IsValid());

  // The same ad loads again, now certain to fill. The panel is destroyed after LoadAd but before
  // the 0.4 s answer, and the 1 s run outlasts that answer, so silence here means the callback was
  // withheld and not merely late.
  configure(1.0);
  bool heard = false;
  ad->NativeAdDidLoad = [&] { heard = true; };
  ad->LoadAd();
  engine().destroy(panel);
  engine().runFor(1);
  EXPECT_FALSE(heard);

  // The fill rate is still 1 here, so the empty placement must be what makes this load fail. It
  // registers a new object because the panel is gone, and without a live one the error callback
  // would not be heard.
  auto empty = std::make_shared<ads::fan::NativeAd>("");
  std::string emptyError;
  empty->NativeAdDidFailWithError = [&](const std::string& e) { emptyError = e; };
  ql::GameObject& other = scene.createObject("Other");
  empty->RegisterGameObjectForImpression(other);
  empty->LoadAd();
  ASSERT_TRUE(engine().runUntil([&] { return !emptyError.empty(); }, 1)) << "an empty placement fails";
}

}  // namespace
