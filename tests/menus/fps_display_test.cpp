// FPSDisplay: the moving average of the unscaled frame time, its text and label drawn whenever
// it is placed, and the key that places or removes the one run-wide object.
#include <gtest/gtest.h>

#include "menus/fps_display.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

using namespace quillon;

namespace {

class FpsDisplayTest : public ql::test::EngineTest {
 protected:
  FpsDisplayTest() : frontend(engine()) {
    ql::Input::reset();
    emptyScene();
  }
  ~FpsDisplayTest() override { ql::Input::reset(); }
  ql::Frontend frontend;
};

TEST(FpsTextTest, Format) {
  EXPECT_EQ(FPSDisplay::formatText(1.0 / 30.0), "33.3 ms (30 fps)");
  EXPECT_EQ(FPSDisplay::formatText(0.016), "16.0 ms (62 fps)");
  EXPECT_EQ(FPSDisplay::formatText(0.25), "250.0 ms (4 fps)");
}

TEST_F(FpsDisplayTest, StartsTooHighAndSettlesOnTheSteadyRate) {
  clock().setStep(1.0 / 30.0);
  FPSDisplay& d = FPSDisplay::place(engine());
  engine().runFrames(2);  // the first frame of a run has no length yet
  const double first = d.smoothedDeltaTime();
  ASSERT_GT(first, 0.0);
  EXPECT_GT(1.0 / first, 30.0 * 4);  // several times too high at first
  engine().runFrames(200);
  EXPECT_EQ(d.text(), "33.3 ms (30 fps)");
  // Game time scale does not matter: the average follows real frame time.
  engine().setTimeScale(0);
  engine().runFrames(50);
  EXPECT_EQ(d.text(), "33.3 ms (30 fps)");
}

TEST_F(FpsDisplayTest, LabelInTheTopLeftCorner) {
  ql::Screen::setSize(1280, 720);
  FPSDisplay::place(engine());
  engine().runFrames(3);
  frontend.ui().runGuiPass();
  const auto& items = frontend.ui().immediateItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].rect, (ql::Rect{0, 0, 1280, 14}));
  EXPECT_EQ(items[0].fontPixels, 72.0f);
  EXPECT_EQ(items[0].color, (ql::Color{0, 0, 0.5f, 1}));
  EXPECT_EQ(items[0].alignment, ql::TextAnchor::UpperLeft);
  EXPECT_NE(items[0].text.find(" ms ("), std::string::npos);
}

TEST_F(FpsDisplayTest, EveryPlacedDisplayDrawsAndTheKeyPlacesOrRemovesTheRunsOne) {
  // A display put into a scene as a plain component draws too, with nothing switched on.
  engine().createObject("InScene").addComponent<FPSDisplay>();
  engine().runFrame();
  frontend.ui().runGuiPass();
  EXPECT_EQ(frontend.ui().immediateItems().size(), 1u);

  FPSDisplayKey::install(engine());
  FPSDisplayKey::install(engine());  // a second install adds no second key (one press, one flip)
  EXPECT_EQ(FPSDisplay::placed(engine()), nullptr);
  const auto press = [&] {
    ql::Input::feedKey(ql::KeyCode::F3, true);
    engine().runFrame();
    ql::Input::feedKey(ql::KeyCode::F3, false);
    engine().runFrame();
    frontend.ui().runGuiPass();
  };
  press();
  FPSDisplay* runs = FPSDisplay::placed(engine());
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(&FPSDisplay::place(engine()), runs) << "placing again keeps the one display";
  EXPECT_EQ(frontend.ui().immediateItems().size(), 2u);
  // It and the key survive scene loads.
  engine().loadSceneNow(0);
  engine().runFrame();
  EXPECT_EQ(FPSDisplay::placed(engine()), runs);
  press();
  EXPECT_EQ(FPSDisplay::placed(engine()), nullptr);
  EXPECT_TRUE(frontend.ui().immediateItems().empty());
  press();
  EXPECT_NE(FPSDisplay::placed(engine()), nullptr) << "the key works after a scene load";
}

TEST(FpsTextTest, PhaseLine) {
  EXPECT_EQ(FPSDisplay::formatPhase(ql::FramePhase::Update, 0.00125), "update 1.250 ms");
  EXPECT_EQ(FPSDisplay::formatPhase(ql::FramePhase::End, 0.0), "end 0.000 ms");
}

TEST_F(FpsDisplayTest, TheSecondKeyPlacesTheDisplayWithOneLinePerFramePhase) {
  ql::Screen::setSize(1280, 720);
  FPSDisplayKey::install(engine());
  ql::Input::feedKey(ql::KeyCode::F6, true);
  engine().runFrame();
  ql::Input::feedKey(ql::KeyCode::F6, false);
  engine().runFrames(3);
  ASSERT_TRUE(FPSDisplay::phasesShown);
  EXPECT_TRUE(engine().frameTimingsOn());
  const FPSDisplay* d = FPSDisplay::placed(engine());
  ASSERT_NE(d, nullptr) << "the phase key places the display";
  frontend.ui().runGuiPass();
  const auto& items = frontend.ui().immediateItems();
  ASSERT_EQ(items.size(), static_cast<std::size_t>(ql::kFramePhaseCount) + 1) << "the phases and the frame-rate line";
  for (int i = 0; i < ql::kFramePhaseCount; ++i) {
    const auto phase = static_cast<ql::FramePhase>(i);
    EXPECT_EQ(items[i].text, FPSDisplay::formatPhase(phase, d->smoothedPhase(phase)));
    if (i > 0) {
      EXPECT_GT(items[i].rect.y, items[i - 1].rect.y) << "one line under the other";
    }
  }
  EXPECT_GT(d->smoothedPhase(ql::FramePhase::Render), 0.0) << "the phases follow the engine's timings";
  ql::Input::feedKey(ql::KeyCode::F6, true);
  engine().runFrame();
  EXPECT_FALSE(FPSDisplay::phasesShown);
  EXPECT_FALSE(engine().frameTimingsOn());
  EXPECT_NE(FPSDisplay::placed(engine()), nullptr) << "the frame-rate line stays";
  frontend.ui().runGuiPass();
  EXPECT_EQ(frontend.ui().immediateItems().size(), 1u);
}

}  // namespace
