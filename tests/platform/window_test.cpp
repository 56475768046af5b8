// The window under a real display (CI runs it under xvfb-run with Mesa's software renderer):
// screenshots of a small scene and of the game's start-up scene from the command line,
// level geometry, materials, fog, image fills, text alignment, the per-object reference path,
// mouse clicks and key presses delivered as SDL events, pass timings.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "build_config.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "platform/web.h"
#include "support/engine_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/window.h"

namespace ql {
namespace {

// Draws small scenes through a real window and judges the result by the pixels read back, by frame
// counters and by the input state that queued SDL events leave behind. The fixture opens a 640x360
// window on an empty scene; a test adds objects, runs a frame, then reads pixels, and that order
// matters because a read shows the last frame drawn. Many checks count the pixels that differ from
// a blank frame inside a rectangle computed from the layout. The last tests start the game program
// as a separate process and check its exit code, output and PNG files.
constexpr int kW = 640, kH = 360;

using test::pixel;

// Pixels of a and b inside area whose colours differ clearly.
int differingPixels(const Image& a, const Image& b, const Rect& area) {
  int n = 0;
  for (int y = static_cast<int>(area.y); y < static_cast<int>(area.yMax()); ++y)
    for (int x = static_cast<int>(area.x); x < static_cast<int>(area.xMax()); ++x) {
      const std::size_t i =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) + static_cast<std::size_t>(x)) * 4;
      if (std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
              std::abs(a.rgba[i + 2] - b.rgba[i + 2]) >
          30)
        ++n;
    }
  return n;
}

// A frame of one colour, the size of like: what a blank window shows.
Image blankLike(const Image& like, glm::ivec3 colour) {
  // Starting from a copy keeps the size and the alpha bytes; the loop replaces just red, green and
  // blue.
  Image blank = like;
  for (std::size_t i = 0; i < blank.rgba.size(); i += 4) {
    blank.rgba[i] = static_cast<std::uint8_t>(colour.x);
    blank.rgba[i + 1] = static_cast<std::uint8_t>(colour.y);
    blank.rgba[i + 2] = static_cast<std::uint8_t>(colour.z);
  }
  return blank;
}

// Uses EXPECT because ASSERT needs a function returning void. After a failure the caller still
// gets an image, possibly an empty one, so it has to check the size before it reads pixels.
Image readPng(const std::filesystem::path& path) {
  std::string bytes, error;
  Image img;
  EXPECT_TRUE(readFile(path.string(), bytes, &error)) << error;
  EXPECT_TRUE(decodeImage(bytes, img, &error)) << error;
  return img;
}

