// AdCallingHelper: the delayed call of the manager's interstitial and the big-banner hide.
#include "ads/ad_calling_helper.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "ads/ad_guard.h"
#include "ads/ads_manager_main_menu.h"
#include "startup/ad_ids.h"
#include "startup/utils_zeb_sdk.h"

namespace quillon {

ql::Instance<AdCallingHelper> AdCallingHelper::AdCallingHelper_ins;
bool& AdCallingHelper::PanelActivate = quillon::sdk::stateStorage().adLayer.PanelActivate;

namespace {
// AdIDs.AdDelayValue as seconds: a decimal number, blanks around it allowed. Anything else
// (absent, empty, words, not finite) is an error that ends the placement call.
double parseDelay(const NullableString& value) {
  if (!value) throw std::invalid_argument("AdDelayValue is not set");
  const std::string& s = *value;
  std::size_t b = s.find_first_not_of(" \t\r\n");
  std::size_t e = s.find_last_not_of(" \t\r\n");
  double seconds = 0;
  if (b != std::string::npos) {
    const char* first = s.data() + b;
    const char* last = s.data() + e + 1;
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, seconds);
    if (ec == std::errc() && ptr == last && std::isfinite(seconds)) return seconds;
  }
  throw std::invalid_argument("AdDelayValue \"" + s + "\" is not a number of seconds");
}
}  // namespace

void AdCallingHelper::start() { AdCallingHelper_ins = this; }

void AdCallingHelper::ShowAd(AdType order) {
  adGuard([&] {
    UtilsZebSdk::Log("*************ShowAd**************");
    startRoutine(AdCalled(order));
  });
}

ql::Routine AdCallingHelper::AdCalled(AdType order) {
  UtilsZebSdk::Log("*************AdCalled**************");
  // Real time: the result and pause panels freeze game time while this waits.
  co_await ql::WaitForSecondsRealtime(parseDelay(AdIDs::AdDelayValue));
  UtilsZebSdk::Log("*************WaitForSecondsRealtime completed**************");
  AdsMainManagerController::reportAdEvent("Direct Ad Calling Without Mopub");
  UtilsZebSdk::Log(std::string("*************Load_Instertitial from Helper  ") +
                   AdsMainManagerController::adTypeName(order) + "  **************");
  AdsMainManagerController& manager = AdsMainManagerController::instance.checked();
  switch (order) {
    case AdType::EXIT: manager.Load_Instertitial(); break;
    case AdType::SELECTION: manager.Load_Instertitial_Selection_Ad(); break;
    case AdType::GP: manager.Load_Instertitial_GP_Ad(); break;
  }
}

void AdCallingHelper::HideBigBanner() {
  adGuard([] {
    if (AdsManagerMainMenu::big_bannerView) AdsManagerMainMenu::instance->hide_Big_banner();
    PanelActivate = false;
  });
}

}  // namespace quillon
