// AdCalling: from a placement type to AdCallingHelper.
#include "ads/ad_calling.h"

#include "ads/ad_calling_helper.h"
#include "ads/ad_guard.h"

namespace quillon {

void AdCalling::showAd(AdsMainManagerController::AdType order) {
  adGuard([&] {
    AdsMainManagerController::reportAdEvent("Direct Ad Calling Without Mopub");
    AdCallingHelper::AdCallingHelper_ins->ShowAd(order);
  });
}

}  // namespace quillon
