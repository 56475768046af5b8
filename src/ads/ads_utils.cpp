// AdsUtils: publishes the banner positions.
#include "ads/ads_utils.h"

ql::Instance<AdsUtils> AdsUtils::instance;

void AdsUtils::start() { instance = this; }
