// AdsUtils: publishes the banner positions.
#include "ads/ads_utils.h"

namespace quillon {

ql::Instance<AdsUtils> AdsUtils::instance;

void AdsUtils::start() { instance = this; }

}  // namespace quillon
