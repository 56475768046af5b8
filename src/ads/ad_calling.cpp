// AdCalling: from a placement type to AdCallingHelper.
#include "ads/ad_calling.h"

#include "ads/ad_calling_helper.h"

void AdCalling::showAd(AdsMainManagerController::AdType) {}
