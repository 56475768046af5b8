// Tests of the GIF icon cache: a GIF served over loopback is decoded, stored as PNG frames and a
// description, and read back from those files on the next start with the same frames and delays;
// broken GIFs and unsafe names store nothing; the description reader; the player view's rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "houseads/my_gif.h"
#include "houseads/uni_gif_image.h"
#include "platform/gif.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "platform/web_server.h"
#include "sdk/state.h"
#include "startup/quillon_ads.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace fs = std::filesystem;

namespace {

ql::gif::Animation twoFrames(std::uint8_t shade) {
  ql::gif::Animation a;
  a.width = 4;
  a.height = 2;
  a.loopCount = 0;
  for (int f = 0; f < 2; ++f) {
    ql::gif::Frame frame;
    frame.image.width = 4;
    frame.image.height = 2;
    for (int i = 0; i < 8; ++i)
      frame.image.rgba.insert(frame.image.rgba.end(), {shade, static_cast<std::uint8_t>(f * 255), 51, 255});
    frame.delay = f == 0 ? 0.25 : 1.5;
    a.frames.push_back(frame);
  }
  return a;
}

class GifCacheTest : public ql::test::EngineTest {
 protected:
  GifCacheTest() : dir_("gifcache"), served_(dir_ / "served"), server_(served_.string()) {
    fs::create_directories(served_);
    fs::create_directories(dir_ / "data");
    saved_ = ql::paths();
    ql::paths().persistentData = (dir_ / "data").string();
    EXPECT_TRUE(server_.start());
    QuillonAds::isBackFilledEnabled = true;
    ql::setUrlOpener([](const std::string&) {});  // recorded only, no browser
  }
  ~GifCacheTest() override {
    ql::setUrlOpener(nullptr);
    ql::webShutdown();
    ql::mainThreadQueue().drain();
    ql::paths() = saved_;
  }
  void serveGif(const std::string& name, const ql::gif::Animation& a) {
    std::string bytes;
    ASSERT_TRUE(ql::gif::encode(a, bytes));
    ASSERT_TRUE(ql::writeFile((served_ / name).string(), bytes));
  }
  std::string url(const std::string& name) const { return server_.url("/" + name); }
  // A fresh handler over the list, as a start of the app makes it.
  MyGifHandler& startHandler(std::vector<std::string> list) {
    QuillonAds::arlistgif = std::move(list);
    ql::GameObject& o = engine().createObject("GifHandler");
    return o.addComponent<MyGifHandler>();
  }
  // Frames until pred holds, waiting for transfers in flight as the headless app does.
  bool runUntil(const std::function<bool()>& pred, int frames = 600) {
    for (int i = 0; i < frames; ++i) {
      if (pred()) return true;
      ql::MainThreadQueue& q = ql::mainThreadQueue();
      if (q.workInFlight() > 0 && q.empty()) q.waitForTask(std::chrono::milliseconds(50));
      engine().runFrame();
    }
    return pred();
  }
  std::string data(const std::string& name) const { return (dir_ / "data" / name).string(); }

