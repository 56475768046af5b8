// The window under a real display: F11 switches to desktop fullscreen and back with the UI
// scaled to the new size and the screenshot at the screen's size, and losing the focus mutes
// and tells the focus handler. Run under xvfb-run -s "-screen 0 1280x720x24".
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/audio.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"
#include "support/window.h"

namespace ql {
namespace {

constexpr int kW = 640, kH = 360;

class FullscreenWindowTest : public test::EngineTest {
 protected:
  void SetUp() override {
    emptyScene();
    frontend_ = std::make_unique<Frontend>(engine());
    test::openTestWindow(*frontend_, kW, kH);
  }
  void TearDown() override { frontend_.reset(); }
  void pushKey(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = key;
      ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
  }
  void pushWindowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  std::unique_ptr<Frontend> frontend_;
};

TEST_F(FullscreenWindowTest, F11TogglesDesktopFullscreenWithTheUiScaled) {
  if (IsSkipped() || HasFatalFailure()) return;
  GameObject& canvas = ui::createCanvas(*engine().activeScene(), "HUD");
  ui::createImage(canvas, "Backdrop", {0.5f, 0.5f}, {0, 0}, {1280, 720}, Color::rgb8(200, 40, 40));
  GameObject& button = ui::createButton(canvas, "Pause", "II", {1, 1}, {-60, -50}, {80, 72});
  engine().runFrame();
  Window& w = *frontend_->window();
  auto* rect = button.getComponent<RectTransform>();
  EXPECT_EQ(w.width(), kW);
  EXPECT_NEAR(rect->screenRect().width, 40.0f, 0.5f);  // 640 / 1280 of its 80 units
  pushKey(SDLK_F11);
  for (int i = 0; i < 5; ++i) engine().runFrame();
  EXPECT_TRUE(w.fullscreen());
  EXPECT_EQ(w.width(), 1280);
  EXPECT_EQ(w.height(), 720);
  EXPECT_EQ(Screen::width(), 1280);
  EXPECT_NEAR(rect->screenRect().width, 80.0f, 0.5f);
  EXPECT_NEAR(rect->screenRect().xMax(), 1280.0f - 20.0f, 0.5f);  // still at the right edge
  const Image shot = w.readPixels();
  EXPECT_EQ(shot.width, 1280);
  EXPECT_EQ(shot.height, 720);
  // The whole screen is drawn, not only the corner the window had.
  for (const glm::ivec2 p : {glm::ivec2{1270, 10}, glm::ivec2{10, 10}, glm::ivec2{640, 700}})
    EXPECT_EQ(test::pixel(shot, p.x, p.y), glm::ivec3(200, 40, 40)) << p.x << "," << p.y;
  pushKey(SDLK_F11);
  for (int i = 0; i < 5; ++i) engine().runFrame();
  EXPECT_FALSE(w.fullscreen());
  EXPECT_EQ(w.width(), kW);
  EXPECT_NEAR(rect->screenRect().width, 40.0f, 0.5f);
}

TEST_F(FullscreenWindowTest, LosingTheFocusMutesAndTellsTheHandlerComingBackUnmutes) {
  if (IsSkipped() || HasFatalFailure()) return;
  for (int i = 0; i < 5; ++i) engine().runFrame();  // the display's own focus events of the new window
  std::vector<bool> seen;
  frontend_->window()->setFocusHandler([&](bool gained) { seen.push_back(gained); });
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  engine().runFrame();
  EXPECT_TRUE(AudioSystem::focusMuted());
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  engine().runFrame();
  EXPECT_FALSE(AudioSystem::focusMuted());
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace ql
