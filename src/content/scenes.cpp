// The scene list: each build index and the builder that fills it.
#include "content/scenes.h"

#include <fmt/format.h>

#include "ads/ads_main_manager_controller.h"
#include "content/app.h"
#include "content/consent_scene.h"
#include "content/gameplay_scene.h"
#include "content/house_ad_scenes.h"
#include "content/main_menu_scene.h"
#include "content/startup_scene.h"
#include "platform/engine.h"

namespace quillon {

void registerScenes(ql::Engine& engine, const AppOptions& /*options: none shapes a scene yet*/) {
  engine.registerScene({kConsentScene, "Consent", buildConsentScene});
  engine.registerScene({kStartupScene, "Startup", buildStartupScene});
  engine.registerScene({kGifHouseAdScene, "GifHouseAd", buildGifHouseAdScene});
  engine.registerScene({kFullScreenHouseAdScene, "FullScreenHouseAd", buildFullScreenHouseAdScene});
  engine.registerScene({kMainMenuScene, "MainMenu", [](ql::Scene& s) { buildMainMenuScene(s); }});
  engine.registerScene({kGameplayScene, "Gameplay", buildGameplayScene});
}

}  // namespace quillon
