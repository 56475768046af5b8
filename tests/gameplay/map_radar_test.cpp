// The radar: markers placed by horizontal direction and distance, faded near the rim and hidden
// beyond it, the arrow or the whole radar turning with the player, and the icons' lifetime.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "content/enemies.h"
#include "content/missions.h"
#include "content/radar_hud.h"
#include "gameplay/map/map_canvas_controller.h"
#include "gameplay/map/map_marker.h"
#include "gameplay_fixture.h"
#include "platform/render.h"
#include "support/frontend_fixture.h"

using namespace quillon;

namespace ql::test {
namespace {

// Builds a small radar in an empty scene, puts marked objects around the player at known offsets,
// and checks where their icons land on the canvas. The fixture creates the player first, because
// the radar is handed that object while it is built. Tests then change positions or the
// controller's public settings and run frames, since icons are made and placed during frames and
// not at the call. The last test leaves the built scene aside and checks the radar of a real
// mission, with its enemy marker and map camera.
constexpr float kPi = std::numbers::pi_v<float>;

class RadarTest : public FrontendTest {
 protected:
  void SetUp() override {
    Screen::setSize(1280, 720);
    scene_ = &emptyScene();
    player_ = &scene_->createObject("Player");
    player_->setTag("Player");
  }

  // Canvas > Radar (200 square, bottom-left) > InnerMap (180 square) > MarkerGroup; Radar > Arrow.
  MapCanvasController& radar(bool withPlayer = true) {
    GameObject& canvas = ui::createCanvas(*scene_, "Hud");
    // The bracket spans the whole tree, so playerTransform and the InnerMap, MarkerGroup and
    // MapArrow children are in place by endBuild. A controller added bare, as the second one in
    // TwoRadarsAreRefusedAndMissingPartsAreNamed, logs each of these as missing.
    engine().beginBuild();
    GameObject& root = canvas.createChild("Radar");
    root.addComponent<RectTransform>().setAnchor({0, 0}, {150, 150}, {200, 200});
    MapCanvasController& c = root.addComponent<MapCanvasController>();
    if (withPlayer) c.playerTransform = player_;
    GameObject& inner = root.createChild("InnerMap");
    inner.addComponent<RectTransform>().setAnchor({0.5f, 0.5f}, {0, 0}, {180, 180});
    inner.addComponent<InnerMap>();
    GameObject& group = inner.createChild("MarkerGroup");
    group.addComponent<RectTransform>().stretch();
    group.addComponent<MarkerGroup>();
    GameObject& arrow = root.createChild("Arrow");
    arrow.addComponent<UiImage>().rectTransform().setAnchor({0.5f, 0.5f}, {0, 0}, {20, 20});
    arrow.addComponent<MapArrow>();
    engine().endBuild();
    return c;
  }

  // Makes a separate world object carrying a marker; nothing ties it to a particular radar. The
  // sprite has to be set before the next frame runs, because a marker that reaches its first frame
  // without one logs a complaint.
  MapMarker& marker(glm::vec3 at, const char* name = "Marked") {
    GameObject& o = scene_->createObject(name);
    o.transform().setPosition(at);
    MapMarker& m = o.addComponent<MapMarker>();
    m.markerSprite = Sprite::create(Texture::create(4, 4));
    return m;
  }

  // The icons' reach from the centre: inner radius less half a marker.
  static constexpr float kReach = 90.0f - 6.5f * 0.5f;

