// A picture of the GIF interstitial under a real display (xvfb-run), kept in the build folder
// (artifacts/houseads/) to look at: a 160-pixel GIF of one-pixel checks is drawn 3x, every check
// a sharp 3x3 block of its own colour (nearest filtering), framed on the light card with its
// "Ad" badge.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ads/mediation_fixture.h"
#include "build_config.h"
#include "content/house_ad_scenes.h"
#include "houseads/my_gif.h"
#include "houseads/uni_gif_image.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "startup/quillon_ads.h"
#include "support/window.h"

using namespace quillon;

namespace {

namespace fs = std::filesystem;

constexpr int kW = 1280, kH = 720;
constexpr int kSide = 160;

// The check at (x, y): red or blue by the parity of x + y, its green by the row (so a block
// taken from the wrong row shows).
glm::ivec3 check(int x, int y) {
  const int g = (y * 37) % 256;
  return (x + y) % 2 == 0 ? glm::ivec3(230, g, 20) : glm::ivec3(20, g, 230);
}

ql::TexturePtr checks() {
  ql::Image img;
  img.width = img.height = kSide;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const glm::ivec3 c = check(x, y);
      img.rgba.insert(img.rgba.end(), {static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y),
                                       static_cast<std::uint8_t>(c.z), 255});
    }
  return ql::Texture::fromImage(std::move(img));
}

class GifInterstitialScreenshot : public mediation_test::MediationTest {
 protected:
  void SetUp() override {
    MediationTest::SetUp();
    frontend_ = std::make_unique<ql::Frontend>(engine());
    ql::test::openTestWindow(*frontend_, kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    engine().registerScene({2, "gif house ad", [](ql::Scene& s) { quillon::buildGifHouseAdScene(s); }});
    QuillonAds::isBackFilledEnabled = true;
    QuillonAds::arlistgif = {"http://127.0.0.1:9/promo/gif/com.test.checks.gif"};
    MyGifHandler& gifs = engine().createObject("GifHandler").addComponent<MyGifHandler>();
    gifs.Gifs.allGifs.push_back(std::make_shared<MyGifManager>(
        MyGifManager::Stored{}, "com.test.checks", 0, std::vector<GifTexture>{{checks(), 0.1f}}, 1, kSide, kSide));
  }
  void TearDown() override {
    frontend_.reset();
    MediationTest::TearDown();
  }
  std::unique_ptr<ql::Frontend> frontend_;
};

TEST_F(GifInterstitialScreenshot, TheGifIsDrawnInSharpWholeBlocksOnItsCard) {
  engine().loadSceneAdditive(2);
  ASSERT_TRUE(runUntil([&] { return engine().sceneByIndex(2) != nullptr; }, 1));
  engine().runFrames(3);
  UniGifImage* view = engine().findObjectOfType<UniGifImage>();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->playing());

  const fs::path dir = fs::path(QUILLON_BINARY_DIR) / "artifacts" / "houseads";
  fs::create_directories(dir);
  const fs::path path = dir / "gif_interstitial.png";
  std::string error;
  ASSERT_TRUE(frontend_->window()->screenshot(path.string(), &error)) << error;
  std::string bytes;
  ql::Image shot;
  ASSERT_TRUE(ql::readFile(path.string(), bytes));
  ASSERT_TRUE(ql::decodeImage(bytes, shot, &error)) << error;

  const ql::Rect r = view->rawImage->rectTransform().screenRect();
  ASSERT_NEAR(r.width, 3 * kSide, 0.01);
  ASSERT_NEAR(r.height, 3 * kSide, 0.01);
  // Every screen pixel of a band of rows and columns through the GIF, corners of the blocks
  // included, has exactly its check's colour: no pixel is a blend of two checks.
  const int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
  int wrong = 0, looked = 0;
  auto look = [&](int px, int py) {
    const glm::ivec3 want = check((px - x0) / 3, (py - y0) / 3);
    const glm::ivec3 got = ql::test::pixel(shot, px, py);
    ++looked;
    if (std::abs(got.x - want.x) > 6 || std::abs(got.y - want.y) > 6 || std::abs(got.z - want.z) > 6) {
      if (wrong < 5) ADD_FAILURE() << "pixel " << px << "," << py << " is " << got.x << "," << got.y << "," << got.z;
      ++wrong;
    }
  };
  for (int py = y0; py < y0 + 3 * kSide; ++py)
    for (int px = x0 + 200; px < x0 + 212; ++px) look(px, py);
  for (int px = x0; px < x0 + 3 * kSide; ++px)
    for (int py = y0 + 300; py < y0 + 312; ++py) look(px, py);
  EXPECT_EQ(wrong, 0) << "of " << looked;

  // Framed: a light card around the GIF, and the yellow "Ad" badge in its top-left corner.
  const glm::ivec3 face = ql::test::pixel(shot, x0 - 12, y0 + 100);
  EXPECT_GT(face.x, 230);
  EXPECT_GT(face.z, 230);
  const ql::RectTransform* badge = engine().findIncludingInactive("AdBadge")->getComponent<ql::RectTransform>();
  const ql::Rect b = badge->screenRect();
  const glm::ivec3 yellow = ql::test::pixel(shot, static_cast<int>(b.x) + 3, static_cast<int>(b.y) + 3);
  EXPECT_GT(yellow.x, 200);
  EXPECT_LT(yellow.z, 80);
}

}  // namespace
