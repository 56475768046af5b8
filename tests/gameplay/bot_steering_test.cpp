// The built-in bot walking the real player in the mission scene, headless on the virtual clock:
// it follows navigation-mesh paths around the level's blocks, whichever way the camera looks
// (its move axes are camera-relative), and goes around a loose crate instead of shoving it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "content/bot/autoplay.h"
#include "content/missions.h"
#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/missions/objective_trigger.h"
#include "gameplay_fixture.h"
#include "platform/input.h"
#include "platform/physics.h"

using namespace quillon;

namespace ql::test {
namespace {

class BotSteeringTest : public GameplayTest {
 protected:
  // Mission 1 ("Pilot") past its kill objective: one hostage to reach.
  ObjectiveTrigger& toRescue() {
    prefs().setInt("CurrentLevel", 1);
    toPlay();
    for (GameObject* e : engine().findGameObjectsWithTag("Enemy")) e->sendMessage("OnDeath");
    engine().runFrame();
    auto triggers = engine().findObjectsOfType<ObjectiveTrigger>();
    EXPECT_EQ(triggers.size(), 1u);
    return *triggers.at(0);
  }
  GameObject& player() { return *engine().find(quillon::kPlayerObject); }
  void place(glm::vec3 at) {
    player().transform().setPosition(at);
    player().getComponent<Rigidbody>()->setVelocity(glm::vec3(0.0f));
    engine().runFor(0.3);
  }
  // Turns the camera by degrees with the look axes, as the look pad does (pitch: down).
  void turnCamera(float degrees, float pitch = 0.0f) {
    CameraBehaviour& c = *player().getComponent<CameraBehaviour>();
    const float before = c.camAngleX, pitchBefore = c.camAngleZ;
    TouchControls::addAxisDelta("Mouse X", degrees / c.mouseSensitivity);
    TouchControls::addAxisDelta("Mouse Y", -pitch / c.mouseSensitivity);
    engine().runFrames(2);
    ASSERT_NEAR(c.camAngleX - before, degrees, 0.01f);
    ASSERT_NEAR(c.camAngleZ - pitchBefore, pitch, 0.01f);
  }
  int stuckWarnings() {
    int n = 0;
    for (const LogLine& l : logs().lines()) n += l.text.rfind("autoplay: no nearer", 0) == 0;
    return n;
  }
};

TEST_F(BotSteeringTest, TheBotWalksAroundTheLedgeBetweenItAndTheHostageWhereverTheCameraLooks) {
  for (const float yaw : {0.0f, 90.0f, -150.0f}) {
    SCOPED_TRACE("camera turned " + std::to_string(yaw));
    ObjectiveTrigger& hostage = toRescue();
    const glm::vec3 goal = hostage.transform().position();
    // Behind the 1.5 m ledge by the south wall, which stands across the straight line.
    GameObject* ledge = engine().find("Ledge4");
    ASSERT_NE(ledge, nullptr);
    const glm::vec3 start{goal.x, 0.0f, ledge->transform().position().z - 3.0f};
    ASSERT_TRUE(physics::linecast(start + glm::vec3(0, 0.5f, 0), goal + glm::vec3(0, 0.5f, 0), nullptr))
        << "the ledge is in the way";
    place(start);
    if (yaw != 0.0f) turnCamera(yaw);
    quillon::installAutoplay(engine());
    float widest = 0.0f;
    const bool reached = engine().runUntil(
        [&] {
          widest = std::max(widest, std::abs(player().transform().position().x - goal.x));
          return hostage.reached();
        },
        30);
    EXPECT_TRUE(reached) << "stopped at " << player().transform().position().x << ", "
                         << player().transform().position().z;
    EXPECT_GT(widest, 5.5f) << "went round the ledge's end";
    EXPECT_EQ(stuckWarnings(), 0);
    ql::destroy(*engine().find(quillon::kAutoplayObject));
    engine().runFrame();
  }
}

TEST_F(BotSteeringTest, OnOpenGroundTheBotRunsStraightAtItsTargetUnderATurnedAndSteeplyPitchedCamera) {
  ObjectiveTrigger& hostage = toRescue();
  const glm::vec3 goal = hostage.transform().position();
  place({goal.x - 9.0f, 0.0f, goal.z});  // open ground west of the hostage
  // The target lies between the camera's flattened forward and right (or left), where the
  // shortened forward of a pitched camera would bend a naive split of the direction.
  turnCamera(45.0f, 50.0f);
  quillon::installAutoplay(engine());
  ASSERT_TRUE(engine().runUntil([&] { return glm::length(player().getComponent<Rigidbody>()->velocity()) > 2.0f; }, 3));
  int samples = 0;
  float fastest = 0.0f;
  for (int i = 0; i < 60 && !hostage.reached(); ++i) {
    engine().runFrame();
    const glm::vec3 v = player().getComponent<Rigidbody>()->velocity();
    fastest = std::max(fastest, std::hypot(v.x, v.z));
    const glm::vec3 to = goal - player().transform().position();
    if (std::hypot(v.x, v.z) < 1.0f || std::hypot(to.x, to.z) < 1.0f) continue;
    ++samples;
    EXPECT_GT(glm::dot(glm::normalize(glm::vec2(v.x, v.z)), glm::normalize(glm::vec2(to.x, to.z))), 0.995f) << i;
  }
  EXPECT_GT(samples, 20);
  EXPECT_GT(fastest, 4.2f) << "the bot holds Run while the target is far";
  EXPECT_TRUE(engine().runUntil([&] { return hostage.reached(); }, 10));
}

TEST_F(BotSteeringTest, TheBotGoesAroundALooseCrateInsteadOfShovingIt) {
  ObjectiveTrigger& hostage = toRescue();
  const glm::vec3 goal = hostage.transform().position();
  // A crate on the straight line, on open ground west of the hostage.
  GameObject& crate = *engine().find("Crate12");
  crate.transform().setPosition({goal.x - 6.0f, 0.8f, goal.z});
  crate.transform().setRotation(glm::quat(1, 0, 0, 0));
  place({goal.x - 11.0f, 0.0f, goal.z});
  const glm::vec3 crateAt = crate.transform().position();
  quillon::installAutoplay(engine());
  ASSERT_TRUE(engine().runUntil([&] { return hostage.reached(); }, 20));
  EXPECT_LT(glm::distance(crate.transform().position(), crateAt), 0.3f) << "the crate stayed where it was";
  EXPECT_EQ(stuckWarnings(), 0);
}

}  // namespace
}  // namespace ql::test
