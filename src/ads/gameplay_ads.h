// The ad layer's side of quillon::sdk::AdService: what gameplay's panels ask of the mediation.
#pragma once

#include "sdk/ad_service.h"

namespace quillon::ads {

// The one implementation (it holds nothing; the mediation's objects live in the state and the
// scene). The App installs it with quillon::sdk::setAdService.
sdk::AdService& gameplayAds();

}  // namespace quillon::ads
