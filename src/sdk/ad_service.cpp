// The installed ad service, kept in the state, and the one that does nothing.
#include "sdk/ad_service.h"

#include "sdk/state.h"

namespace quillon::sdk {

namespace {
class NoAds final : public AdService {
 public:
  void showInterstitial(Moment) override {}
  void hideBigBanner() override {}
  void showSmartBanner() override {}
};
}  // namespace

AdService& adService() {
  static NoAds none;
  AdService* installed = state().adService;
  return installed ? *installed : none;
}

void setAdService(AdService* service) { state().adService = service; }

}  // namespace quillon::sdk
