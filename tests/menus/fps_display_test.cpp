// FPSDisplay: the moving average of the unscaled frame time, its text and label, the toggle key
// and the one run-wide object.
#include <gtest/gtest.h>

#include "menus/fps_display.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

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
  FPSDisplay& d = FPSDisplay::ensure(engine(), true);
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
  FPSDisplay::ensure(engine(), true);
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

TEST_F(FpsDisplayTest, TheKeyTogglesItAndEnsureMakesOneObject) {
  FPSDisplay& d = FPSDisplay::ensure(engine(), false);
  EXPECT_EQ(&FPSDisplay::ensure(engine(), true), &d);
  EXPECT_FALSE(FPSDisplay::shown) << "a second ensure keeps the player's choice";
  // Two displays in a scene still flip the switch once per press.
  engine().createObject("Second").addComponent<FPSDisplay>();
  ql::Input::feedKey(ql::KeyCode::F3, true);
  engine().runFrame();
  ql::Input::feedKey(ql::KeyCode::F3, false);
  engine().runFrame();
  EXPECT_TRUE(FPSDisplay::shown);
  frontend.ui().runGuiPass();
  EXPECT_EQ(frontend.ui().immediateItems().size(), 2u);
  ql::Input::feedKey(ql::KeyCode::F3, true);
  engine().runFrame();
  EXPECT_FALSE(FPSDisplay::shown);
  frontend.ui().runGuiPass();
  EXPECT_TRUE(frontend.ui().immediateItems().empty());
  // It survives scene loads.
  engine().loadSceneNow(0);
  EXPECT_NE(engine().findIncludingInactive(FPSDisplay::kObjectName), nullptr);
}

TEST(FpsTextTest, PhaseLine) {
  EXPECT_EQ(FPSDisplay::formatPhase(ql::FramePhase::Update, 0.00125), "update 1.250 ms");
  EXPECT_EQ(FPSDisplay::formatPhase(ql::FramePhase::End, 0.0), "end 0.000 ms");
}

TEST_F(FpsDisplayTest, TheSecondKeyAddsOneLinePerFramePhase) {
  ql::Screen::setSize(1280, 720);
  FPSDisplay& d = FPSDisplay::ensure(engine(), false);
  ql::Input::feedKey(ql::KeyCode::F6, true);
  engine().runFrame();
  ql::Input::feedKey(ql::KeyCode::F6, false);
  engine().runFrames(3);
  ASSERT_TRUE(FPSDisplay::phasesShown);
  EXPECT_TRUE(engine().frameTimingsOn());
  frontend.ui().runGuiPass();
  const auto& items = frontend.ui().immediateItems();
  ASSERT_EQ(items.size(), static_cast<std::size_t>(ql::kFramePhaseCount)) << "the frame-rate line stays off";
  for (int i = 0; i < ql::kFramePhaseCount; ++i) {
    const auto phase = static_cast<ql::FramePhase>(i);
    EXPECT_EQ(items[i].text, FPSDisplay::formatPhase(phase, d.smoothedPhase(phase)));
    if (i > 0) {
      EXPECT_GT(items[i].rect.y, items[i - 1].rect.y) << "one line under the other";
    }
  }
  EXPECT_GT(d.smoothedPhase(ql::FramePhase::Render), 0.0) << "the phases follow the engine's timings";
  // With the frame-rate line on as well, both draw.
  FPSDisplay::shown = true;
  frontend.ui().runGuiPass();
  ASSERT_EQ(frontend.ui().immediateItems().size(), static_cast<std::size_t>(ql::kFramePhaseCount) + 1);
  ql::Input::feedKey(ql::KeyCode::F6, true);
  engine().runFrame();
  EXPECT_FALSE(FPSDisplay::phasesShown);
  EXPECT_FALSE(engine().frameTimingsOn());
}

}  // namespace
