// The viewer scene: ground, light, a camera framing the model, the model turning slowly and
// its animator playing one clip or each clip in turn, named on screen.
#include "content/viewer_scene.h"

#include <fmt/format.h>

#include <cmath>

#include "content/app.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/model.h"
#include "platform/physics.h"
#include "platform/ragdoll.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace quillon {

namespace {

// Sets up a scene around one model and then drives it frame by frame. checkViewerOptions throws on
// a model that does not load or a clip it lacks; buildViewerScene counts on that check for a named
// clip. The builder adds the turntable first, measures the model's bounds, places stand, camera
// and light from them, and last hands the turntable its clips, animator and ragdoll. The turntable
// then turns the model and changes clips, or, once it has a ragdoll, waits and lets it fall.
constexpr float kTurnDegreesPerSecond = 25.0f;

// Turns its object about Y and steps the animator through the clips.
class ViewerTurntable : public ql::Behaviour {
 public:
  ql::Animator* animator = nullptr;
  std::vector<ql::ClipPtr> clips;  // played in turn when more than one
  std::string modelName;
  ql::RagdollRig* ragdoll = nullptr;  // let go after a second
  void update() override {
    // With a ragdoll set the object neither turns nor changes clip. The animator is disabled
    // before the rig is simulated, so the clip no longer drives the pose the physics takes over.
    if (ragdoll) {
      if (!ragdoll->simulated() && ql::gameTime().time > 1.0) {
        if (animator) animator->setEnabled(false);
        ragdoll->setSimulated(true, {0.6f, 0.5f, -1.0f});  // a push away from the camera
      }
      return;
    }
    transform().rotate({0, kTurnDegreesPerSecond * static_cast<float>(ql::deltaTime()), 0});
    if (!animator || clips.size() < 2) return;
    shown_ += static_cast<float>(ql::deltaTime());
    // A clip is held for two of its lengths, but for 2.5 seconds at least: a 0.8 s clip stays 2.5
    // s, a 2 s clip stays 4 s.
    const float hold = std::max(2.5f, clips[index_]->duration * 2);
    if (shown_ >= hold) {
      shown_ = 0;
      index_ = (index_ + 1) % clips.size();
      // The fade asks for a state by name, which works because buildViewerScene names each state
      // after its clip.
      animator->crossFade(clips[index_]->name, 0.25f);
    }
  }
  void onGUI() override {
    std::string clip = clips.empty() ? "(no clips)" : clips[index_]->name;
    if (ragdoll && ragdoll->simulated()) clip = "ragdoll";
    ql::ui::LabelStyle style;
    style.fontSize = 22;
    ql::ui::label({24, 18, 900, 40}, fmt::format("{}  -  {}", modelName, clip), style);
  }

 private:
  // Starts at 0 to match the controller's default state, the first one, so the label names the
  // clip that is playing.
  std::size_t index_ = 0;
  float shown_ = 0;
};

}  // namespace

void checkViewerOptions(const ViewerOptions& options) {
  std::string error;
  ql::ModelPtr model = ql::sharedModel(options.model, &error);
  if (!model) throw UsageError(fmt::format("--viewer: {}", error));
  if (!options.clip.empty() && !model->clip(options.clip)) {
    std::string names;
    for (const ql::ClipPtr& c : model->clips) names += (names.empty() ? "" : ", ") + c->name;
    throw UsageError(fmt::format("--clip: no clip '{}' in {} (clips: {})", options.clip, options.model,
                                 names.empty() ? "none" : names));
  }
}

