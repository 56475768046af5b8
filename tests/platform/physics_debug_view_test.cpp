// The physics debug view in a real window: F4 draws the colliders, contacts and navigation
// mesh as lines over the scene, and F4 again takes them away.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "support/engine_fixture.h"
#include "support/window.h"

namespace ql {
namespace {

// Builds a small lit scene of four boxes, opens a window on it and compares pixel readbacks taken
// before, during and after the debug view. Key presses only enter SDL's event queue, so frames
// must run after each one before the window's state or pixels are checked. The first readback is
// the baseline for both comparisons.
constexpr int kW = 640, kH = 360;

void pushF4() {
  for (bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = SDLK_F4;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
}

// Counts pixels whose red, green and blue differences add up to more than 60; alpha is left out.
// Differences of 20, 20 and 20 make 60 and do not count, while 20, 20 and 21 do. Both images must
// have the same size, since the length of a alone bounds the loop.
int differing(const Image& a, const Image& b) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4)
    if (std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
            std::abs(a.rgba[i + 2] - b.rgba[i + 2]) >
        60)
      ++n;
  return n;
}

class PhysicsDebugViewTest : public test::EngineTest {
 protected:
  void SetUp() override {
    emptyScene();
    frontend_ = std::make_unique<Frontend>(engine());
    test::openTestWindow(*frontend_, kW, kH);
    // A skip or fatal failure inside the helper returns only from the helper, so it has to be
    // tested here to stop the setup.
    if (IsSkipped() || HasFatalFailure()) return;
    GameObject& cam = engine().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 9, -12});
    cam.transform().lookAt({0, 0, 0});
    cam.addComponent<Camera>().backgroundColor = Color(0.1f, 0.2f, 0.3f);
    renderSettings().fog = false;
    GameObject& sun = engine().createObject("Sun");
    sun.transform().setEulerAngles({50, 30, 0});
    sun.addComponent<Light>();
    auto solid = [&](const char* name, glm::vec3 pos, glm::vec3 size, bool dynamic) {
      GameObject& o = engine().createObject(name);
      o.transform().setPosition(pos);
      o.addComponent<BoxCollider>().size = size;
      auto& r = o.addComponent<MeshRenderer>();
      r.mesh = Mesh::box(size);
      r.material.color = dynamic ? Color(0.8f, 0.5f, 0.2f) : Color(0.4f, 0.5f, 0.35f);
      if (dynamic) o.addComponent<Rigidbody>();
    };
    // Centre -0.5 and height 1 put the top at y = 0, where the wall and crate stand.
    solid("Ground", {0, -0.5f, 0}, {16, 1, 16}, false);
    solid("Wall", {-3, 1, 0}, {1, 2, 6}, false);
    solid("Crate", {2, 0.5f, 0}, {1, 1, 1}, true);
    solid("Falling", {3.5f, 3, 1}, {1, 1, 1}, true);
  }
  void TearDown() override { frontend_.reset(); }
  std::unique_ptr<Frontend> frontend_;
};

TEST_F(PhysicsDebugViewTest, F4ShowsCollidersAndTheNavigationMeshAsLines) {
  Window& window = *frontend_->window();
  engine().runFrames(3);
  const Image plain = window.readPixels();
  EXPECT_FALSE(window.physicsDebug());
  pushF4();
  engine().runFrames(2);
  EXPECT_TRUE(window.physicsDebug());
  const Image lines = window.readPixels();
  EXPECT_GT(differing(plain, lines), 800);  // outlines of four boxes and the mesh's polygons
  EXPECT_TRUE(NavigationSystem::of(engine()).hasMesh());
  // The variable's value is the path the screenshot is written to; unset, nothing is saved.
  if (const char* keep = std::getenv("QUILLON_KEEP_SCREENSHOT")) {
    std::string error;
    EXPECT_TRUE(window.screenshot(keep, &error)) << error;
  }
  pushF4();
  engine().runFrames(2);
  EXPECT_FALSE(window.physicsDebug());
  EXPECT_LT(differing(plain, window.readPixels()), 300);  // only the falling crate moved
}

}  // namespace
}  // namespace ql
