// The sandbox networks' test creatives drawn in a real window (CI runs it under xvfb-run with
// Mesa's software renderer): a banner at its place and size, a full-screen ad over everything,
// and its close button clicked with the mouse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ads/sandbox_fixture.h"
#include "platform/ads.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/window.h"

using namespace quillon;

namespace ql::test {
namespace {

constexpr int kW = 640, kH = 360;

bool same(glm::ivec3 a, glm::ivec3 b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z) <= 6; }

class SandboxWindowTest : public SandboxTest {
 protected:
  void SetUp() override {
    frontend_ = std::make_unique<Frontend>(engine());
    openTestWindow(*frontend_, kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    window_ = frontend_->window();
    renderSettings().sky = false;  // the camera's green clear colour tells the scene from the ad
    GameObject& cam = engine().createObject("Main Camera");
    cam.addComponent<Camera>().backgroundColor = Color(0.1f, 0.5f, 0.1f);
    useProfile("default", {{"admob.banner.fill_rate", "1"}, {"admob.interstitial.fill_rate", "1"}});
  }
  void TearDown() override { frontend_.reset(); }

  void click(GameObject& object) {
    pushMouseClick(object.getComponent<RectTransform>()->screenRect().center());
    if (HasFatalFailure()) return;
    engine().runFrames(2);
  }

  std::unique_ptr<Frontend> frontend_;
  Window* window_ = nullptr;
};

TEST_F(SandboxWindowTest, BannerSitsAtItsPlaceAndAFullScreenAdCoversEverythingUntilClosed) {
  engine().runFrame();
  const Image blank = window_->readPixels();
  const glm::ivec3 background = pixel(blank, kW / 2, kH / 2);

  // A 320 x 50 banner at the bottom centre (density 1: units are pixels).
  auto banner = std::make_shared<ads::admob::BannerView>("banner-unit", ads::admob::AdSize::Banner(),
                                                         ads::admob::AdPosition::Bottom);
  banner->LoadAd(ads::admob::AdRequest::Builder().Build());
  run(1);
  ASSERT_TRUE(banner->isVisible());
  const Image withBanner = window_->readPixels();
  const glm::ivec3 inside = pixel(withBanner, kW / 2 - 150, kH - 5);
  EXPECT_GT(inside.x, 180) << "the banner's light body at the bottom centre";
  EXPECT_TRUE(same(pixel(withBanner, kW / 2 - 170, kH - 5), background)) << "left of the banner";
  EXPECT_TRUE(same(pixel(withBanner, kW / 2 - 150, kH - 55), background)) << "above the banner";

  // The interstitial goes over the banner and the scene.
  auto ad = std::make_shared<ads::admob::InterstitialAd>("inter-unit");
  ad->LoadAd(ads::admob::AdRequest::Builder().Build());
  run(1);
  ASSERT_TRUE(ad->IsLoaded());
  ad->Show();
  engine().runFrame();
  const Image shown = window_->readPixels();
  for (glm::ivec2 p : {glm::ivec2{5, 5}, glm::ivec2{kW / 2 - 150, kH - 5}, glm::ivec2{kW - 40, kH / 2}}) {
    const glm::ivec3 c = pixel(shown, p.x, p.y);
    EXPECT_LT(c.x + c.y + c.z, 120) << "the dark panel at " << p.x << "," << p.y;
  }

  ASSERT_NE(ads::fullScreenCreative(), nullptr);
  GameObject* close = engine().find(ads::kCreativeClose);
  ASSERT_NE(close, nullptr);
  click(*close);
  EXPECT_EQ(ads::fullScreenCreative(), nullptr);
  const Image after = window_->readPixels();
  EXPECT_TRUE(same(pixel(after, kW / 2, kH / 2), background));
  EXPECT_GT(pixel(after, kW / 2 - 150, kH - 5).x, 180) << "the banner is back in sight";
}

}  // namespace
}  // namespace ql::test