class WindowTest : public test::EngineTest {
 protected:
  void SetUp() override {
    emptyScene();
    frontend_ = std::make_unique<Frontend>(engine());
    test::openTestWindow(*frontend_, kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    window_ = frontend_->window();
    // These pictures check the camera's clear colour: no sky drawn over it.
    renderSettings().sky = false;
  }
  void TearDown() override { frontend_.reset(); }

  // The camera stands 6 units in front of the origin, 2 up, and looks at (0, 0.5, 0), the centre
  // of the box from addScene. Fog is switched off here, so a test that wants fog has to set it
  // after this call.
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
    // The light keeps its default settings. The shadow test depends on shadows being on by
    // default, since it takes its first picture without setting them.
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

  std::unique_ptr<Frontend> frontend_;
  Window* window_ = nullptr;
  test::TempDir dir_{"window"};
};

// The frame with just the camera serves as the baseline: whatever differs from it in the second
// frame was drawn by addScene.
TEST_F(WindowTest, ScreenshotShowsSceneAndHudWithinTheWindowSize) {
  addCamera();
  engine().runFrame();
  const Image blank = window_->readPixels();
  ASSERT_EQ(blank.width, kW);
  ASSERT_EQ(blank.height, kH);
  const glm::ivec3 clear = pixel(blank, kW / 2, kH / 2);  // the clear colour (0.1, 0.2, 0.3)
  // 0.1, 0.2 and 0.3 of 255 are 25.5, 51 and 76.5; the tolerance of 1 allows for either rounding
  // of the halves.
  EXPECT_NEAR(clear.x, 26, 1);
  EXPECT_NEAR(clear.y, 51, 1);
  EXPECT_NEAR(clear.z, 77, 1);

  addScene();
  engine().runFrame();
  const auto path = dir_ / "shot.png";
  std::string error;
  ASSERT_TRUE(window_->screenshot(path.string(), &error)) << error;
  const Image shot = readPng(path);
  ASSERT_EQ(shot.width, kW);
  ASSERT_EQ(shot.height, kH);

  // The canvas is scaled to 640/1280: the bar is 400x12 px, 30 px above the bottom edge; 60%
  // of it is filled. The words sit 60 px above the bottom.
  const Rect barFilled(kW / 2.0f - 200, kH - 30 - 6, 240, 12);
  const Rect barEmpty(kW / 2.0f - 200 + 250, kH - 30 - 6, 140, 12);
  const Rect words(kW / 2.0f - 150, kH - 60 - 12, 300, 24);
  // The filled part has 240 * 12 = 2880 pixels, and more than 2592 must differ; the slack leaves
  // room for soft edges.
  EXPECT_GT(differingPixels(blank, shot, barFilled), 240 * 12 * 9 / 10);
  EXPECT_LT(differingPixels(blank, shot, Rect(barEmpty.x, 10, barEmpty.width, 12)), 140 * 12);
  EXPECT_GT(differingPixels(blank, shot, words), 300);
  const glm::ivec3 barPixel = pixel(shot, kW / 2 - 150, kH - 30);
  EXPECT_GT(barPixel.x, 200);  // white
  // The box faces the camera: reddish in the middle of the frame (front faces are drawn).
  const glm::ivec3 mid = pixel(shot, kW / 2, kH / 2 + 10);
  // The sampled point is (320, 190), just below the box's centre. Red is compared with green and
  // not with a fixed value, because the light changes the brightness of the face but leaves its
  // 0.9 to 0.2 red-green ratio dominant.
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

  // Nothing else changes between the two frames, so the pixels that differ are those the shadow
  // had darkened.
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
  // With the canvas at half scale the 200x80 button covers 100x40 pixels around the middle of the
  // window, so the later click at (5, 5) is well outside it. The macro is needed because a failed
  // ASSERT inside the helper would return from the helper alone.
  ASSERT_NO_FATAL_FAILURE(test::pushMouseClick(b.getComponent<RectTransform>()->screenRect().center()));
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
  // Shows that the second click did arrive, so the unchanged count comes from its position and not
  // from lost events.
  EXPECT_TRUE(Input::getMouseButtonUp(0));
}

// Queues a key event as the window system would deliver it.
void pushKey(SDL_Keycode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = key;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // number on an error.
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

TEST_F(WindowTest, KeyEventsReachInput) {
  pushKey(SDLK_SPACE, true);
  // Press and release are queued before separate frames, so each edge is checked right after the
  // frame that took it in.
  engine().runFrame();
  EXPECT_TRUE(Input::getKeyDown(KeyCode::Space));
  pushKey(SDLK_SPACE, false);
  engine().runFrame();
  EXPECT_TRUE(Input::getKeyUp(KeyCode::Space));
}

// Scripted steps and the window's own events go through the same latch.
TEST_F(WindowTest, KeyPressFromAScriptFileReachesInputWithTheWindowOpen) {
  const auto path = dir_ / "keys.txt";
  {
    std::FILE* f = std::fopen(path.string().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("0.1 press Space\n0.2 hold LeftShift\n", f);
    std::fclose(f);
  }
  frontend_->input().setScript(InputScript::load(path.string()));
  bool spaceDown = false, spaceDownEarly = false;
  while (engine().time().realtimeSinceStartup < 0.3) {
    engine().runFrame();
    if (Input::getKeyDown(KeyCode::Space))
      (engine().time().realtimeSinceStartup < 0.099 ? spaceDownEarly : spaceDown) = true;
  }
  EXPECT_TRUE(spaceDown);
  EXPECT_FALSE(spaceDownEarly);
  EXPECT_TRUE(Input::getKey(KeyCode::LeftShift));
  // A real key event in the same run is still seen.
  pushKey(SDLK_a, true);
  engine().runFrame();
  EXPECT_TRUE(Input::getKeyDown(KeyCode::A));
  EXPECT_TRUE(Input::getKey(KeyCode::LeftShift));
}

TEST_F(WindowTest, RequestedScreenshotIsWrittenAtItsTimeAndQuits) {
  addCamera();
  addScene();
  const auto path = dir_ / "at.png";
  window_->requestScreenshot({path.string(), 0.5, true});
  // The picture is due at 0.5 s. Running to 0.4 shows it is not written early; 0.2 s more passes
  // the due time, and the last value of the request, true, makes the engine quit after it.
  engine().runFor(0.4);
  EXPECT_FALSE(std::filesystem::exists(path));
  engine().runFor(0.2);
  EXPECT_TRUE(window_->screenshotTaken());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(engine().quitRequested());
}

TEST_F(WindowTest, LevelGeometryMaterialsAndFogReachTheFrame) {
  addCamera();
  RenderSettings& rs = renderSettings();
  rs.fog = true;
  rs.fogColor = Color(1, 0, 1);
  rs.fogStartDistance = 12;
  rs.fogEndDistance = 20;
  const TexturePtr blue = Texture::create(2, 2);
  {
    Image img;
    img.width = img.height = 2;
    img.rgba = std::vector<std::uint8_t>(16, 0);
    for (int i = 0; i < 4; ++i)
      img.rgba[static_cast<std::size_t>(i) * 4 + 2] = img.rgba[static_cast<std::size_t>(i) * 4 + 3] = 255;
    blue->setPixels(img);
  }
  // Two level quads from triangle lists, wound opposite ways: both face the camera.
  const std::vector<glm::vec3> quad = {{-0.6f, 0, 0}, {0.6f, 0, 0}, {0.6f, 1.2f, 0}, {-0.6f, 1.2f, 0}};
  const struct Case {
    const char* what;
    glm::vec3 position;
    std::vector<std::uint32_t> indices;  // empty: a box
    Color color;
    TexturePtr texture;
    Color emission;
    glm::ivec3 want;
  } cases[] = {
      {"triangles wound one way",
       {-2.2f, 0, 0},
       {0, 1, 2, 0, 2, 3},
       Color(0, 1, 0),
       nullptr,
       Color::black(),
       {0, 255, 0}},
      {"triangles wound the other way",
       {-0.7f, 0, 0},
       {0, 2, 1, 0, 3, 2},
       Color(1, 1, 0),
       nullptr,
       Color::black(),
       {255, 255, 0}},
      {"texture times colour", {0.8f, 0, 0}, {}, Color(1, 1, 1), blue, Color::black(), {0, 0, 255}},
      {"emission adds", {2.3f, 0, 0}, {}, Color(0.2f, 0, 0), nullptr, Color(0, 0, 1), {51, 0, 255}},
      {"beyond the fog's end", {0, 1, 40}, {}, Color(1, 1, 1), nullptr, Color::black(), {255, 0, 255}},
  };
  std::vector<glm::vec3> centres;
  for (const Case& c : cases) {
    GameObject& o = engine().createObject(c.what);
    o.transform().setPosition(c.position);
    auto& r = o.addComponent<MeshRenderer>();
    r.mesh = c.indices.empty() ? Mesh::box({1.0f, 1.0f, 1.0f}) : Mesh::fromTriangles(c.what, quad, c.indices);
    r.material.unlit = true;
    r.material.color = c.color;
    r.material.texture = c.texture;
    r.material.emission = c.emission;
    centres.push_back(c.position + glm::vec3(0, c.indices.empty() ? 0.0f : 0.6f, 0));
  }
  engine().runFrame();
  const Image frame = window_->readPixels();
  for (std::size_t i = 0; i < centres.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const glm::vec3 p = Camera::main()->worldToScreenPoint(centres[i]);
    ASSERT_GT(p.z, 0);
    ASSERT_TRUE(Rect(0, 0, kW, kH).contains({p.x, p.y})) << p.x << "," << p.y;
    const glm::ivec3 got = pixel(frame, static_cast<int>(p.x), static_cast<int>(p.y));
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], cases[i].want[ch], 4) << "channel " << ch;
  }
}

TEST_F(WindowTest, ImageFillsCoverTheirShareOfTheRectangle) {
  addCamera();
  GameObject& canvas = ui::createCanvas(*engine().activeScene(), "Canvas");
  // Quadrants: top-left, top-right, bottom-left, bottom-right (on the screen).
  const struct {
    const char* what;
    FillMethod method;
    int origin;
    bool clockwise;
    float amount;
    bool filled[4];
  } cases[] = {
      {"radial from the bottom, clockwise, a quarter",
       FillMethod::Radial360,
       0,
       true,
       0.25f,
       {false, false, true, false}},
      {"radial from the bottom, clockwise, a half", FillMethod::Radial360, 0, true, 0.5f, {true, false, true, false}},
      {"radial from the top, anticlockwise, a quarter",
       FillMethod::Radial360,
       2,
       false,
       0.25f,
       {true, false, false, false}},
      {"radial, three quarters", FillMethod::Radial360, 0, true, 0.75f, {true, true, true, false}},
      {"horizontal from the right, a half", FillMethod::Horizontal, 1, true, 0.5f, {false, true, false, true}},
      {"vertical from the bottom, a half", FillMethod::Vertical, 0, true, 0.5f, {false, false, true, true}},
  };
  std::vector<GameObject*> images;
  for (int i = 0; i < 6; ++i) {
    // 200x200 reference units = 100x100 pixels, in a row of six.
    GameObject& o = ui::createImage(canvas, cases[i].what, {0, 0.5f}, {120.0f + 205.0f * static_cast<float>(i), 0},
                                    {200, 200}, Color::white());
    auto* img = o.getComponent<UiImage>();
    img->type = ImageType::Filled;
    img->fillMethod = cases[i].method;
    img->fillOrigin = cases[i].origin;
    img->fillClockwise = cases[i].clockwise;
    img->fillAmount = cases[i].amount;
    images.push_back(&o);
  }
  engine().runFrame();
  const Image frame = window_->readPixels();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(cases[i].what);
    const Rect r = images[static_cast<std::size_t>(i)]->getComponent<RectTransform>()->screenRect();
    ASSERT_NEAR(r.width, 100, 0.5f);
    const glm::vec2 c = r.center();
    const glm::vec2 at[4] = {{c.x - 25, c.y - 25}, {c.x + 25, c.y - 25}, {c.x - 25, c.y + 25}, {c.x + 25, c.y + 25}};
    for (int q = 0; q < 4; ++q) {
      const glm::ivec3 px = pixel(frame, static_cast<int>(at[q].x), static_cast<int>(at[q].y));
      EXPECT_EQ(px.x > 200, cases[i].filled[q]) << "quadrant " << q << ": " << px.x;
    }
  }
}

