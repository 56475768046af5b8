// Animating and skinning characters: the animator (controller, blend trees, two layers, pose
// written to the rig, skinning matrices) for 50 characters a frame against sampling the same
// clips straight onto the bones with no animator, and how the animator's cost grows to 200.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/model.h"
#include "ratio_reporter.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Crowd {
  ql::Engine engine;
  ql::ModelPtr model;
  std::vector<ql::Animator*> animators;
  std::vector<ql::SkinnedMeshRenderer*> renderers;
  std::vector<glm::mat4> matrices;

  explicit Crowd(int count, bool withAnimator) {
    engine.registerScene({0, "bench", [](ql::Scene&) {}});
    engine.loadSceneNow(0);
    std::string error;
    model = ql::loadModel(ql::modelPath("mannequin"), &error);
    if (!model) {
      std::fprintf(stderr, "animation_bench: %s\n", error.c_str());
      return;
    }
    ql::ControllerPtr controller = ql::loadAnimatorController(ql::animatorsFolder() + "/player.json", &error);
    if (!controller) std::fprintf(stderr, "animation_bench: %s\n", error.c_str());
    for (int i = 0; i < count; ++i) {
      ql::GameObject& holder = engine.createObject("Character");
      holder.transform().localPosition = {static_cast<float>(i % 10), 0, static_cast<float>(i / 10)};
      ql::instantiateModel(*model, holder);
      // The parts of one character share its bones: their matrices are made once, as the
      // renderer does.
      if (auto* r = holder.getComponentInChildren<ql::SkinnedMeshRenderer>()) renderers.push_back(r);
      if (!withAnimator || !controller) continue;
      auto& a = holder.transform().child(0)->gameObject().addComponent<ql::Animator>();
      a.setClips(model->clips);
      a.setController(controller);
      // Walking forward and a little right: the locomotion tree blends several clips.
      a.setFloat("State", 1);
      a.setFloat("Move", 1);
      a.setFloat("AxisX", 0.35f);
      a.setFloat("AxisY", 0.9f);
      a.advance(kFrame * static_cast<float>(i));  // not all in step
      animators.push_back(&a);
    }
  }

  // The skinning matrices of every character, as the renderer uploads them.
  void skin() {
    for (ql::SkinnedMeshRenderer* r : renderers) r->skinMatrices(matrices);
    benchmark::DoNotOptimize(matrices.data());
  }
};

void animateCrowd(benchmark::State& state, int count) {
  Crowd crowd(count, true);
  for (auto _ : state) {
    for (ql::Animator* a : crowd.animators) a->advance(kFrame);
    crowd.skin();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
void BM_Animator50(benchmark::State& state) { animateCrowd(state, 50); }
void BM_Animator100(benchmark::State& state) { animateCrowd(state, 100); }
void BM_Animator200(benchmark::State& state) { animateCrowd(state, 200); }
BENCHMARK(BM_Animator50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Animator100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Animator200)->Unit(benchmark::kMicrosecond);

// The reference: the same two clips the tree mostly blends, sampled by hand onto the same
// bones, mixed, and the same skinning matrices.
void BM_DirectSampling50(benchmark::State& state) {
  const int count = 50;
  Crowd crowd(count, false);
  if (!crowd.model) return;
  ql::ClipPtr a = crowd.model->clip("Walk_F"), b = crowd.model->clip("Walk_FR");
  // Each clip channel's bone, per character, found once.
  std::vector<std::vector<ql::Transform*>> bonesA(static_cast<std::size_t>(count)),
      bonesB(static_cast<std::size_t>(count));
  std::vector<ql::GameObject*> holders;
  for (ql::GameObject* o : crowd.engine.allObjects())
    if (o->name() == "Character") holders.push_back(o);
  for (std::size_t i = 0; i < holders.size(); ++i) {
    ql::Transform* rig = holders[i]->transform().child(0);
    auto findBone = [&](const std::string& name) -> ql::Transform* {
      std::vector<ql::Transform*> stack{rig};
      while (!stack.empty()) {
        ql::Transform* t = stack.back();
        stack.pop_back();
        if (t->gameObject().name() == name) return t;
        for (ql::Transform* c : t->children()) stack.push_back(c);
      }
      return nullptr;
    };
    for (const ql::ClipChannel& ch : a->channels) bonesA[i].push_back(findBone(ch.bone));
    for (const ql::ClipChannel& ch : b->channels) bonesB[i].push_back(findBone(ch.bone));
  }
  float t = 0;
  for (auto _ : state) {
    t += kFrame;
    for (std::size_t i = 0; i < holders.size(); ++i) {
      const float phase = std::fmod(t + kFrame * static_cast<float>(i), a->duration) / a->duration;
      for (std::size_t c = 0; c < a->channels.size(); ++c) {
        const ql::ClipChannel& ca = a->channels[c];
        const ql::ClipChannel& cb = b->channels[c];
        const glm::vec4 va = ca.sample(phase * a->duration), vb = cb.sample(phase * b->duration);
        ql::Transform* bone = bonesA[i][c];
        if (!bone) continue;
        if (ca.path == ql::ClipChannel::Path::Rotation) {
          const glm::quat qa(va.w, va.x, va.y, va.z), qb(vb.w, vb.x, vb.y, vb.z);
          bone->localRotation = glm::slerp(qa, qb, 0.3f);
        } else {
          bone->localPosition = glm::vec3(glm::mix(va, vb, 0.3f));
        }
      }
    }
    crowd.skin();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DirectSampling50)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qlbench::runBenchmarks(argc, argv, [](const qlbench::RatioReporter& r) {
    const auto animated = r.time("BM_Animator50");
    const auto direct = r.time("BM_DirectSampling50");
    if (animated && direct)
      std::printf("animator + skinning of 50 characters: %.2fx the direct sampling of the same clips\n",
                  *animated / *direct);
    const auto big = r.time("BM_Animator200");
    if (animated && big) std::printf("growth from 50 to 200 characters: %.2fx (4x is linear)\n", *big / *animated);
  });
}
