// Tests of the cross-promotion icon against a loopback server: the icon is downloaded once into
// the cache and read from there afterwards, a tap opens the shown app's store page, the rotation
// slides to the next app on time (to itself with a one-app list), and the failures hide it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "content/cross_promo_icons.h"
#include "houseads/mini_add_icon.h"
#include "platform/web.h"
#include "platform/web_server.h"
#include "startup/quillon_ads.h"
#include "support/frontend_fixture.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace fs = std::filesystem;

namespace {

// Builds a 4 x 4 picture of one shade and returns it as PNG bytes. The 64 assigned bytes are 4 x 4
// pixels of 4 channels, so alpha gets the shade too, and checking the first decoded byte is enough
// to tell which picture an icon shows.
std::string png(std::uint8_t shade) {
  ql::Image img;
  img.width = img.height = 4;
  img.rgba.assign(64, shade);
  std::string out;
  ql::encodePng(img, out);
  return out;
}

// Holds the loopback server, a private data directory and the canvas that the icon tests share.
// The order of the members matters: dir_ is declared before server_ because the server's root is
// formed from it.
class MiniIconTest : public ql::test::FrontendTest {
 protected:
  MiniIconTest() : dir_("miniicon"), server_((dir_ / "served").string()) {
    fs::create_directories(dir_ / "served");
    fs::create_directories(dir_ / "data");
    // The paths are shared by the whole program, so they are kept here before the redirect and put
    // back by the destructor.
    saved_ = ql::paths();
    ql::paths().persistentData = (dir_ / "data").string();
    EXPECT_TRUE(server_.start());
    QuillonAds::isBackFilledEnabled = true;
    for (const char* name : {"com.demo.one", "com.demo.two"})
      ql::writeFile((dir_ / "served" / (std::string(name) + ".png")).string(), png(name[9] == 'o' ? 60 : 200));
    canvas_ = &ql::ui::createCanvas(emptyScene(), "Canvas");
    ql::setUrlOpener([](const std::string&) {});  // recorded only, no browser
  }
  // The web layer is stopped before the queue is drained, so tasks left by downloads run while the
  // data path still points into the temporary directory. The old paths come back only after that.
  ~MiniIconTest() override {
    ql::setUrlOpener(nullptr);
    ql::webShutdown();
    ql::mainThreadQueue().drain();
    ql::paths() = saved_;
  }
  std::string url(const std::string& package) const { return server_.url("/" + package + ".png"); }
  // Runs frames until the condition holds or the given seconds of the engine's real time have
  // passed. A condition that is never true turns it into a plain delay, which the tests use to
  // show that something does not happen.
  bool runUntil(const std::function<bool()>& pred, double seconds) {
    const double until = engine().time().realtimeSinceStartup + seconds;
    while (engine().time().realtimeSinceStartup < until) {
      if (pred()) return true;
      ql::MainThreadQueue& q = ql::mainThreadQueue();
      // With work in flight and nothing queued, waiting up to 50 ms gives a background download
      // time to deliver, instead of spending the time limit on empty frames.
      if (q.workInFlight() > 0 && q.empty()) q.waitForTask(std::chrono::milliseconds(50));
      engine().runFrame();
    }
    // The last frame may have fulfilled the condition after the check at the top of the loop, so
    // it is tested once more.
    return pred();
  }
  // The lookup includes inactive objects because a failed or closed icon deactivates itself and
  // still has to be inspected. The result is dereferenced unchecked, so the icons must have been
  // built first.
  MiniADdIcon_script& icon(int index) {
    return *engine().findIncludingInactive("PromoIcon" + std::to_string(index))->getComponent<MiniADdIcon_script>();
  }
  ql::UiImage& image(int index) { return *icon(index).getComponent<ql::UiImage>(); }