  ql::test::TempDir dir_;
  fs::path served_;
  ql::StaticFileServer server_;
  ql::Paths saved_;
};

TEST_F(GifCacheTest, DownloadedGifsAreStoredAndReadBackOnTheNextStart) {
  emptyScene();
  serveGif("com.demo.alpha.gif", twoFrames(0));
  serveGif("com.demo.beta.gif", twoFrames(102));
  const std::vector<std::string> list = {url("com.demo.alpha.gif"), url("com.demo.beta.gif")};
  MyGifHandler& first = startHandler(list);
  ASSERT_TRUE(runUntil([&] { return first.Gifs.allGifs.size() == 2 && !first.IsLoadingAnyFromOuterSpace; }));
  EXPECT_EQ(logs().count("get call from outer space"), 2);
  for (const char* name : {"com.demo.alpha_gif_0.png", "com.demo.alpha_gif_1.png", "com.demo.beta_gif_1.png"})
    EXPECT_TRUE(fs::exists(data(name))) << name;
  std::string description;
  ASSERT_TRUE(ql::readFile(data("com.demo.alpha_gif_.txt"), description));
  EXPECT_EQ(description, "com.demo.alpha\n0\n2\n4\n2\n0.25\n1.5");
  const MyGifPtr downloaded = first.GetFromArray("com.demo.beta");
  ASSERT_TRUE(downloaded);

  // The next start: the same list, read from the files one after the other, no download.
  engine().destroyImmediate(first.gameObject());
  quillon::sdk::resetAll();
  ql::paths().persistentData = (dir_ / "data").string();
  const int requests = static_cast<int>(server_.requestLog().size());
  MyGifHandler& second = startHandler(list);
  ASSERT_TRUE(runUntil([&] { return second.Gifs.allGifs.size() == 2 && !second.IsLoadingAnyFromPersistance; }));
  EXPECT_EQ(static_cast<int>(server_.requestLog().size()), requests);
  const MyGifPtr stored = second.GetFromArray("com.demo.beta");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Width, 4);
  EXPECT_EQ(stored->Height, 2);
  EXPECT_EQ(stored->LoopCount, 2);
  ASSERT_EQ(stored->MyGif.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(stored->MyGif[i].texture->pixels(), downloaded->MyGif[i].texture->pixels()) << i;
    EXPECT_FLOAT_EQ(stored->MyGif[i].delay, downloaded->MyGif[i].delay) << i;
  }
  // MyGifs::Get rebuilds a record from the files as well.
  MyGifs other;
  const MyGifPtr rebuilt = other.Get("com.demo.alpha");
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->MyGif.size(), 2u);
  EXPECT_FALSE(other.Get("com.demo.none"));
}

TEST_F(GifCacheTest, BrokenGifsUnsafeNamesAndFailedDownloadsStoreNothingAndTheOthersStillLoad) {
  emptyScene();
  std::string good;
  ASSERT_TRUE(ql::gif::encode(twoFrames(51), good));
  ASSERT_TRUE(ql::writeFile((served_ / "com.demo.cut.gif").string(), good.substr(0, good.size() - 20)));
  serveGif(".hidden.gif", twoFrames(0));
  serveGif("com.demo.good.gif", twoFrames(153));
  MyGifHandler& h = startHandler(
      {url("com.demo.cut.gif"), url(".hidden.gif"), url("com.demo.missing.gif"), url("com.demo.good.gif"), ""});
  ASSERT_TRUE(runUntil([&] { return h.Gifs.allGifs.size() == 1 && !h.IsLoadingAnyFromOuterSpace; }));
  runUntil([] { return false; }, 30);
  EXPECT_EQ(h.Gifs.allGifs.front()->Name, "com.demo.good");
  EXPECT_EQ(logs().count("Gif texture get error."), 1);
  EXPECT_EQ(logs().count("File load error.\nHTTP/1.1 404 Not Found"), 1);
  EXPECT_EQ(logs().count("URL is nothing."), 1);
  EXPECT_EQ(logs().count("promotion cache: refused file name '.hidden'"), 1);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir_ / "data")) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"com.demo.good_gif_.txt", "com.demo.good_gif_0.png", "com.demo.good_gif_1.png"}));
}

// Decoding and writing the frames run on a worker: while it works the frames go on, and the
// record appears on the main thread once it is done.
TEST_F(GifCacheTest, DecodingAndStoringRunOnAWorkerWhileTheFramesGoOn) {
  emptyScene();
  serveGif("com.demo.slow.gif", twoFrames(77));
  std::mutex m;
  std::condition_variable cv;
  bool released = false, entered = false;
  std::thread::id workerThread;
  MyGifHandler::beforeDecoding = [&] {
    std::unique_lock lock(m);
    entered = true;
    workerThread = std::this_thread::get_id();
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
  };
  struct Release {
    std::mutex& m;
    std::condition_variable& cv;
    bool& released;
    ~Release() {
      std::lock_guard lock(m);
      released = true;
      cv.notify_all();
      MyGifHandler::beforeDecoding = nullptr;  // read by the worker before it waits only
    }
  } release{m, cv, released};
  MyGifHandler& h = startHandler({url("com.demo.slow.gif")});
  ASSERT_TRUE(runUntil([&] {
    std::lock_guard lock(m);
    return entered;
  }));
  const double before = engine().time().time;
  for (int i = 0; i < 20; ++i) engine().runFrame();
  EXPECT_GT(engine().time().time, before + 0.3) << "frames ran while the worker was held";
  EXPECT_TRUE(h.IsEmpty());
  EXPECT_TRUE(h.IsLoadingAnyFromOuterSpace);
  EXPECT_NE(workerThread, std::this_thread::get_id());
  {
    std::lock_guard lock(m);
    released = true;
    cv.notify_all();
  }
  ASSERT_TRUE(runUntil([&] { return !h.IsEmpty() && !h.IsLoadingAnyFromOuterSpace; }));
  EXPECT_EQ(h.Gifs.allGifs.front()->MyGif.size(), 2u);
  EXPECT_TRUE(fs::exists(data("com.demo.slow_gif_.txt")));
}