TEST_F(WindowTest, TextIsAlignedInsideItsRectangle) {
  addCamera();
  GameObject& canvas = ui::createCanvas(*engine().activeScene(), "Canvas");
  const TextAnchor anchors[] = {TextAnchor::MiddleLeft, TextAnchor::MiddleCenter, TextAnchor::MiddleRight};
  std::vector<Rect> rects;
  for (int i = 0; i < 3; ++i) {
    GameObject& t = ui::createText(canvas, "Words", "Loading", 40, {0.5f, 0.5f},
                                   {0, 200.0f - 150.0f * static_cast<float>(i)}, {1200, 60}, anchors[i]);
    rects.push_back(t.getComponent<RectTransform>()->screenRect());
  }
  engine().runFrame();
  const Image frame = window_->readPixels();
  const Image blank = blankLike(frame, {26, 51, 77});  // the camera's clear colour
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Rect& r = rects[static_cast<std::size_t>(i)];
    const float third = r.width / 3;
    int inThird[3];
    for (int k = 0; k < 3; ++k)
      inThird[k] = differingPixels(frame, blank, Rect(r.x + third * static_cast<float>(k), r.y, third, r.height));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(inThird[k] > 50, k == i) << "third " << k << ": " << inThird[k];
  }
}

TEST_F(WindowTest, TheSkySunPointLightsAndEachPresetReachTheFrame) {
  GameObject& cam = engine().createObject("Main Camera");
  cam.setTag("MainCamera");
  cam.transform().setPosition({0, 1.5f, -5});
  cam.transform().lookAt({0, 1.5f, 0});
  cam.addComponent<Camera>().backgroundColor = Color(1, 0, 0);  // red: never seen under the sky
  renderSettings().sky = true;
  renderSettings().fog = false;
  GameObject& sun = engine().createObject("Sun");
  sun.addComponent<Light>().shadows = false;
  GameObject& b = engine().createObject("Box");
  b.transform().setPosition({0, 1.0f, 0});
  auto& r = b.addComponent<MeshRenderer>();
  r.mesh = Mesh::box({1.5f, 1.5f, 1.5f});
  r.material.color = Color(0.7f, 0.7f, 0.7f);
  const auto at = [&](glm::vec3 world) {
    const glm::vec3 p = Camera::main()->worldToScreenPoint(world);
    return test::pixel(window_->readPixels(), static_cast<int>(p.x), static_cast<int>(p.y));
  };
  const auto brightness = [](glm::ivec3 c) { return c.x + c.y + c.z; };
  const glm::vec3 front(0.0f, 1.0f, -0.76f);  // the box's face towards the camera
  const auto sunFrom = [&](float yaw) {       // 0: from behind the camera, onto the face; 180: from behind the box
    sun.transform().setEulerAngles({30, yaw, 0});
    engine().runFrames(2);
  };
  for (const char* preset : {"low", "medium", "high"}) {
    SCOPED_TRACE(preset);
    settings().set("render.quality", preset);
    sunFrom(0);  // (behind the camera: the sun's disc is not in the picture)
    const glm::ivec3 top = test::pixel(window_->readPixels(), kW / 2, 4);
    EXPECT_GT(top.z, top.x + 15) << "a blue sky, not the red clear colour";
    const int lit = brightness(at(front));
    sunFrom(180);
    EXPECT_GT(lit, brightness(at(front)) + 60) << "the sunlit face is brighter than in its shade";
    // A point light before the shaded face lights it up.
    const int before = brightness(at(front));
    GameObject& flash = engine().createObject("Flash");
    flash.transform().setPosition({0.0f, 1.0f, -1.6f});
    PointLight& light = flash.addComponent<PointLight>();
    light.intensity = 8.0f;
    light.range = 4.0f;
    engine().runFrames(2);
    EXPECT_GT(brightness(at(front)), before + 60);
    engine().destroy(flash);
    engine().runFrames(2);
    EXPECT_NEAR(brightness(at(front)), before, 12) << "and goes with it";
  }
  // The preset applies at run time: high draws three shadow cascades to low's one.
  engine().find("Sun")->getComponent<Light>()->shadows = true;
  settings().set("render.quality", "low");
  engine().runFrames(2);
  const int lowShadow = window_->frameStats().shadowTriangles;
  settings().set("render.quality", "high");
  engine().runFrames(2);
  EXPECT_GT(window_->frameStats().shadowTriangles, lowShadow);
  settings().erase("render.quality");
}