  Scene* scene_ = nullptr;
  GameObject* player_ = nullptr;
};

TEST_F(RadarTest, DefaultsDrawJustInsideTheRimAndHideJustBeyondIt) {
  radar();
  // The default radar distance is 10 units, so 9.9 is just inside it and 10.1 just outside.
  MapMarker& inside = marker({9.9f, 0, 0});
  MapMarker& outside = marker({0, 0, 10.1f});
  engine().runFrames(2);
  EXPECT_EQ(MapCanvasController::Instance()->innerMapRadius, 90.0f);
  ASSERT_TRUE(inside.isVisible());
  // 9.9 of 10 units is 0.99 of the reach: the reach is 90 - 3.25 = 86.75, so the icon sits about
  // 85.9 to the right of the centre.
  EXPECT_NEAR(inside.markerImage->rectTransform().anchoredPosition.x, 0.99f * kReach, 1e-3f);
  EXPECT_NEAR(inside.markerImage->rectTransform().anchoredPosition.y, 0.0f, 1e-3f);
  EXPECT_EQ(inside.markerImage->color, Color::white());
  EXPECT_FALSE(outside.isVisible());
}

TEST_F(RadarTest, WithoutHidingMarkersPinToTheRimAndFadeToTheMinimum) {
  MapCanvasController& c = radar();
  c.hideOutOfRadius = false;
  // The far limit goes to 20 while the rim stays at 10, which opens a band 10 units wide where
  // icons stay on the rim and fade.
  c.maxRadarDistance = 20.0f;
  struct Case {
    glm::vec3 at;
    glm::vec2 expectedPos;
    float expectedOpacity;
  };
  // Opacity in the band is (20 - distance) / 10. At 15 that is 0.5; at 19 it is 0.1, which is
  // raised to the floor of 0.3. At 5 the marker is within the rim, so it is opaque and drawn at
  // half the reach. World z becomes the icon's y, so -19 on z pins it to the bottom.
  const Case cases[] = {
      {{15, 0, 0}, {kReach, 0}, 0.5f},    // halfway from rim to the far limit
      {{0, 0, -19}, {0, -kReach}, 0.3f},  // 0.1 would be less than the minimum
      {{-5, 0, 0}, {-kReach / 2, 0}, 1.0f},
  };
  std::vector<MapMarker*> markers;
  for (const Case& k : cases) markers.push_back(&marker(k.at));
  // Past the far limit a marker is hidden even though hideOutOfRadius is off.
  MapMarker& beyond = marker({0, 0, 20.5f});
  engine().runFrames(2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(markers[i]->isVisible());
    const glm::vec2 p = markers[i]->markerImage->rectTransform().anchoredPosition;
    EXPECT_NEAR(p.x, cases[i].expectedPos.x, 1e-3f);
    EXPECT_NEAR(p.y, cases[i].expectedPos.y, 1e-3f);
    EXPECT_NEAR(markers[i]->markerImage->color.a, cases[i].expectedOpacity, 1e-5f);
  }
  EXPECT_FALSE(beyond.isVisible());
}

TEST_F(RadarTest, HeightIsIgnoredAndAMarkerStraightAboveSitsAtTheCentre) {
  radar();
  player_->transform().setPosition({3, 0, 4});
  // The horizontal offset from the player is exactly zero, so there is no direction to place the
  // icon along; normalising that offset would give NaN.
  MapMarker& above = marker({3, 25, 4});
  // 5 units east and 40 below. Counting the height would make the distance about 40.3 and hide the
  // marker; ignoring it gives 5 of 10 units, half the reach.
  MapMarker& east = marker({8, -40, 4});
  engine().runFrames(2);
  ASSERT_TRUE(above.isVisible());
  EXPECT_EQ(above.markerImage->rectTransform().anchoredPosition, glm::vec2(0, 0));
  EXPECT_FALSE(std::isnan(above.markerImage->rectTransform().anchoredPosition.x));
  ASSERT_TRUE(east.isVisible());
  EXPECT_NEAR(east.markerImage->rectTransform().anchoredPosition.x, kReach / 2, 1e-3f);
}

TEST_F(RadarTest, InactiveMarkersHideAndEqualDistancesLeaveNoBandToShowIn) {
  MapCanvasController& c = radar();
  MapMarker& m = marker({1, 0, 1});
  engine().runFrames(2);
  ASSERT_TRUE(m.isVisible());
  m.isActive = false;
  engine().runFrame();
  EXPECT_FALSE(m.isVisible());
  // Not hiding beyond the rim, but the far limit is the rim itself: beyond it is hidden.
  m.isActive = true;
  // maxRadarDistance keeps its default, equal to the radar distance, so the fading band has no
  // width. A fade worked out across it would divide by zero, and 12 units is already beyond both
  // limits.
  c.hideOutOfRadius = false;
  m.transform().setPosition({12, 0, 0});
  engine().runFrame();
  EXPECT_FALSE(m.isVisible());
  // Exactly 10 units still counts as inside, so the limit is inclusive.
  m.transform().setPosition({10, 0, 0});
  engine().runFrame();
  EXPECT_TRUE(m.isVisible());
}

TEST_F(RadarTest, TheArrowTurnsAgainstTheHeadingUnlessTheMapTurns) {
  MapCanvasController& c = radar();
  MapMarker& ahead = marker({6, 0, 0});  // east of the player, who faces east
  // A yaw of 90 degrees turns the player from +z to +x, toward the marker.
  player_->transform().setEulerAngles({0, 90, 0});
  engine().runFrames(2);
  // The arrow turns clockwise by the heading as seen; the map stays north-up.
  EXPECT_NEAR(c.mapArrow->getComponent<RectTransform>()->screenTurn(), -kPi / 2, 1e-4f);
  EXPECT_NEAR(c.mapRect->screenTurn(), 0.0f, 1e-6f);
  const glm::vec2 centre = c.innerMap->getComponent<RectTransform>()->screenRect().center();
  glm::vec2 icon = ahead.markerImage->rectTransform().screenRect().center();
  // 6 of 10 units is 0.6 of 86.75, about 52 pixels, so 50 leaves a little slack while still
  // proving the direction.
  EXPECT_GT(icon.x - centre.x, 50.0f);
  EXPECT_NEAR(icon.y, centre.y, 1e-2f);

  // Turning map: the heading is up on the screen, the arrow upright, the icon too.
  c.rotateMap = true;
  engine().runFrames(2);
  // A quarter turn the opposite way to the arrow's earlier one brings east to the top of the
  // screen. The icon turns back by the same amount, so it moves with the map but stays upright.
  EXPECT_NEAR(c.mapRect->screenTurn(), kPi / 2, 1e-4f);
  EXPECT_NEAR(c.mapArrow->getComponent<RectTransform>()->screenTurn(), 0.0f, 1e-4f);
  EXPECT_NEAR(ahead.markerImage->rectTransform().screenTurn(), 0.0f, 1e-4f);
  icon = ahead.markerImage->rectTransform().screenRect().center();
  // The centre is read again because the earlier one was taken before the map turned.
  const glm::vec2 turnedCentre = c.innerMap->getComponent<RectTransform>()->screenRect().center();
  EXPECT_NEAR(icon.x, turnedCentre.x, 1e-2f);
  EXPECT_LT(icon.y - turnedCentre.y, -50.0f);  // above the centre (y grows down)

  // The draw list carries the arrow's turn for the painter.
  c.rotateMap = false;
  engine().runFrames(2);
  // Without this flag the test would pass with no arrow in the draw list, as the checks in the
  // loop would not run.
  bool found = false;
  for (const UiDrawCommand& cmd : frontend_->ui().buildDrawList())
    if (cmd.source && cmd.source->name() == "Arrow") {
      found = true;
      EXPECT_NEAR(cmd.rotation, -kPi / 2, 1e-4f);
      EXPECT_EQ(cmd.pivot, c.mapArrow->getComponent<RectTransform>()->screenPivot());
    }
  EXPECT_TRUE(found);
}

TEST_F(RadarTest, RemovingAMarkerRemovesItsIcon) {
  radar();
  MapMarker& m = marker({2, 0, 0});
  engine().runFrames(2);
  ASSERT_TRUE(m.markerImage);
  // The Ref empties once the icon is destroyed, so it can be tested afterwards; m and its
  // markerImage must not be touched after the destroy.
  Ref<GameObject> icon(&m.markerImage->gameObject());
  EXPECT_EQ(icon->name(), "Marker");
  engine().destroy(m.gameObject());
  // Destroys take effect at the end of a frame, so the second frame leaves room for one set off by
  // the first.
  engine().runFrames(2);
  EXPECT_FALSE(icon);
}

TEST_F(RadarTest, WithoutARadarTheMarkedObjectStaysAndNoStrayIconIsMade) {
  MapMarker& m = marker({2, 0, 0});
  // Watches the marked object itself, to show that a marker that finds no radar does not take its
  // owner down with it.
  Ref<GameObject> marked(&m.gameObject());
  engine().runFrames(3);
  EXPECT_TRUE(marked);
  EXPECT_FALSE(m.markerImage);
  // Inactive objects are searched too, so a hidden leftover icon would also be caught.
  EXPECT_EQ(engine().findIncludingInactive("Marker"), nullptr);
  // Three frames have run but the message appears once, so it is not repeated per frame.
  EXPECT_EQ(logs().count("You should add Map prefab to your canvas"), 1);
  // A radar that comes later is found, quietly, within half a second.
  radar();
  // 0.6 s gives a tenth of a second of slack over the half-second search interval.
  engine().runFor(0.6);
  EXPECT_TRUE(m.markerImage);
  EXPECT_TRUE(m.isVisible());
  EXPECT_EQ(logs().count("You should add Map prefab to your canvas"), 1);
}

TEST_F(RadarTest, TwoRadarsAreRefusedAndMissingPartsAreNamed) {
  radar();
  GameObject& second = scene_->createObject("SecondRadar");
  // This object has no children and no player set, so the four messages about absent parts come
  // from it. The duplicate also empties Instance(), so the first radar is no longer reachable that
  // way either.
  second.addComponent<MapCanvasController>();
  engine().runFrame();
  EXPECT_EQ(MapCanvasController::Instance(), nullptr);
  EXPECT_TRUE(logs().contains("You have more than one MapCanvasController in the scene."));
  EXPECT_TRUE(logs().contains("You must specify the player transform"));
  EXPECT_TRUE(logs().contains("InnerMap component is missing from children"));
  EXPECT_TRUE(logs().contains("MapArrow component is missing from children"));
  EXPECT_TRUE(logs().contains("MerkerGroup component is missing. It must be a child of InnerMap"));
}

TEST_F(RadarTest, AMarkerWithoutASpriteSaysSo) {
  radar();
  GameObject& o = scene_->createObject("Plain");
  o.addComponent<MapMarker>();
  engine().runFrame();
  EXPECT_TRUE(logs().contains(" Please, specify the marker sprite."));
}

// ---- the mission HUD's radar

using MissionRadarTest = GameplayTest;

// Runs the HUD as the game builds it, so the checks are looser than those on the hand-built radar.
TEST_F(MissionRadarTest, TheHudRadarMarksAnEnemyNearThePlayerAndItsMapCameraFollows) {
  toPlay();
  MapCanvasController* radar = MapCanvasController::Instance();
  ASSERT_NE(radar, nullptr);
  ASSERT_TRUE(radar->playerTransform);
  EXPECT_EQ(radar->playerTransform->name(), "PlayerModel") << "the part that turns toward the walk";
  GameObject& player = *engine().findWithTag("Player");
  const glm::vec3 at = player.transform().position();
  // Spawned 5 units along +x from where the player stands, so its icon should fall to the right of
  // the centre while the map is north-up.
  GameObject& brute = engine().instantiate(quillon::enemyTemplate(*quillon::enemyKindNamed("Brute"), 1),
                                           at + glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
  engine().runFrames(3);
  MapMarker* m = brute.getComponent<MapMarker>();
  ASSERT_TRUE(m && m->markerImage);
  EXPECT_TRUE(m->isVisible());
  EXPECT_GT(m->markerImage->rectTransform().anchoredPosition.x, 20.0f) << "east of the centre";
  GameObject* cam = engine().find(quillon::kMinimapCameraObject);
  ASSERT_TRUE(cam);
  EXPECT_NE(cam->getComponent<Camera>()->targetTexture, nullptr);
  // Only x and z are compared, because the camera follows the player over the ground and its
  // height is its own.
  EXPECT_NEAR(cam->transform().position().x, player.transform().position().x, 1e-3f);
  EXPECT_NEAR(cam->transform().position().z, player.transform().position().z, 1e-3f);
}

}  // namespace
}  // namespace ql::test
