// The ad manager template: the one object per process that the start-up scene creates when it
// starts the ad layer, carrying the mediation manager and the network adapters.
#pragma once

#include "platform/engine.h"

namespace quillon {

// Name of the object the template builds.
inline constexpr const char* kAdManagerObjectName = "AdManager";

// Builds an object carrying AdsMainManagerController, AdsUtils, AdCallingHelper,
// AdsManagerMainMenu (AdMob), the three Audience Network adapters, AdsUnityAdsController and
// UnityBanner. Each component marks the object to survive scene loads when it is created.
const ql::Template& adManagerTemplate();

}  // namespace quillon