TEST_F(WindowTest, TheLowPresetsClearSkyMatchesTheFullSkyShader) {
  // Without clouds the full sky shader (medium) and the low preset's table draw the same sky: the
  // gradient, the glow and the sun's disc in view.
  GameObject& sun = engine().createObject("Sun");
  sun.transform().setEulerAngles({15, 0, 0});  // the light goes down and towards +z: the sun is low in -z
  sun.addComponent<Light>().shadows = false;
  GameObject& cam = engine().createObject("Main Camera");
  cam.setTag("MainCamera");
  cam.transform().setPosition({0, 1, 0});
  cam.transform().lookAt(glm::vec3(0, 1, 0) - sun.transform().forward() + glm::vec3(0.2f, 0.1f, 0));
  cam.addComponent<Camera>().backgroundColor = Color(1, 0, 0);
  renderSettings().sky = true;
  renderSettings().fog = false;
  renderSettings().cloudCover = 0;
  const auto shot = [&](const char* preset) {
    settings().set("render.quality", preset);
    engine().runFrames(2);
    return window_->readPixels();
  };
  const Image full = shot("medium"), table = shot("low");
  settings().erase("render.quality");
  const Rect sky(0, 0, kW, kH / 3);  // above the horizon
  EXPECT_LT(differingPixels(full, table, sky), kW * kH / 3 / 100) << "at most 1% of the sky differs clearly";
  // The disc itself, where the sun is on screen: white in both.
  const glm::vec3 disc = Camera::main()->worldToScreenPoint(glm::vec3(0, 1, 0) - sun.transform().forward() * 100.0f);
  ASSERT_GT(disc.z, 0);
  const glm::ivec3 a = test::pixel(full, static_cast<int>(disc.x), static_cast<int>(disc.y));
  const glm::ivec3 b = test::pixel(table, static_cast<int>(disc.x), static_cast<int>(disc.y));
  EXPECT_GT(a.x + a.y + a.z, 700);
  EXPECT_GT(b.x + b.y + b.z, 700);
  // Away from the sun the gradient runs from the haze at the horizon to the zenith's blue.
  const glm::ivec3 high = test::pixel(table, 4, 4), low = test::pixel(table, 4, kH / 3);
  EXPECT_GT(high.z - high.x, low.z - low.x);
}