// The files as a run killed at each step of storing a GIF leaves them: each start after such a
// kill fetches the GIF again, stores it whole and removes the unfinished files; the start after
// that reads it from the files alone.
TEST_F(GifCacheTest, ARunKilledAtAnyStepOfStoringLeavesNoBrokenGif) {
  emptyScene();
  serveGif("com.demo.k.gif", twoFrames(90));
  std::string stalePng;
  {
    ql::Image img;
    img.width = 4;
    img.height = 2;
    img.rgba.assign(32, 9);
    ASSERT_TRUE(ql::encodePng(img, stalePng));
  }
  struct Case {
    const char* step;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
  };
  const std::string tmp = ".tmp-999999-0";
  const Case cases[] = {
      {"writing frame 0", {{"com.demo.k_gif_0.png" + tmp, stalePng.substr(0, 10)}}},
      {"after frame 0", {{"com.demo.k_gif_0.png", stalePng}}},
      {"writing frame 1", {{"com.demo.k_gif_0.png", stalePng}, {"com.demo.k_gif_1.png" + tmp, "x"}}},
      {"after every frame", {{"com.demo.k_gif_0.png", stalePng}, {"com.demo.k_gif_1.png", stalePng}}},
      {"writing the description",
       {{"com.demo.k_gif_0.png", stalePng},
        {"com.demo.k_gif_1.png", stalePng},
        {"com.demo.k_gif_.txt" + tmp, "com.demo.k\n0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    fs::remove_all(dir_ / "data");
    fs::create_directories(dir_ / "data");
    for (const auto& [name, contents] : c.files) ASSERT_TRUE(ql::writeFile(data(name), contents));
    const auto requests = server_.requestLog().size();
    MyGifHandler& h = startHandler({url("com.demo.k.gif")});
    ASSERT_TRUE(runUntil([&] { return !h.IsEmpty() && !h.IsLoadingAnyFromOuterSpace; }));
    EXPECT_EQ(server_.requestLog().size(), requests + 1);
    EXPECT_EQ(h.Gifs.allGifs.front()->MyGif.size(), 2u);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir_ / "data")) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"com.demo.k_gif_.txt", "com.demo.k_gif_0.png", "com.demo.k_gif_1.png"}));
    engine().destroyImmediate(h.gameObject());

    // The next start: from the files, the frames as served (the stale ones were replaced).
    MyGifHandler& next = startHandler({url("com.demo.k.gif")});
    ASSERT_TRUE(runUntil([&] { return !next.IsEmpty() && !next.IsLoadingAnyFromPersistance; }));
    EXPECT_EQ(server_.requestLog().size(), requests + 1);
    ASSERT_EQ(next.Gifs.allGifs.front()->MyGif.size(), 2u);
    EXPECT_NE(next.Gifs.allGifs.front()->MyGif[0].texture->pixels()[0], 9) << "a stale frame stayed";
    engine().destroyImmediate(next.gameObject());
  }
}

TEST_F(GifCacheTest, ARecordWithNoFramesAndARefusedNameWritesNothing) {
  const MyGifManager record(".refused", 0, {}, 0, 4, 2);
  EXPECT_EQ(record.LoopCount, 0);
  EXPECT_TRUE(fs::is_empty(dir_ / "data"));
}

