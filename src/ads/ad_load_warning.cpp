// The "AdLoading" overlay: its template, showing it at a placement and hiding it again.
#include "ads/ad_load_warning.h"

#include <algorithm>

#include "ads/ad_calling.h"
#include "ads/ads_utils.h"
#include "platform/ui.h"
#include "startup/utils_zeb_sdk.h"

namespace quillon {

ql::Instance<AdLoadWarning> AdLoadWarning::_instance;

namespace {
constexpr int kOverlaySortOrder = 900;  // above the game's panels, below the ad creatives
constexpr float kBarWidth = 420.0f;
}  // namespace

const ql::Template& adLoadingTemplate() {
  static const ql::Template t{
      "AdLoading", [](ql::GameObject& o) {
        auto& canvas = o.addComponent<ql::Canvas>();
        canvas.sortOrder = kOverlaySortOrder;
        auto& warning = o.addComponent<AdLoadWarning>();
        // The whole dimmed panel is the tap target that hides it.
        ql::GameObject& panel = ql::ui::createPanel(o, "AdLoadingPanel", ql::Color(0, 0, 0, 0.7f));
        auto& tap = panel.addComponent<ql::Button>();
        tap.onClick.addListener([ref = ql::Ref<AdLoadWarning>(warning)] {
          if (ref) ref->LoadIT();
        });
        ql::ui::createText(panel, "AdLoadingText", "Loading Ad", 40, {0.5f, 0.5f}, {0, 40}, {600, 60});
        ql::ui::createImage(panel, "AdLoadingBarBack", {0.5f, 0.5f}, {0, -30}, {kBarWidth, 16},
                            ql::Color(1, 1, 1, 0.25f));
        ql::GameObject& bar =
            ql::ui::createImage(panel, "AdLoadingBar", {0.5f, 0.5f}, {0, -30}, {kBarWidth, 16}, ql::Color::white());
        auto* image = bar.getComponent<ql::UiImage>();
        image->type = ql::ImageType::Filled;
        image->fillMethod = ql::FillMethod::Horizontal;
        image->fillAmount = 0.0f;
        image->raycastTarget = false;
        // Hidden until a placement shows it.
        o.setActive(false);
      }};
  return t;
}

AdLoadWarning& AdLoadWarning::Instance() {
  if (!_instance) {
    UtilsZebSdk::Log("Null");
    ql::GameObject& o = ql::engine().instantiate(adLoadingTemplate());
    _instance = o.getComponent<AdLoadWarning>();
  }
  return _instance.checked();
}

void AdLoadWarning::awake() {}

void AdLoadWarning::CallAdWarning(AdType _type) {
  UtilsZebSdk::Log("Activing");
  LoadType = _type;
  shownFor_ = 0;
  gameObject().setActive(true);
  AdCalling::showAd(LoadType);
}

void AdLoadWarning::LoadIT() { gameObject().setActive(false); }

// The bar fills in real time (the game is often frozen behind the overlay); when it is full the
// overlay hides itself.
void AdLoadWarning::update() {
  shownFor_ += engine().time().unscaledDeltaTime;
  const double span = std::max(animationSeconds, 1e-3);
  if (ql::Transform* bar = transform().find("AdLoadingPanel/AdLoadingBar"))
    if (auto* image = bar->gameObject().getComponent<ql::UiImage>())
      image->fillAmount = static_cast<float>(std::min(1.0, shownFor_ / span));
  if (shownFor_ >= span) LoadIT();
}

}  // namespace quillon