  ql::test::TempDir dir_;
  ql::StaticFileServer server_;
  ql::Paths saved_;
  ql::GameObject* canvas_ = nullptr;
};

TEST_F(MiniIconTest, IconsComeFromTheCacheAfterOneDownloadAndATapOpensTheirStorePage) {
  QuillonAds::arlist = {url("com.demo.one")};
  quillon::buildCrossPromoIcons(*canvas_);
  ASSERT_TRUE(runUntil([&] { return image(0).sprite && image(1).sprite && image(2).sprite; }, 3));
  std::string cached;
  ASSERT_TRUE(ql::readFile((dir_ / "data" / "com.demo.one.png").string(), cached));
  EXPECT_EQ(cached, png(60)) << "the bytes as downloaded";
  EXPECT_EQ(image(2).sprite.texture->pixels()[0], 60);
  EXPECT_LE(server_.requestCount("/com.demo.one.png"), 3) << "at most one download per icon started together";
  // The tap is expected to open the web form of the store address, although the icon itself keeps
  // the market form in miniicon_url.
  icon(2).OnMiniaddicon();
  EXPECT_EQ(ql::openedUrls().back(), ql::storeWebAddress("market://details?id=com.demo.one"));

  // The server's picture changes: a new icon still shows the cached one, with no request.
  ql::writeFile((dir_ / "served" / "com.demo.one.png").string(), png(250));
  // The first three icons may have made one to three requests, so the check compares with the
  // count at this point and not with a fixed number.
  const int before = server_.requestCount("/com.demo.one.png");
  quillon::buildCrossPromoIcons(*canvas_);
  runUntil([] { return false; }, 0.5);
  EXPECT_EQ(server_.requestCount("/com.demo.one.png"), before);
  // The first set of icons was not destroyed, so old and new ones are both checked. A picture
  // fetched again would give 250 here.
  for (auto* i : engine().findObjectsOfType<MiniADdIcon_script>())
    EXPECT_EQ(i->getComponent<ql::UiImage>()->sprite.texture->pixels()[0], 60);
}

TEST_F(MiniIconTest, ARotatingIconSlidesToTheNextAppAndWithOneAppToItself) {
  for (const bool oneApp : {false, true}) {
    SCOPED_TRACE(oneApp ? "one app" : "two apps");
    QuillonAds::arlist = oneApp ? std::vector<std::string>{url("com.demo.one")}
                                : std::vector<std::string>{url("com.demo.one"), url("com.demo.two")};
    quillon::buildCrossPromoIcons(*canvas_);
    MiniADdIcon_script& rotating = icon(0);
    // The package name is filled when the icon picks its app, which makes it the starting point
    // for timing the 4 s before the slide.
    ASSERT_TRUE(runUntil([&] { return !rotating.tempaddpackage.empty(); }, 1));
    const double picked = engine().time().realtimeSinceStartup;
    const std::string first = rotating.tempaddpackage;
    ASSERT_TRUE(runUntil([&] { return rotating.checktransition; }, 6));
    EXPECT_NEAR(engine().time().realtimeSinceStartup - picked, 4.0, 0.1);
    EXPECT_TRUE(rotating.isNicon);
    // Copied before the slide ends, because the checks afterwards compare the icon's current
    // package with it.
    const std::string next = rotating.switchtempaddpackage;
    if (oneApp) {
      EXPECT_EQ(next, first) << "the 13th pick is taken even when it is the same";
    } else {
      EXPECT_NE(next, first);
    }
    const double slideStart = engine().time().realtimeSinceStartup;
    ASSERT_TRUE(runUntil([&] { return !rotating.checktransition; }, 2));
    // 128 / 200 is 0.64 s, so a slide of 0.59 to 0.69 s is accepted.
    EXPECT_NEAR(engine().time().realtimeSinceStartup - slideStart, 128.0 / 200.0, 0.05);
    EXPECT_EQ(rotating.tempaddpackage, next);
    EXPECT_EQ(rotating.miniicon_url, "market://details?id=" + next) << "a tap now opens the app shown";
    EXPECT_EQ(rotating.getComponent<ql::RectTransform>()->anchoredPosition.x, 0.0f) << "back at its place";
    EXPECT_FALSE(icon(2).switchadicon) << "no child, no rotation";
    // The next round builds objects with the same names. The old frames are removed, and one frame
    // is run, so that the lookup by name cannot return an icon of the previous round.
    for (int i = 0; i < 3; ++i) engine().destroy(*engine().findIncludingInactive("PromoFrame" + std::to_string(i)));
    engine().runFrame();
  }
}

// One reason for an icon to stay hidden. The reachable flag matters only when listed is set, and a
// null line means that no log text is checked.
struct HiddenCase {
  const char* name;
  bool backFill;
  bool listed;  // the list names an address
  bool reachable;
  const char* line;
};

// An icon drawn by a mesh renderer shows the picture on its quad; one with no display component
// only fills the cache.
TEST_F(MiniIconTest, AMeshIconShowsOnItsQuadAndOneWithoutDisplayOnlyCaches) {
  QuillonAds::arlist = {url("com.demo.two")};
  ql::Scene& scene = *engine().activeScene();
  ql::GameObject& world = scene.createObject("WorldIcon");
  ql::MeshRenderer& renderer = world.addComponent<ql::MeshRenderer>();
  MiniADdIcon_script& meshIcon = world.addComponent<MiniADdIcon_script>();
  // The quad is assigned after the component is added but before any frame runs, so it is in place
  // when the icon loads its picture.
  meshIcon.quadmesh = ql::Mesh::plane(1, 1);
  MiniADdIcon_script& bare = scene.createObject("CacheOnlyIcon").addComponent<MiniADdIcon_script>();
  ASSERT_TRUE(runUntil([&] { return renderer.material.texture != nullptr; }, 3));
  EXPECT_EQ(renderer.mesh, meshIcon.quadmesh);
  EXPECT_TRUE(renderer.material.unlit);
  // The list names only com.demo.two, whose served picture has shade 200.
  EXPECT_EQ(renderer.material.texture->pixels()[0], 200);
  EXPECT_TRUE(meshIcon.checkshowadd);
  EXPECT_FALSE(bare.checkshowadd);
  EXPECT_TRUE(logs().contains("this run2"));
  EXPECT_TRUE(bare.gameObject().activeSelf());
  EXPECT_TRUE(fs::exists(dir_ / "data" / "com.demo.two.png"));
}

TEST_F(MiniIconTest, NoListNoHousePromotionOrAFailedDownloadHidesTheIcon) {
  const HiddenCase cases[] = {
      {"house promotion off", false, true, true, nullptr},
      {"empty list", true, false, true, nullptr},
      {"download fails", true, true, false, "this run"},
  };
  for (const HiddenCase& c : cases) {
    SCOPED_TRACE(c.name);
    QuillonAds::isBackFilledEnabled = c.backFill;
    // The list and the switch are static and outlive a round, so each case sets both again.
    QuillonAds::arlist.clear();
    // No file is served for com.demo.missing, which makes the download fail while the server
    // itself keeps running.
    if (c.listed) QuillonAds::arlist = {c.reachable ? url("com.demo.two") : url("com.demo.missing")};
    quillon::buildCrossPromoIcons(*canvas_);
    // Two of the cases log nothing to wait for, so every case gets a fixed second before its
    // outcome is read.
    runUntil([] { return false; }, 1);
    EXPECT_FALSE(icon(2).gameObject().activeSelf());
    if (c.line) {
      EXPECT_TRUE(logs().contains(c.line));
    }
    EXPECT_FALSE(fs::exists(dir_ / "data" / "com.demo.missing.png"));
    for (int i = 0; i < 3; ++i) engine().destroy(*engine().findIncludingInactive("PromoFrame" + std::to_string(i)));
    engine().runFrame();
  }
}

// The close button of an icon hides it and brings it back 11 s of game time later (the delay
// stands still while the game is frozen); on a hidden icon it does nothing.
TEST_F(MiniIconTest, TheCloseButtonHidesTheIconForElevenSecondsOfGameTime) {
  QuillonAds::arlist = {url("com.demo.one")};
  quillon::buildCrossPromoIcons(*canvas_);
  ASSERT_TRUE(runUntil([&] { return static_cast<bool>(image(2).sprite); }, 3));
  MiniADdIcon_script& promo = icon(2);
  promo.OnCrossbtn();
  EXPECT_FALSE(promo.gameObject().activeSelf());
  promo.OnCrossbtn();  // already hidden: no second return is scheduled
  engine().runFor(5);
  engine().setTimeScale(0);
  engine().runFor(20);
  EXPECT_FALSE(promo.gameObject().activeSelf()) << "frozen game time holds it back";
  engine().setTimeScale(1);
  // Only unfrozen time counts: 5 + 5.9 is 10.9 s, just short of the 11 s delay, and the 0.2 s
  // below brings it to 11.1 s. The 20 s at time scale 0 add nothing.
  engine().runFor(5.9);
  EXPECT_FALSE(promo.gameObject().activeSelf());
  engine().runFor(0.2);
  EXPECT_TRUE(promo.gameObject().activeSelf());
  EXPECT_FALSE(promo.isInvoking("OnthisObject"));
  // Shown again, it picks its app anew and shows it from the cache.
  ASSERT_TRUE(runUntil([&] { return static_cast<bool>(image(2).sprite) && image(2).enabled(); }, 2));
  EXPECT_EQ(promo.miniicon_url, "market://details?id=com.demo.one");
}

// Only the last dot ends the name, so the dots inside a package name survive. An address lacking a
// slash or a dot comes back whole.
TEST(MiniIconName, PackageNameIsTheLastSegmentWithoutItsExtension) {
  EXPECT_EQ(MiniADdIcon_script::GetProductName("https://h.x/icons/abc.def.png"), "abc.def");
  EXPECT_EQ(MiniADdIcon_script::GetProductName("noslash.png"), "noslash.png");
  EXPECT_EQ(MiniADdIcon_script::GetProductName("http://h/nodot"), "http://h/nodot");
}

}  // namespace