TEST_F(WindowTest, PerObjectDrawCallsDrawTheSamePictureAsInstancing) {
  addCamera();
  addScene();
  // The crates share one mesh object, which lets them be drawn by a single instanced call although
  // their colours differ.
  const MeshPtr box = Mesh::box({0.3f, 0.3f, 0.3f});
  for (int i = 0; i < 30; ++i) {
    GameObject& o = engine().createObject("Crate");
    o.transform().setPosition({static_cast<float>(i % 10) * 0.5f - 2.25f, 1.5f + static_cast<float>(i / 10) * 0.5f, 0});
    auto& r = o.addComponent<MeshRenderer>();
    r.mesh = box;
    r.material.color = Color(0.1f * static_cast<float>(i % 10), 0.8f, 0.3f);
  }
  engine().runFrame();
  // Both the counters and the pixels are copied now, before the second frame is drawn with
  // instancing off.
  const FrameStats instanced = window_->frameStats();
  const Image a = window_->readPixels();
  window_->setInstancing(false);
  engine().runFrame();
  const FrameStats perObject = window_->frameStats();
  const Image b = window_->readPixels();
  // Zero means that no pixel differs by more than the threshold in differingPixels; it does not
  // demand identical bytes.
  EXPECT_EQ(differingPixels(a, b, Rect(0, 0, kW, kH)), 0);
  EXPECT_EQ(instanced.instances, perObject.instances);
  // Shadow pass and camera pass: ground, the box and the crates' one mesh in each.
  EXPECT_EQ(instanced.drawCalls, 6);
  EXPECT_EQ(perObject.drawCalls, perObject.instances);
  // The ground, the box and 30 crates are 32 objects, so two passes give at most 64 instances.
  EXPECT_GT(perObject.instances, 60);
}