TEST(GifDescription, ReadsHeadersAndDelaysInEitherDecimalSeparator) {
  const auto d = parseGifDescription("com.x\n0\n3\n64\n32\n0.1\n0,25\r\n2");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "com.x");
  EXPECT_EQ(d->frameCount, 3);
  EXPECT_EQ(d->width, 64);
  EXPECT_EQ(d->height, 32);
  EXPECT_EQ(d->delays, (std::vector<float>{0.1f, 0.25f, 2.0f}));
  EXPECT_EQ(parseGifDescription(formatGifDescription(*d))->delays, d->delays);
  const auto one = parseGifDescription("com.x\n0\n1\n8\n8");
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->delays.empty()) << "a missing delay line is not an error";

  struct Bad {
    const char* text;
    const char* reason;
  } bad[] = {
      {"com.x\n0\n3\n64", "five header lines"}, {"com.x\nzero\n3\n64\n32", "id"},
      {"com.x\n0\n-1\n64\n32", "frame count"},  {"com.x\n0\n1001\n64\n32", "frame count"},
      {"com.x\n0\n3\n0\n32", "width"},          {"com.x\n0\n3\n64\n99999", "height"},
      {"com.x\n0\n3\n 64\n32", "width"},        {"com.x\n0\n2\n64\n32\n0.1\nlong", "delay"},
      {"com.x\n0\n2\n64\n32\n-1\n0", "delay"},  {"com.x\n0\n2\n64\n32\nnan\n0", "delay"},
  };
  for (const Bad& b : bad) {
    std::string error;
    EXPECT_FALSE(parseGifDescription(b.text, &error)) << b.text;
    EXPECT_NE(error.find(b.reason), std::string::npos) << b.text << ": " << error;
  }
}

// A view fits its GIF by whole steps of screen pixels when the GIF is smaller (every pixel the
// same square block, sampled nearest so the blocks stay sharp) and shrinks a larger one by whole
// divisions (sampled linearly); the box is the size the view was laid out with, in the canvas's
// units.
TEST_F(GifCacheTest, TheViewScalesASmallGifByWholeSteps) {
  struct Case {
    int width, height;
    glm::vec2 box, shown;
    bool sharp;
    glm::ivec2 screen{1280, 720};  // a view on a canvas; {0, 0}: on no canvas
  };
  const Case cases[] = {
      {160, 160, {480, 480}, {480, 480}, true, {0, 0}},  // exactly 3x
      {160, 160, {560, 560}, {480, 480}, true, {0, 0}},  // 3.5x fits: 3x
      {200, 100, {480, 480}, {400, 200}, true, {0, 0}},  // 2.4x fits: 2x
      {160, 160, {100, 100}, {80, 80}, false, {0, 0}},   // larger than the box: halved
      {160, 160, {84, 84}, {80, 80}, false},             // the start-up strip's box: halved
      {400, 200, {120, 120}, {100, 50}, false, {0, 0}},  // 0.3x fits: a quarter
      {160, 160, {480, 480}, {480, 480}, true},          // the canvas at its own size: 3x
      // 1.5 pixels a unit: the box is 720 pixels, the GIF 4x (640 pixels, 426.67 units).
      {160, 160, {480, 480}, {640.0f / 1.5f, 640.0f / 1.5f}, true, {1920, 1080}},
  };
  ql::Scene& scene = emptyScene();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " + std::to_string(c.box.x) + " on " +
                 std::to_string(c.screen.x));
    const bool onCanvas = c.screen.x > 0;
    if (onCanvas) ql::Screen::setSize(c.screen.x, c.screen.y);
    ql::GameObject& o =
        onCanvas ? ql::ui::createCanvas(scene, "Canvas").createChild("View") : scene.createObject("View");
    ql::RawImage& raw = o.addComponent<ql::RawImage>();
    raw.rectTransform().setAnchor({0.5f, 0.5f}, {0, 0}, c.box);
    UniGifImage& view = o.addComponent<UniGifImage>();
    engine().runFrame();
    ql::TexturePtr texture = ql::Texture::create(c.width, c.height);
    view.DisplayMyGif(
        std::make_shared<MyGifManager>("", 0, std::vector<GifTexture>{{texture, 0.1f}}, 1, c.width, c.height));
    engine().runFrame();
    EXPECT_NEAR(raw.rectTransform().sizeDelta.x, c.shown.x, 1e-3);
    EXPECT_NEAR(raw.rectTransform().sizeDelta.y, c.shown.y, 1e-3);
    EXPECT_EQ(view.sharp(), c.sharp);
    EXPECT_EQ(texture->nearestFilter, c.sharp);
    if (onCanvas) {
      const ql::Rect r = raw.rectTransform().screenRect();
      const float steps = c.sharp ? r.width / static_cast<float>(c.width) : static_cast<float>(c.width) / r.width;
      EXPECT_NEAR(steps, std::round(steps), 1e-3)
          << "whole screen pixels per GIF pixel, or GIF pixels per screen pixel";
    }
    ql::GameObject* root = &o;
    while (root->transform().parent()) root = &root->transform().parent()->gameObject();
    engine().destroy(*root);
    engine().runFrame();
    ql::Screen::setSize(1280, 720);
  }
}

