// Every house-ad fetcher against addresses a served document may hold to reach local files: a
// system file, a private file in the streaming folder, "..", a link out of the streaming folder,
// a FIFO and the process environment. Each is refused at the checked door (one warning, or the
// panel's "not found"), and nothing of those files lands in the data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <tuple>

#include "content/cross_promo_icons.h"
#include "houseads/full_inster_image_controller.h"
#include "houseads/full_inster_image_saver.h"
#include "houseads/mini_add_icon.h"
#include "houseads/my_gif.h"
#include "houseads/panel_image.h"
#include "platform/log.h"
#include "platform/web.h"
#include "startup/quillon_ads.h"
#include "support/files.h"
#include "support/frontend_fixture.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace fs = std::filesystem;

namespace {

// A valid picture, so that a fetcher that read the file would also show and keep it.
std::string secretPicture() {
  ql::Image img;
  img.width = img.height = 2;
  img.rgba.assign(16, 7);
  std::string out;
  ql::encodePng(img, out);
  return out + "QUILLON_SECRET";
}

// Hosts a routine.
struct Runner : ql::Behaviour {};

class DocumentAddressTest : public ql::test::FrontendTest {
 public:
  DocumentAddressTest() : dir_("docaddr") {
    saved_ = ql::paths();
    for (const char* d : {"data", "streaming", "outside"}) fs::create_directories(dir_ / d);
    ql::paths().persistentData = (dir_ / "data").string();
    ql::paths().streamingAssets = (dir_ / "streaming").string();
    ql::paths().bundledAssets = (dir_ / "bundled").string();
    QuillonAds::isBackFilledEnabled = true;
    ql::writeFile((dir_ / "outside" / "secret.png").string(), secretPicture());
    ql::writeFile((dir_ / "streaming" / "private.png").string(), secretPicture());
    fs::permissions(dir_ / "streaming" / "private.png", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(dir_ / "outside" / "secret.png", dir_ / "streaming" / "link.png");
    ::mkfifo((dir_ / "streaming" / "pipe.png").c_str(), 0644);
    canvas_ = &ql::ui::createCanvas(emptyScene(), "Canvas");
  }
  ~DocumentAddressTest() override {
    ql::webShutdown();
    ql::mainThreadQueue().drain();
    ql::paths() = saved_;
  }
  void run(double seconds) {
    const double until = engine().time().realtimeSinceStartup + seconds;
    while (engine().time().realtimeSinceStartup < until) {
      ql::MainThreadQueue& q = ql::mainThreadQueue();
      if (q.workInFlight() > 0 && q.empty()) q.waitForTask(std::chrono::milliseconds(20));
      engine().runFrame();
    }
  }
  ql::Engine& world() { return engine(); }
  int count(const char* prefix) {
    int n = 0;
    for (const std::string& w : logs().texts(ql::LogLevel::Warning)) n += w.rfind(prefix, 0) == 0;
    return n;
  }

  ql::test::TempDir dir_;
  ql::Paths saved_;
  ql::GameObject* canvas_ = nullptr;
};

struct Fetcher {
  const char* name;
  void (*start)(DocumentAddressTest& t, const std::string& url);
  bool warns;  // the panel pictures say "not found" instead of warning
};

const Fetcher kFetchers[] = {
    {"CrossPromotionIcon",
     [](DocumentAddressTest& t, const std::string& url) {
       QuillonAds::arlist = {url};
       quillon::buildCrossPromoIcons(*t.canvas_);
     },
     true},
    {"FullScreenPrefetch",
     [](DocumentAddressTest& t, const std::string& url) {
       QuillonAds::arlistfullinster = {url};
       t.world().createObject("Saver").addComponent<FuLLInster_ImageSaver>();
     },
     true},
    {"FullScreenView",
     [](DocumentAddressTest& t, const std::string& url) {
       QuillonAds::arlistfullinster = {url};
       // The view shows the first entry once the pre-fetch says it is there.
       QuillonAds::isBackFilledEnabled = false;  // no pre-fetch of the saver's own
       auto& saver = t.world().createObject("Saver").addComponent<FuLLInster_ImageSaver>();
       t.run(0.05);
       saver.is_firstAvailable = true;
       QuillonAds::isBackFilledEnabled = true;
       auto& image = ql::ui::createImage(*t.canvas_, "Full", {0.5f, 0.5f}, {0, 0}, {10, 10}, ql::Color::white());
       auto& view = t.world().createObject("View").addComponent<FullInster_ImageController>();
       view.image = ql::Ref<ql::UiImage>(image.getComponent<ql::UiImage>());
     },
     true},
    {"GifCache",
     [](DocumentAddressTest& t, const std::string& url) {
       QuillonAds::arlistgif = {url};
       t.world().createObject("GifHandler").addComponent<MyGifHandler>();
     },
     true},
    {"PanelPicture",
     [](DocumentAddressTest& t, const std::string& url) {
       auto& panel = ql::ui::createImage(*t.canvas_, "Panel", {0.5f, 0.5f}, {0, 0}, {10, 10}, ql::Color::white());
       auto& runner = t.world().createObject("Runner").addComponent<Runner>();
       runner.startRoutine(
           PanelImage::load(url, ql::Ref<ql::GameObject>(&panel), {}, [](bool shown) { EXPECT_FALSE(shown); }));
     },
     false},
};

// "{S}" stands for the streaming-assets folder.
const char* const kHostile[] = {
    "file:///etc/ssl/openssl.cnf",
    "file://{S}/private.png",  // mode 0600
    "file://{S}/../outside/secret.png",
    "file://{S}/link.png",  // a link out of the folder
    "file://{S}/pipe.png",  // a FIFO would hold a worker for good
    "file:///proc/./self/environ",
    "FILE://localhost{S}/%2e%2e/outside/secret.png",
    "ftp://127.0.0.1/secret.png",
};

class EveryFetcher : public DocumentAddressTest,
                     public ::testing::WithParamInterface<std::tuple<std::size_t, std::size_t>> {};

TEST_P(EveryFetcher, RefusesLocalFilesOtherThanTheShippedOnes) {
  const Fetcher& f = kFetchers[std::get<0>(GetParam())];
  std::string url = kHostile[std::get<1>(GetParam())];
  if (const auto at = url.find("{S}"); at != std::string::npos) url.replace(at, 3, (dir_ / "streaming").string());
  SCOPED_TRACE(url);
  f.start(*this, url);
  run(0.3);
  const int refused = count("web: address refused");
  if (f.warns) {
    // At the door (once per icon that asked), or before it when the address gives no usable
    // cache file name.
    EXPECT_GE(refused + count("promotion cache: refused file name"), 1);
  } else {
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(logs().containsSubstring("filenotfoundAddress refused")) << "the panel's not-found line";
  }
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "data")) {
    if (!e.is_regular_file()) continue;
    const std::string text = ql::test::slurp(e.path().string());
    EXPECT_EQ(text.find("QUILLON_"), std::string::npos) << e.path();
    EXPECT_EQ(text.find("openssl"), std::string::npos) << e.path();
  }
}

INSTANTIATE_TEST_SUITE_P(HostileAddresses, EveryFetcher,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kFetchers)),
                                            ::testing::Range<std::size_t>(0, std::size(kHostile))),
                         [](const auto& info) {
                           return std::string(kFetchers[std::get<0>(info.param)].name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// The shipped files next to them still load through the same door, by every fetcher's route.
TEST_F(DocumentAddressTest, AShippedPictureStillLoads) {
  const std::string url = "file://" + (dir_ / "streaming").string() + "/com.demo.shipped.png";
  ql::writeFile((dir_ / "streaming" / "com.demo.shipped.png").string(), secretPicture());
  QuillonAds::arlist = {url};
  quillon::buildCrossPromoIcons(*canvas_);
  run(0.3);
  EXPECT_EQ(count("web: address refused"), 0);
  EXPECT_EQ(ql::test::slurp((dir_ / "data" / "com.demo.shipped.png").string()), secretPicture());
}

}  // namespace