TEST_F(WindowTest, BatchesOfFreedMeshesGoAndTheOthersKeepTheirInstances) {
  addCamera();
  addScene();
  const auto place = [&](const char* name, MeshPtr mesh, glm::vec3 at) -> GameObject& {
    GameObject& o = engine().createObject(name);
    o.transform().setPosition(at);
    o.addComponent<MeshRenderer>().mesh = std::move(mesh);
    return o;
  };
  const MeshPtr kept = Mesh::box({0.4f, 0.4f, 0.4f});
  GameObject& first = place("First", Mesh::box({0.3f, 0.3f, 0.3f}), {-1.5f, 1.5f, 0});
  place("Second", kept, {1.5f, 1.5f, 0});
  engine().runFrame();
  const FrameStats before = window_->frameStats();
  engine().destroy(first);  // its mesh goes with it: that batch leaves, the later one moves up
  engine().runFrames(2);
  place("Third", kept, {0, 2.5f, 0});  // joins the moved batch through its index entry
  engine().runFrame();
  const FrameStats after = window_->frameStats();
  EXPECT_EQ(after.drawCalls, before.drawCalls - 2) << "one mesh fewer in the shadow and camera passes";
  EXPECT_EQ(after.instances, before.instances) << "the third box took the first one's place";
}

