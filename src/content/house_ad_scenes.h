// The house-ad scenes loaded on top of the current one (the GIF interstitial, build index 2, and
// the full-screen image interstitial, build index 3) and the two-button dialog drawn by our UI.
#pragma once

namespace ql {
class Scene;
}

namespace quillon {

void buildGifHouseAdScene(ql::Scene& scene);
void buildFullScreenHouseAdScene(ql::Scene& scene);
// Draws the Android layer's two-button dialog on a canvas kept across scene loads; its buttons
// answer the dialog. Installed once per app start.
void installDialogPresenter();

}  // namespace quillon
