// The main menu's cross-promotion icons.
#include "content/cross_promo_icons.h"

#include <fmt/format.h>

#include "houseads/mini_add_icon.h"
#include "platform/ui.h"

namespace quillon {

void buildCrossPromoIcons(ql::GameObject& parent, ql::Color backdrop) {
  constexpr float kSide = 128, kLeft = 88;
  const float rows[] = {170, 0, -170};
  for (int i = 0; i < 3; ++i) {
    // A frame per icon; the icon slides inside it.
    ql::GameObject& frame = ql::ui::createImage(parent, fmt::format("PromoFrame{}", i), {0, 0.5f}, {kLeft, rows[i]},
                                                {kSide, kSide}, ql::Color(0, 0, 0, 0));
    frame.getComponent<ql::UiImage>()->raycastTarget = false;
    ql::GameObject& icon = ql::ui::createImage(frame, fmt::format("PromoIcon{}", i), {0.5f, 0.5f}, {0, 0},
                                               {kSide, kSide}, ql::Color::white());
    icon.getComponent<ql::UiImage>()->preserveAspect = true;
    MiniADdIcon_script& script = icon.addComponent<MiniADdIcon_script>();
    script.switchadicon = i < 2;
    icon.addComponent<ql::Button>().onClick.addCall(icon, "OnMiniaddicon");
    if (i < 2) {
      ql::GameObject& next =
          ql::ui::createImage(icon, "NextIcon", {0.5f, 0.5f}, {kSide, 0}, {kSide, kSide}, ql::Color::white());
      next.getComponent<ql::UiImage>()->raycastTarget = false;
      next.getComponent<ql::UiImage>()->setEnabled(false);
    }
  }
  // The slide's mask: the menu's backdrop colour drawn over the icons' rows on both sides of the
  // frames, so a sliding pair shows only inside its frame and never past the screen's edge.
  for (int i = 0; i < 2; ++i)
    for (float x : {kLeft - kSide, kLeft + kSide}) {
      ql::GameObject& side =
          ql::ui::createImage(parent, "PromoMask", {0, 0.5f}, {x, rows[i]}, {kSide, kSide}, backdrop);
      side.getComponent<ql::UiImage>()->raycastTarget = false;
    }
}

}  // namespace quillon