TEST_F(WindowTest, PassTimingsAreTakenOnlyWhenAsked) {
  addCamera();
  addScene();
  engine().runFrame();
  const FrameStats::PassTimes off = window_->frameStats().passes;
  EXPECT_EQ(off.meshes + off.skinned + off.effects + off.shadow + off.ui, 0.0);
  window_->setPassTimings(true);
  engine().runFrame();
  const FrameStats::PassTimes on = window_->frameStats().passes;
  EXPECT_GT(on.meshes, 0.0);
  EXPECT_GT(on.shadow, 0.0);
  EXPECT_GT(on.ui, 0.0);
  EXPECT_LT(on.meshes + on.skinned + on.effects + on.shadow + on.ui, window_->frameStats().drawSeconds + 1e-6)
      << "the passes lie within the frame's drawing";
  const Image timed = window_->readPixels();
  window_->setPassTimings(false);
  engine().runFrame();
  EXPECT_EQ(differingPixels(timed, window_->readPixels(), Rect(0, 0, kW, kH)), 0) << "timing changes no pixel";
}

TEST(MeshTest, TriangleListsGetFlatNormalsAndRefuseBadIndices) {
  const MeshPtr m = Mesh::fromTriangles("floor", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2});
  ASSERT_EQ(m->indices.size(), 3u);
  EXPECT_TRUE(m->doubleSided);
  // The sign of a flat normal depends on the winding order, so the test accepts up or down for
  // this floor triangle.
  for (const Vertex& v : m->vertices) EXPECT_NEAR(std::abs(v.normal.y), 1.0f, 1e-5f);
  EXPECT_EQ(m->bounds().max, glm::vec3(1, 0, 1));
  // Three vertices allow indices 0 to 2, so 3 is the first one out of range.
  EXPECT_THROW(Mesh::fromTriangles("bad", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3}), std::out_of_range);
}

using test::ProgramRun;

// Runs the game program with arguments (after environment settings); exit code and output
// (both streams in out).
ProgramRun runQuillon(const std::string& environment, const std::string& args) {
  const std::string program = std::string(QUILLON_BINARY_DIR) + "/src/app/quillon";
  EXPECT_TRUE(std::filesystem::exists(program)) << program << " is not built";
  // Under the sanitizers the GL driver's and D-Bus's exit-time leaks would fail the run (see
  // support/window.h).
  return test::runCommand(
      environment + " LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
      program + " " + test::kConsentPresetArg + " " + args + " 2>&1");
}