void buildViewerScene(ql::Scene& scene, const ViewerOptions& options) {
  ql::ModelPtr model = ql::sharedModel(options.model);
  ql::renderSettings().fog = false;

  ql::GameObject& ground = scene.createObject("Ground");
  auto& groundRenderer = ground.addComponent<ql::MeshRenderer>();
  groundRenderer.mesh = ql::Mesh::plane(12, 12, 4);
  groundRenderer.material.color = ql::Color::rgb8(150, 156, 150);
  if (options.ragdoll) {  // something to fall on
    ql::GameObject& floor = scene.createObject("Floor");
    // The box is 1 high and centred at -0.5, which puts its top at y = 0, level with the visible
    // plane.
    floor.transform().localPosition = {0, -0.5f, 0};
    floor.addComponent<ql::BoxCollider>().size = {12, 1, 12};
  }

  ql::GameObject& holder = scene.createObject("Model");
  auto& turntable = holder.addComponent<ViewerTurntable>();
  turntable.modelName = options.model;
  // The turntable already exists here, so the label still shows the model's name with "(no
  // clips)".
  if (!model) return;
  ql::instantiateModel(*model, holder);

  // Frame what the model draws.
  ql::Bounds b{glm::vec3(1e30f), glm::vec3(-1e30f)};
  // The box starts inside out, so the first bounds passed in replace both corners.
  auto grow = [&](const ql::Bounds& w) {
    b.min = glm::min(b.min, w.min);
    b.max = glm::max(b.max, w.max);
  };
  for (auto* r : holder.getComponentsInChildren<ql::MeshRenderer>()) grow(r->worldBounds());
  for (auto* r : holder.getComponentsInChildren<ql::SkinnedMeshRenderer>()) {
    ql::Bounds w = r->worldBounds();
    // Each face moves in by 0.4 of the padding: a padding of 0.5 takes 0.2 off every side.
    w.min += glm::vec3(r->boundsPadding * 0.4f);  // the rig's padding is generous
    w.max -= glm::vec3(r->boundsPadding * 0.4f);
    grow(w);
  }
  // Still inside out means no renderer was found; a unit cube keeps the size and camera distance
  // usable.
  if (b.min.x > b.max.x) b = {glm::vec3(-0.5f), glm::vec3(0.5f)};
  // Small things (weapons) sit on a stand at chest height.
  const float size = glm::length(b.size());
  if (b.max.y < 0.9f && size < 1.5f) {
    // Brings the centre to y = 1. A box from -0.1 to 0.3 has its centre at 0.1, rises by 0.9 and
    // ends at 0.8 to 1.2. The bounds were measured before the move, so they are shifted by hand.
    holder.transform().localPosition.y = 1.0f - b.center().y;
    b.min.y += holder.transform().localPosition.y;
    b.max.y += holder.transform().localPosition.y;
    ql::GameObject& post = scene.createObject("Stand");
    auto& postRenderer = post.addComponent<ql::MeshRenderer>();
    // The post stops 0.05 below the model and is placed at half its height to stand on the ground:
    // with the model's underside at 0.8 it is 0.75 high, centred at 0.375.
    postRenderer.mesh = ql::Mesh::cylinder(0.04f, b.min.y - 0.05f, 12);
    postRenderer.material.color = ql::Color::rgb8(90, 90, 96);
    post.transform().localPosition = {0, (b.min.y - 0.05f) * 0.5f, 0};
  }
  const glm::vec3 center = b.center();
  const float radius = std::max(0.15f, glm::length(b.size()) * 0.5f);
  const float fov = 40.0f;
  // The distance at which a sphere of this radius just fills the view angle, plus a fifth: radius
  // 1 gives 1 / 0.364 * 1.2, about 3.3.
  const float distance = radius / std::tan(glm::radians(fov * 0.5f)) * 1.2f;

  ql::GameObject& cameraObject = scene.createObject("Main Camera");
  cameraObject.setTag("MainCamera");
  ql::Camera& camera = cameraObject.addComponent<ql::Camera>();
  camera.fieldOfView = fov;
  camera.nearClipPlane = 0.05f;
  camera.backgroundColor = ql::Color::rgb8(70, 82, 100);
  cameraObject.transform().localPosition = center + glm::vec3(0, radius * 0.35f, distance);
  cameraObject.transform().lookAt(center);

  ql::GameObject& sun = scene.createObject("Directional Light");
  sun.transform().setEulerAngles({45, 155, 0});  // from over the camera's shoulder
  ql::Light& light = sun.addComponent<ql::Light>();
  light.shadowDistance = std::max(6.0f, distance * 2);

  // The ragdoll is set up further down, so a model without clips only turns, whatever that option
  // says.
  if (model->clips.empty()) return;
  // A controller of one state per clip, made here.
  auto controller = std::make_shared<ql::AnimatorController>();
  controller->name = "Viewer";
  ql::AnimatorLayer layer;
  layer.name = "Base";
  for (const ql::ClipPtr& c : model->clips) {
    if (!options.clip.empty() && c->name != options.clip) continue;
    ql::AnimatorState s;
    s.name = c->name;
    s.motion.clip = c->name;
    layer.states.push_back(s);
    turntable.clips.push_back(c);
  }
  // front() needs at least one state: the model has clips, and a named one was checked by
  // checkViewerOptions.
  layer.defaultState = layer.states.front().name;
  controller->layers.push_back(layer);
  // The animator sits on the model's root (the object holding the rig).
  ql::Transform* root = holder.transform().childCount() > 0 ? holder.transform().child(0) : &holder.transform();
  auto& animator = root->gameObject().addComponent<ql::Animator>();
  animator.setClips(model->clips);
  animator.setController(controller);
  turntable.animator = &animator;
  if (options.ragdoll) {
    holder.transform().setEulerAngles({0, 150, 0});  // turned away, falls away from the camera
    auto& rig = root->gameObject().addComponent<ql::RagdollRig>();
    // If the rig cannot be built the pointer stays null, and the model goes on turning and
    // playing.
    if (rig.build()) turntable.ragdoll = &rig;
  }
}

}  // namespace quillon
