// Skinned characters in a real window (under xvfb-run): the body is drawn where its bones are
// and follows a bone that turns, characters sharing a model share their draw calls, and
// animators that skip unseen characters pose only those a camera drew.
#include <gtest/gtest.h>

#include "platform/animation.h"
#include "platform/model.h"
#include "platform/render.h"
#include "support/engine_fixture.h"
#include "support/window.h"

namespace ql {
namespace {

constexpr int kW = 640, kH = 360;

class SkinnedRenderTest : public test::EngineTest {
 protected:
  void SetUp() override {
    emptyScene();
    frontend_ = std::make_unique<Frontend>(engine());
    test::openTestWindow(*frontend_, kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    model_ = loadModel(modelPath("mannequin"), &error);
    ASSERT_TRUE(model_) << error;
    GameObject& cam = engine().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 1.0f, 3.5f});  // in front of the character, which faces +Z
    cam.transform().lookAt({0, 1.0f, 0});
    camera_ = &cam.addComponent<Camera>();
    camera_->backgroundColor = Color(0.1f, 0.1f, 0.1f);
    renderSettings().fog = false;
    renderSettings().sky = false;  // the dark clear colour sets the skin apart
    GameObject& sun = engine().createObject("Sun");
    sun.transform().setEulerAngles({40, 160, 0});
    sun.addComponent<Light>();
  }
  void TearDown() override { frontend_.reset(); }

  GameObject& addCharacter(glm::vec3 at) {
    GameObject& holder = engine().createObject("Character");
    holder.transform().localPosition = at;
    instantiateModel(*model_, holder);
    return holder;
  }
  Image frame() {
    engine().runFrames(2);
    return frontend_->window()->readPixels();
  }
  // Whether the pixel at a world point is the character's skin (hands, head), not background.
  bool skinAt(const Image& img, glm::vec3 world) {
    const glm::vec3 s = camera_->worldToScreenPoint(world);
    const glm::ivec3 c = test::pixel(img, static_cast<int>(s.x), static_cast<int>(s.y));
    return c.r > 90 && c.r > c.b + 25;
  }

  std::unique_ptr<Frontend> frontend_;
  ModelPtr model_;
  Camera* camera_ = nullptr;
};

TEST_F(SkinnedRenderTest, TheBodyFollowsItsBones) {
  GameObject& c = addCharacter({0, 0, 0});
  Transform* arm = c.transform().find("Mannequin/Hips/Spine/Chest/RightUpperArm");
  ASSERT_TRUE(arm);
  Transform* hand = arm->find("RightLowerArm/RightHand");
  ASSERT_TRUE(hand);
  // The hand's middle: a little down its bone from the wrist.
  auto handMiddle = [&] { return hand->transformPoint({0, -0.06f, 0}); };
  const glm::vec3 before = handMiddle();
  Image img = frame();
  EXPECT_TRUE(skinAt(img, before));
  // A cheek, clear of the nose, mouth and eyes.
  EXPECT_TRUE(
      skinAt(img, c.transform().find("Mannequin/Hips/Spine/Chest/Neck/Head")->transformPoint({0.055f, 0.09f, 0.07f})));
  // Raise the arm sideways: the hand is drawn up there and no longer at the hip.
  arm->localRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
  const glm::vec3 after = handMiddle();
  ASSERT_GT(after.y, 1.3f);
  img = frame();
  EXPECT_TRUE(skinAt(img, after));
  EXPECT_FALSE(skinAt(img, before));
}

TEST_F(SkinnedRenderTest, CharactersOfOneModelShareTheirDrawCalls) {
  addCharacter({0, 0, 0});
  frame();
  const int one = frontend_->window()->frameStats().drawCalls;
  const int oneInstances = frontend_->window()->frameStats().instances;
  addCharacter({-0.8f, 0, -0.5f});
  addCharacter({0.8f, 0, -0.5f});
  frame();
  const FrameStats& three = frontend_->window()->frameStats();
  EXPECT_EQ(three.drawCalls, one);
  EXPECT_GT(three.instances, oneInstances);
}

// Two enemies walking on the enemy controller with CullUpdateTransforms: the one in view is
// posed every frame, the one behind the camera keeps its bones until an overhead camera that
// draws into a texture sees it.
TEST_F(SkinnedRenderTest, OnlyCharactersACameraDrewArePosed) {
  std::string error;
  const ModelPtr enemy = loadModel(modelPath("enemy"), &error);
  ASSERT_TRUE(enemy) << error;
  const ControllerPtr controller = loadAnimatorController(animatorsFolder() + "/enemy.json", &error);
  ASSERT_TRUE(controller) << error;
  auto add = [&](const char* name, glm::vec3 at) -> Animator& {
    GameObject& holder = engine().createObject(name);
    holder.transform().localPosition = at;
    instantiateModel(*enemy, holder);
    Animator& a = holder.transform().child(0)->gameObject().addComponent<Animator>();
    a.cullingMode = AnimatorCullingMode::CullUpdateTransforms;
    a.setClips(enemy->clips);
    a.setController(controller);
    a.setFloat("Forward", 1.1f);  // walking on the spot
    return a;
  };
  Animator& inView = add("InView", {0, 0, 0});
  Animator& behind = add("Behind", {0, 0, 7});  // the camera stands at z 3.5 looking toward -z
  Transform* viewLeg = inView.boneTransform("LeftUpperLeg");
  Transform* behindLeg = behind.boneTransform("LeftUpperLeg");
  ASSERT_TRUE(viewLeg && behindLeg);
  engine().runFrames(3);
  const glm::quat viewPose = viewLeg->localRotation, behindPose = behindLeg->localRotation;
  engine().runFrames(12);
  EXPECT_FALSE(inView.isCulled());
  EXPECT_TRUE(behind.isCulled());
  EXPECT_LT(std::abs(glm::dot(viewPose, viewLeg->localRotation)), 0.9999f) << "the enemy in view walks";
  EXPECT_EQ(behindLeg->localRotation, behindPose) << "the one behind the camera is not posed";
  EXPECT_EQ(behind.currentStateInfo(0).normalizedTime, inView.currentStateInfo(0).normalizedTime)
      << "its states keep time all the same";
  const std::string shot = ::testing::TempDir() + "culled_enemies.png";
  ASSERT_TRUE(frontend_->window()->screenshot(shot, &error)) << error;
  std::printf("screenshot: %s\n", shot.c_str());

  // An overhead camera drawing into a texture counts as a camera.
  GameObject& over = engine().createObject("Overhead");
  over.transform().setPosition({0, 20, 7});
  over.transform().setEulerAngles({90, 0, 0});
  Camera& overhead = over.addComponent<Camera>();
  overhead.orthographic = true;
  overhead.orthographicSize = 3;
  overhead.targetTexture = Texture::create(64, 64);
  engine().runFrames(3);
  EXPECT_FALSE(behind.isCulled());
  EXPECT_LT(std::abs(glm::dot(behindPose, behindLeg->localRotation)), 0.9999f) << "seen from above, it walks";
}

}  // namespace
}  // namespace ql
