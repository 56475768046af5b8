// The character viewer: a model on a turntable with its clips, for checking a model (a shipped
// one or a maker's replacement) in the window or in a screenshot.
#pragma once

#include <string>

#include "common/game_keys.h"

namespace ql {
class Scene;
}

namespace quillon {

struct ViewerOptions {
  std::string model;     // a shipped model's name or a .glb/.gltf path
  std::string clip;      // empty: every clip in turn
  bool ragdoll = false;  // after a second the character goes limp and falls (its ragdoll rig)
};

// Checks that the model loads and has the clip; throws UsageError naming the problem.
void checkViewerOptions(const ViewerOptions& options);
void buildViewerScene(ql::Scene& scene, const ViewerOptions& options);

}  // namespace quillon
