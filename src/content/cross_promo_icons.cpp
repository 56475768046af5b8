// The main menu's cross-promotion icons.
#include "content/cross_promo_icons.h"

#include <fmt/format.h>

#include "houseads/mini_add_icon.h"
#include "platform/ui.h"

namespace quillon {

void buildCrossPromoIcons(ql::GameObject& parent) {
  constexpr float kSide = 128;
  const float rows[] = {170, 0, -170};
  for (int i = 0; i < 3; ++i) {
    // A frame per icon; the icon slides inside it.
    ql::GameObject& frame = ql::ui::createImage(parent, fmt::format("PromoFrame{}", i), {0, 0.5f}, {100, rows[i]},
                                                {kSide, kSide}, ql::Color(0, 0, 0, 0));
    frame.getComponent<ql::UiImage>()->raycastTarget = false;
    ql::GameObject& icon = ql::ui::createImage(frame, fmt::format("PromoIcon{}", i), {0.5f, 0.5f}, {0, 0},
                                               {kSide, kSide}, ql::Color::white());
    icon.getComponent<ql::UiImage>()->preserveAspect = true;
    MiniADdIcon_script& script = icon.addComponent<MiniADdIcon_script>();
    script.switchadicon = i < 2;
    icon.addComponent<ql::Button>().onClick.addCall(icon, "OnMiniaddicon");
    if (i < 2) {
      ql::GameObject& next = ql::ui::createImage(icon, "NextIcon", {0.5f, 0.5f}, {kSide, 0}, {kSide, kSide},
                                                 ql::Color::white());
      next.getComponent<ql::UiImage>()->raycastTarget = false;
      next.getComponent<ql::UiImage>()->setEnabled(false);
    }
  }
}

}  // namespace quillon
