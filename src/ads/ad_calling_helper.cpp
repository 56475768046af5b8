// AdCallingHelper: the delayed call of the manager's interstitial and the big-banner hide.
#include "ads/ad_calling_helper.h"

ql::Instance<AdCallingHelper> AdCallingHelper::AdCallingHelper_ins;
bool AdCallingHelper::PanelActivate = false;

void AdCallingHelper::start() { AdCallingHelper_ins = this; }
void AdCallingHelper::ShowAd(AdType) {}
ql::Routine AdCallingHelper::AdCalled(AdType) { co_return; }
void AdCallingHelper::HideBigBanner() {}