// The same frames shown by a view that shrinks them and by one that grows them by whole steps:
// the frame each draws carries its own filter when it is drawn.
TEST_F(GifCacheTest, TwoViewsOfOneGifEachDrawWithTheirOwnFilter) {
  ql::Scene& scene = emptyScene();
  std::vector<GifTexture> frames{{ql::Texture::create(160, 160), 1.0f}};
  auto gif = std::make_shared<MyGifManager>("com.demo.shared", 0, frames, 1, 160, 160);
  auto makeView = [&](const char* name, float side) -> UniGifImage& {
    ql::GameObject& o = scene.createObject(name);
    o.addComponent<ql::RawImage>().rectTransform().setAnchor({0.5f, 0.5f}, {0, 0}, {side, side});
    return o.addComponent<UniGifImage>();
  };
  UniGifImage& large = makeView("Large", 480);
  UniGifImage& small = makeView("Small", 80);
  engine().runFrame();
  large.DisplayMyGif(gif);
  small.DisplayMyGif(gif);
  EXPECT_TRUE(large.sharp());
  EXPECT_FALSE(small.sharp());
  small.gameObject().setActive(false);
  engine().runFrame();
  EXPECT_TRUE(frames[0].texture->nearestFilter) << "only the large view draws it now";
  large.gameObject().setActive(false);
  small.gameObject().setActive(true);
  small.DisplayMyGif(gif);
  engine().runFrame();
  EXPECT_FALSE(frames[0].texture->nearestFilter);
}

TEST_F(GifCacheTest, PlayerShowsElevenFramesASecondAndAStillForOneFrame) {
  ql::Scene& scene = emptyScene();
  ql::GameObject& o = scene.createObject("View");
  ql::RawImage& raw = o.addComponent<ql::RawImage>();
  UniGifImage& view = o.addComponent<UniGifImage>();
  std::vector<GifTexture> frames;
  for (int i = 0; i < 3; ++i) frames.push_back({ql::Texture::create(2, 1), 1.0f});
  auto gif = std::make_shared<MyGifManager>("com.demo.play", 0, frames, 3, 2, 1);
  engine().runFrame();
  view.DisplayMyGif(gif);
  std::vector<int> shown;
  for (int i = 0; i < 60; ++i) {
    engine().runFrame();
    shown.push_back(view.shownFrame());
    EXPECT_EQ(raw.texture, frames[static_cast<std::size_t>(view.shownFrame())].texture);
  }
  // One second of frames: 11 changes of picture, each frame in turn.
  int changes = 0;
  for (std::size_t i = 1; i < shown.size(); ++i)
    if (shown[i] != shown[i - 1]) {
      ++changes;
      EXPECT_EQ(shown[i], (shown[i - 1] + 1) % 3);
    }
  EXPECT_NEAR(changes, 11, 1);
  view.OnClick();
  EXPECT_EQ(ql::openedUrls().back(), ql::storeWebAddress("market://details?id=com.demo.play"));

  view.DisplayMyGif(std::make_shared<MyGifManager>("com.demo.still", 0, std::vector<GifTexture>{frames[1]}, 1, 2, 1));
  for (int i = 0; i < 30; ++i) engine().runFrame();
  EXPECT_EQ(raw.texture, frames[1].texture);
  o.setActive(false);
  EXPECT_FALSE(view.playing());
}

}  // namespace