// The game program itself: `quillon --screenshot FILE --at S` under the display.
TEST(ScreenshotCommandTest, StartupSceneShowsTheLoadingBarAndWordsWithinTheWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY (run under xvfb-run)";
  const test::TempDir dir("window");
  const std::filesystem::path shot = dir / "startup.png";
  const ProgramRun run = runQuillon("", "--screenshot " + shot.string() + " --at 1.0 --size 960x540 --data-dir " +
                                            (dir / "data").string() + " --set reachability=offline --log");
  ASSERT_EQ(run.exit, 0) << run.out;
  EXPECT_NE(run.out.find("screenshot written to " + shot.string()), std::string::npos) << run.out;

  const Image img = readPng(shot);
  ASSERT_EQ(img.width, 960);
  ASSERT_EQ(img.height, 540);
  const Image blank = blankLike(img, pixel(img, 4, 4));  // the scene's background colour
  // At 960x540 the 1280x720 layout is scaled by 0.75: the bar (640x22) is centred 63 px
  // below the middle, the words (900x40) 88 px below it, the title (64 units) near the top.
  const Rect bar(480 - 240, 270 + 63 - 8, 480, 16);
  const Rect words(480 - 337, 270 + 88 - 15, 675, 30);
  EXPECT_GT(differingPixels(blank, img, bar), static_cast<int>(bar.width * bar.height * 0.9f));
  EXPECT_GT(differingPixels(blank, img, words), 10);
  EXPECT_GT(differingPixels(blank, img, Rect(300, 14, 360, 60)), 50);  // the title
  EXPECT_EQ(differingPixels(blank, img, Rect(0, 0, 960, 10)), 0);      // nothing above it
}

// Clicking through the menus in a real window: the menu's arrival time varies from run to run,
// so the script waits for each screen's button and its later steps follow the wait.
TEST(ScreenshotCommandTest, ScriptedClicksWaitForTheMenuInAWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY (run under xvfb-run)";
  const test::TempDir dir("window");
  const std::filesystem::path script = dir / "menu.script";
  {
    std::ofstream f(script);
    f << "0.0 wait Playbtn 40\n"
         "0.5 click Playbtn\n"
         "0.5 wait Level0 10\n"
         "1.0 click Level0\n"
         "1.5 quit\n";
  }
  const ProgramRun run = runQuillon("", "--script " + script.string() + " --seconds 90 --size 640x360 --data-dir " +
                                            (dir / "data").string() + " --set reachability=offline --log");
  ASSERT_EQ(run.exit, 0) << run.out;
  EXPECT_EQ(run.out.find("nothing to click"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("info: level  OnPlay"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("info: level  LevelSelection"), std::string::npos) << run.out;
}

// Without a display a game nobody could see stops with a clear message; a screenshot run
// draws offscreen instead.
TEST(ScreenshotCommandTest, WithoutADisplayTheGameRefusesButAScreenshotIsDrawnOffscreen) {
  const test::TempDir dir("window");
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";
  const std::string common = " --data-dir " + (dir / "data").string() + " --set reachability=offline";
  const ProgramRun game = runQuillon(noDisplay, common);
  EXPECT_EQ(game.exit, 1) << game.out;
  EXPECT_NE(game.out.find("quillon: no display to show the window on"), std::string::npos) << game.out;

  const std::filesystem::path shot = dir / "offscreen.png";
  const ProgramRun picture =
      runQuillon(noDisplay, "--screenshot " + shot.string() + " --at 0.2 --size 320x180" + common);
  ASSERT_EQ(picture.exit, 0) << picture.out;
  const Image img = readPng(shot);
  EXPECT_EQ(img.width, 320);
  EXPECT_EQ(img.height, 180);

  // A picture that cannot be written says why on the terminal, not only in the log file.
  const std::string unwritable = (dir / "no-such-folder" / "x.png").string();
  const ProgramRun failed = runQuillon(noDisplay, "--screenshot " + unwritable + " --at 0.2 --size 320x180" + common);
  EXPECT_EQ(failed.exit, 2) << failed.out;
  EXPECT_NE(failed.out.find("quillon: screenshot " + unwritable + " not written: "), std::string::npos) << failed.out;
}

}  // namespace
}  // namespace ql
