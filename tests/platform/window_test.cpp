// The window under a real display (CI runs it under xvfb-run with Mesa's software renderer):
// screenshots of a small scene, mouse clicks and key presses delivered as SDL events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

#include "platform/input.h"
#include "platform/render.h"
#include "platform/web.h"
#include "support/engine_fixture.h"

// The GL driver and D-Bus keep allocations to the end of the process, in libraries unloaded
// before the leak check can name them; leaks are checked by the headless UI and input tests.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace ql {
namespace {

constexpr int kW = 640, kH = 360;

class WindowTest : public test::EngineTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY (run under xvfb-run)";
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    emptyScene();
    frontend_ = std::make_unique<Frontend>(engine());
    WindowOptions o;
    o.width = kW;
    o.height = kH;
    o.vsync = false;
    o.resizable = false;
    std::string error;
    ASSERT_TRUE(frontend_->openWindow(o, &error)) << error;
    window_ = frontend_->window();
  }
  void TearDown() override { frontend_.reset(); }

  void addCamera() {
    GameObject& cam = engine().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 2, -6});
    cam.transform().lookAt({0, 0.5f, 0});
    cam.addComponent<Camera>().backgroundColor = Color(0.1f, 0.2f, 0.3f);
    renderSettings().fog = false;
  }

  // A lit box in front of the camera on a ground plane, and a HUD with a loading bar and words.
  void addScene() {
    GameObject& sun = engine().createObject("Sun");
    sun.transform().setEulerAngles({50, 30, 0});
    sun.addComponent<Light>();
    GameObject& ground = engine().createObject("Ground");
    auto& g = ground.addComponent<MeshRenderer>();
    g.mesh = Mesh::plane(20, 20);
    g.material.color = Color(0.4f, 0.6f, 0.3f);
    GameObject& box = engine().createObject("Box");
    box.transform().setPosition({0, 0.5f, 0});
    auto& b = box.addComponent<MeshRenderer>();
    b.mesh = Mesh::box();
    b.material.color = Color(0.9f, 0.2f, 0.1f);

    GameObject& canvas = ui::createCanvas(*engine().activeScene(), "Canvas");
    GameObject& bar = ui::createImage(canvas, "LoadingBar", {0.5f, 0}, {0, 60}, {800, 24}, Color::white());
    auto* img = bar.getComponent<UiImage>();
    img->type = ImageType::Filled;
    img->fillAmount = 0.6f;
    ui::createText(canvas, "LoadText", "Loading the world...", 36, {0.5f, 0}, {0, 120}, {900, 60});
  }

  static int differingPixels(const Image& a, const Image& b, const Rect& area) {
    int n = 0;
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.yMax()); ++y)
      for (int x = static_cast<int>(area.x); x < static_cast<int>(area.xMax()); ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) + static_cast<std::size_t>(x)) * 4;
        if (std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) + std::abs(a.rgba[i + 2] - b.rgba[i + 2]) > 30) ++n;
      }
    return n;
  }

  static glm::ivec3 pixel(const Image& img, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4;
    return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
  }

  std::unique_ptr<Frontend> frontend_;
  Window* window_ = nullptr;
};

