// The game's house fallback against the shipped documents, which list GIFs and full-screen
// pictures: with networks that never fill, a placement shows the GIF interstitial (cached by the
// GIF handler at start-up, animating), and the next one the full-screen picture.
#include <gtest/gtest.h>

#include "ads/ads_main_manager_controller.h"
#include "content/app.h"
#include "houseads/full_inster_image_saver.h"
#include "houseads/my_gif.h"
#include "houseads/uni_gif_image.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "startup/quillon_ads.h"
#include "support/app_fixture.h"

using namespace quillon;

namespace {

class HouseFallback : public ql::test::AppTest {
 protected:
  HouseFallback() : AppTest("housefallback") {}
  bool runUntil(const std::function<bool()>& pred, double seconds) {
    const double until = engine().clock().now() + seconds;
    while (engine().clock().now() < until) {
      if (pred()) return true;
      app->step();
    }
    return pred();
  }
};

TEST_F(HouseFallback, ShowsTheGifThenThePictureWhenNoNetworkFills) {
  quillon::AppOptions o;
  o.sets = {"ads.profile=nofill"};
  launch(o, 1);
  ASSERT_TRUE(runUntil([] { return ql::engine().activeSceneIndex() == 4; }, 40));
  ASSERT_EQ(QuillonAds::arlistgif.size(), 3u);
  ASSERT_EQ(QuillonAds::arlistfullinster.size(), 3u);
  ASSERT_TRUE(runUntil(
      [] {
        return MyGifHandler::instance && MyGifHandler::instance->Gifs.allGifs.size() == 3 &&
               FuLLInster_ImageSaver::instance && FuLLInster_ImageSaver::instance->is_iterationdone;
      },
      10));

  AdsMainManagerController::instance->Load_Instertitial_Selection_Ad();
  ASSERT_TRUE(runUntil([&] { return engine().sceneByIndex(2) != nullptr; }, 1));
  runUntil([] { return false; }, 0.5);
  auto* view = engine().findObjectOfType<UniGifImage>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->playing());
  ASSERT_TRUE(view->MyGif);
  EXPECT_EQ(view->MyGif->MyGif.size(), 12u);
  EXPECT_NE(view->MyGif->Name.find("com.quillon.demo."), std::string::npos);
  EXPECT_EQ(recorder->count(ql::analytics::Sdk::Flurry, "ADShow Gif"), 1);
  ASSERT_TRUE(ql::ui::click("CloseButton"));
  ASSERT_TRUE(runUntil([&] { return engine().sceneByIndex(2) == nullptr; }, 1));

  AdsMainManagerController::instance->Load_Instertitial_Selection_Ad();
  ASSERT_TRUE(runUntil([&] { return engine().sceneByIndex(3) != nullptr; }, 1));
  runUntil([] { return false; }, 0.5);
  ql::UiImage* picture = ql::ui::findImage("AdImage");
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->enabled());
  ASSERT_TRUE(picture->sprite.texture);
  EXPECT_EQ(picture->sprite.texture->width(), 1280);
  EXPECT_EQ(recorder->count(ql::analytics::Sdk::Flurry, "ADShow fullscreen"), 1);
  ASSERT_TRUE(ql::ui::click("AdImage"));
  EXPECT_NE(ql::openedUrls().back().find("com.quillon.demo."), std::string::npos);
  ASSERT_TRUE(runUntil([&] { return engine().sceneByIndex(3) == nullptr; }, 1));
  // The picture's start-up follow-up reaches for the start-up controller, gone in the menu: the
  // ad guard's one line, and nothing else fails.
  EXPECT_EQ(logs->count("Ads Not Initialized"), 1);
}

}  // namespace
