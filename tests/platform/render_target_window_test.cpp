// Under a real display: a camera that draws into a texture (an overhead map camera) shown by a
// round raw image in the UI, and turned UI images.
#include <gtest/gtest.h>

#include <numbers>

#include "platform/render.h"
#include "support/engine_fixture.h"
#include "support/window.h"

namespace ql {
namespace {

constexpr int kW = 640, kH = 360;
using test::pixel;

class RenderTargetWindowTest : public test::EngineTest {
 protected:
  void SetUp() override {
    emptyScene();
    Screen::setSize(kW, kH);
    frontend_ = std::make_unique<Frontend>(engine());
    test::openTestWindow(*frontend_, kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    window_ = frontend_->window();
    renderSettings().fog = false;
    renderSettings().sky = false;  // the camera's clear colour is the sky here
    GameObject& cam = engine().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 2, -6});
    cam.transform().lookAt({0, 2, 0});
    cam.addComponent<Camera>().backgroundColor = Color(0.1f, 0.1f, 0.5f);  // blue sky, nothing else
    canvas_ = &ui::createCanvas(*engine().activeScene(), "Canvas");
  }
  void TearDown() override { frontend_.reset(); }

  std::unique_ptr<Frontend> frontend_;
  Window* window_ = nullptr;
  GameObject* canvas_ = nullptr;
};

TEST_F(RenderTargetWindowTest, AnOverheadCameraDrawsIntoATextureShownAsADisc) {
  // Far from the main view: a red box on green ground, seen from above.
  GameObject& ground = engine().createObject("Ground");
  ground.transform().setPosition({100, 0, 0});
  auto& g = ground.addComponent<MeshRenderer>();
  g.mesh = Mesh::plane(40, 40);
  g.material.color = Color(0.1f, 0.8f, 0.1f);
  g.material.unlit = true;
  GameObject& box = engine().createObject("Box");
  box.transform().setPosition({100, 0.5f, 0});
  auto& b = box.addComponent<MeshRenderer>();
  b.mesh = Mesh::box({4, 1, 4});
  b.material.color = Color(0.9f, 0.1f, 0.1f);
  b.material.unlit = true;

  // A white marker block north (+Z) of the box: the top of the map.
  GameObject& north = engine().createObject("North");
  north.transform().setPosition({100, 0.5f, 6});
  auto& n = north.addComponent<MeshRenderer>();
  n.mesh = Mesh::box({2, 1, 2});
  n.material.unlit = true;

  GameObject& mapCamObject = engine().createObject("MinimapCamera");
  mapCamObject.transform().setPosition({100, 30, 0});
  mapCamObject.transform().setEulerAngles({90, 0, 0});
  Camera& mapCam = mapCamObject.addComponent<Camera>();
  mapCam.orthographic = true;
  mapCam.orthographicSize = 10;
  mapCam.targetTexture = Texture::create(128, 128);

  EXPECT_EQ(Camera::main()->gameObject().name(), "Main Camera");
  EXPECT_EQ(mapCam.pixelRect(), Rect(0, 0, 128, 128));
  EXPECT_FLOAT_EQ(mapCam.aspect(), 1.0f);

  // 300 reference units at 640x360 (scale 0.5): a 150-pixel disc centred at (200, 180).
  GameObject& map = canvas_->createChild("Map");
  map.addComponent<RectTransform>().setAnchor({0, 0.5f}, {400, 0}, {300, 300});
  RawImage& raw = map.addComponent<RawImage>();
  raw.texture = mapCam.targetTexture;
  raw.circular = true;
  engine().runFrames(2);
  const Image frame = window_->readPixels();

  const glm::ivec3 centre = pixel(frame, 200, 180);
  EXPECT_GT(centre.x, 180) << "the box, seen from above";
  EXPECT_LT(centre.y, 60);
  const glm::ivec3 ground2 = pixel(frame, 200 + 55, 180);  // inside the disc, beside the box
  EXPECT_GT(ground2.y, 150) << ground2.x << "," << ground2.y << "," << ground2.z;
  EXPECT_LT(ground2.x, 80);
  const glm::ivec3 corner = pixel(frame, 200 + 70, 180 - 70);  // in the rectangle, out of the disc
  EXPECT_LT(corner.y, 60) << "the main camera's sky, not the map";
  EXPECT_GT(corner.z, 100);
  // North is up on the map: 6 of 10 units above the centre, 45 pixels; south is ground.
  const glm::ivec3 top = pixel(frame, 200, 180 - 45);
  EXPECT_GT(top.x + top.y + top.z, 600) << "the northern block";
  const glm::ivec3 bottom = pixel(frame, 200, 180 + 45);
  EXPECT_LT(bottom.x, 80) << "ground to the south";
  // The main view itself never shows the far box or its ground.
  const glm::ivec3 sky = pixel(frame, 500, 180);
  EXPECT_GT(sky.z, 100);
  EXPECT_LT(sky.x, 60);
}

TEST_F(RenderTargetWindowTest, TurnedImagesAndTheirChildrenAreDrawnTurned) {
  // A long white bar, turned a quarter turn anticlockwise: it stands upright. Its child, placed
  // to its right, is carried round to above it.
  GameObject& bar = ui::createImage(*canvas_, "Bar", {0.5f, 0.5f}, {0, 0}, {400, 40}, Color::white());
  bar.transform().setLocalEulerAngles({0, 0, 90});
  GameObject& tip = ui::createImage(bar, "Tip", {0.5f, 0.5f}, {260, 0}, {40, 40}, Color(1, 0, 0));
  engine().runFrames(2);
  const Image frame = window_->readPixels();
  const glm::ivec3 above = pixel(frame, 320, 180 - 80);
  EXPECT_GT(above.x + above.y + above.z, 600) << "the bar stands upright";
  const glm::ivec3 right = pixel(frame, 320 + 80, 180);
  EXPECT_LT(right.y, 60) << "nothing to the side";
  const glm::ivec3 tipPx = pixel(frame, 320, 180 - 130);
  EXPECT_GT(tipPx.x, 200);
  EXPECT_LT(tipPx.y, 60) << "the child went round with its parent";
  EXPECT_NEAR(tip.getComponent<RectTransform>()->screenTurn(), std::numbers::pi_v<float> / 2, 1e-4f);
}

}  // namespace
}  // namespace ql