TEST_F(WindowTest, ScreenshotShowsSceneAndHudWithinTheWindowSize) {
  addCamera();
  engine().runFrame();
  const Image blank = window_->readPixels();
  ASSERT_EQ(blank.width, kW);
  ASSERT_EQ(blank.height, kH);
  const glm::ivec3 clear = pixel(blank, kW / 2, kH / 2);  // the clear colour (0.1, 0.2, 0.3)
  EXPECT_NEAR(clear.x, 26, 1);
  EXPECT_NEAR(clear.y, 51, 1);
  EXPECT_NEAR(clear.z, 77, 1);

  addScene();
  engine().runFrame();
  const auto path = std::filesystem::temp_directory_path() / "quillon_window_test.png";
  std::string error;
  ASSERT_TRUE(window_->screenshot(path.string(), &error)) << error;
  std::string bytes;
  ASSERT_TRUE(readFile(path.string(), bytes));
  std::filesystem::remove(path);
  Image shot;
  ASSERT_TRUE(decodeImage(bytes, shot, &error)) << error;
  ASSERT_EQ(shot.width, kW);
  ASSERT_EQ(shot.height, kH);

  // The canvas is scaled to 640/1280: the bar is 400x12 px, 30 px above the bottom edge; 60%
  // of it is filled. The words sit 60 px above the bottom.
  const Rect barFilled(kW / 2.0f - 200, kH - 30 - 6, 240, 12);
  const Rect barEmpty(kW / 2.0f - 200 + 250, kH - 30 - 6, 140, 12);
  const Rect words(kW / 2.0f - 150, kH - 60 - 12, 300, 24);
  EXPECT_GT(differingPixels(blank, shot, barFilled), 240 * 12 * 9 / 10);
  EXPECT_LT(differingPixels(blank, shot, Rect(barEmpty.x, 10, barEmpty.width, 12)), 140 * 12);
  EXPECT_GT(differingPixels(blank, shot, words), 300);
  const glm::ivec3 barPixel = pixel(shot, kW / 2 - 150, kH - 30);
  EXPECT_GT(barPixel.x, 200);  // white
  // The box faces the camera: reddish in the middle of the frame (front faces are drawn).
  const glm::ivec3 mid = pixel(shot, kW / 2, kH / 2 + 10);
  EXPECT_GT(mid.x, mid.y + 40) << mid.x << "," << mid.y << "," << mid.z;
  EXPECT_GT(window_->frameStats().drawCalls, 0);
}

TEST_F(WindowTest, ShadowDarkensTheGroundBesideTheBox) {
  addCamera();
  addScene();
  GameObject* sun = engine().find("Sun");
  ASSERT_NE(sun, nullptr);
  engine().runFrame();
  const Image lit = window_->readPixels();

  sun->getComponent<Light>()->shadows = false;
  engine().runFrame();
  const Image unshadowed = window_->readPixels();
  EXPECT_GT(differingPixels(lit, unshadowed, Rect(0, 0, kW, kH)), 200);
}

TEST_F(WindowTest, MouseClickOnAButtonRectCallsItsHandler) {
  addCamera();
  GameObject& canvas = ui::createCanvas(*engine().activeScene(), "Canvas");
  int clicks = 0;
  GameObject& b = ui::createButton(canvas, "Play", "Play", {0.5f, 0.5f}, {0, 0}, {200, 80});
  b.getComponent<Button>()->onClick.addListener([&] { ++clicks; });
  engine().runFrame();
  const glm::vec2 c = b.getComponent<RectTransform>()->screenRect().center();
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = 0;
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(c.x);
    e.button.y = static_cast<Sint32>(c.y);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  engine().runFrame();
  EXPECT_EQ(clicks, 1);
  // A click outside the rectangle does nothing.
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 5;
    e.button.y = 5;
    SDL_PushEvent(&e);
  }
  engine().runFrame();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(Input::getMouseButtonUp(0));
}

TEST_F(WindowTest, KeyEventsReachInput) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_SPACE;
  e.key.state = SDL_PRESSED;
  SDL_PushEvent(&e);
  engine().runFrame();
  EXPECT_TRUE(Input::getKeyDown(KeyCode::Space));
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
  engine().runFrame();
  EXPECT_TRUE(Input::getKeyUp(KeyCode::Space));
}

TEST_F(WindowTest, RequestedScreenshotIsWrittenAtItsTimeAndQuits) {
  addCamera();
  addScene();
  const auto path = std::filesystem::temp_directory_path() / "quillon_window_at_test.png";
  std::filesystem::remove(path);
  window_->requestScreenshot({path.string(), 0.5, true});
  engine().runFor(0.4);
  EXPECT_FALSE(std::filesystem::exists(path));
  engine().runFor(0.2);
  EXPECT_TRUE(window_->screenshotTaken());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(engine().quitRequested());
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace ql
