// AdIDs fields, their list and reset (defined here, not inline, so whoever reads a field also
// links the reset registration below).
#include "startup/ad_ids.h"

#include "platform/runtime.h"

NullableString AdIDs::AdmobBannerID;
NullableString AdIDs::AdmobNormalBannerID;
NullableString AdIDs::AdmobBigBannerID;
NullableString AdIDs::AdmobPanalBigBannerID;
NullableString AdIDs::AdmobLoadingBigBannerID;
NullableString AdIDs::AdmobInterID;
NullableString AdIDs::AdmobInter_CustomID;
NullableString AdIDs::AdmobInter_HighID;
NullableString AdIDs::AdmobVideoID;
NullableString AdIDs::LeadboltAppTrackerID;
NullableString AdIDs::HeyZapPublisherKey;
NullableString AdIDs::FlurryID;
NullableString AdIDs::PackageName;
NullableString AdIDs::GoogleAnalyticsID;
NullableString AdIDs::AppName;
NullableString AdIDs::AppBundleID;
NullableString AdIDs::UnityAdID;
NullableString AdIDs::StartAppID;
NullableString AdIDs::AdmobNative;
NullableString AdIDs::FBAnalyticID;
NullableString AdIDs::FBVideoID;
NullableString AdIDs::FBVideoID_Custom;
NullableString AdIDs::FBVideoID_All;
NullableString AdIDs::FBBannerID;
NullableString AdIDs::FBNativeID;
NullableString AdIDs::FBNativeLoadingID;
NullableString AdIDs::FBNativeExitID;
NullableString AdIDs::FBNativePauseID;
NullableString AdIDs::FBNativeSucessID;
NullableString AdIDs::FBNativeFailID;
NullableString AdIDs::FBNativeFullScreenID;
NullableString AdIDs::FBInterID;
NullableString AdIDs::FBInter_CustomID;
NullableString AdIDs::FBInter_AllID;
NullableString AdIDs::FBInterPanelID;
NullableString AdIDs::FBInterPanel_CustomID;
NullableString AdIDs::FBInterPanel_AllID;
NullableString AdIDs::FBInterExitID;
NullableString AdIDs::FBInterExit_CustomID;
NullableString AdIDs::FBInterExit_AllID;
NullableString AdIDs::ChartAppID;
NullableString AdIDs::ChartSignID;
NullableString AdIDs::FBNativeID_Custom;
NullableString AdIDs::FBNativeLoadingID_Custom;
NullableString AdIDs::FBNativeExitID_Custom;
NullableString AdIDs::FBNativePauseID_Custom;
NullableString AdIDs::FBNativeSucessID_Custom;
NullableString AdIDs::FBNativeFailID_Custom;
NullableString AdIDs::FBNativeID_All;
NullableString AdIDs::FBNativeLoadingID_All;
NullableString AdIDs::FBNativeExitID_All;
NullableString AdIDs::FBNativePauseID_All;
NullableString AdIDs::FBNativeSucessID_All;
NullableString AdIDs::FBNativeFailID_All;
NullableString AdIDs::IronSourceId;
NullableString AdIDs::AppLovinId;
NullableString AdIDs::NativeTitle;
NullableString AdIDs::NativeBodyText;
NullableString AdIDs::NativeGameName;
NullableString AdIDs::NativeURL;
NullableString AdIDs::LocalNativeGameName;
NullableString AdIDs::LocalNativeURL;
NullableString AdIDs::AdDelayValue = std::string("1");
int AdIDs::NativePopupCount = 0;
int AdIDs::LocalNativePopupCount = 0;

const std::vector<std::pair<const char*, NullableString*>>& AdIDs::textFields() {
  static const std::vector<std::pair<const char*, NullableString*>> fields = {
      {"AdmobBannerID", &AdIDs::AdmobBannerID},
      {"AdmobNormalBannerID", &AdIDs::AdmobNormalBannerID},
      {"AdmobBigBannerID", &AdIDs::AdmobBigBannerID},
      {"AdmobPanalBigBannerID", &AdIDs::AdmobPanalBigBannerID},
      {"AdmobLoadingBigBannerID", &AdIDs::AdmobLoadingBigBannerID},
      {"AdmobInterID", &AdIDs::AdmobInterID},
      {"AdmobInter_CustomID", &AdIDs::AdmobInter_CustomID},
      {"AdmobInter_HighID", &AdIDs::AdmobInter_HighID},
      {"AdmobVideoID", &AdIDs::AdmobVideoID},
      {"LeadboltAppTrackerID", &AdIDs::LeadboltAppTrackerID},
      {"HeyZapPublisherKey", &AdIDs::HeyZapPublisherKey},
      {"FlurryID", &AdIDs::FlurryID},
      {"PackageName", &AdIDs::PackageName},
      {"GoogleAnalyticsID", &AdIDs::GoogleAnalyticsID},
      {"AppName", &AdIDs::AppName},
      {"AppBundleID", &AdIDs::AppBundleID},
      {"UnityAdID", &AdIDs::UnityAdID},
      {"StartAppID", &AdIDs::StartAppID},
      {"AdmobNative", &AdIDs::AdmobNative},
      {"FBAnalyticID", &AdIDs::FBAnalyticID},
      {"FBVideoID", &AdIDs::FBVideoID},
      {"FBVideoID_Custom", &AdIDs::FBVideoID_Custom},
      {"FBVideoID_All", &AdIDs::FBVideoID_All},
      {"FBBannerID", &AdIDs::FBBannerID},
      {"FBNativeID", &AdIDs::FBNativeID},
      {"FBNativeLoadingID", &AdIDs::FBNativeLoadingID},
      {"FBNativeExitID", &AdIDs::FBNativeExitID},
      {"FBNativePauseID", &AdIDs::FBNativePauseID},
      {"FBNativeSucessID", &AdIDs::FBNativeSucessID},
      {"FBNativeFailID", &AdIDs::FBNativeFailID},
      {"FBNativeFullScreenID", &AdIDs::FBNativeFullScreenID},
      {"FBInterID", &AdIDs::FBInterID},
      {"FBInter_CustomID", &AdIDs::FBInter_CustomID},
      {"FBInter_AllID", &AdIDs::FBInter_AllID},
      {"FBInterPanelID", &AdIDs::FBInterPanelID},
      {"FBInterPanel_CustomID", &AdIDs::FBInterPanel_CustomID},
      {"FBInterPanel_AllID", &AdIDs::FBInterPanel_AllID},
      {"FBInterExitID", &AdIDs::FBInterExitID},
      {"FBInterExit_CustomID", &AdIDs::FBInterExit_CustomID},
      {"FBInterExit_AllID", &AdIDs::FBInterExit_AllID},
      {"ChartAppID", &AdIDs::ChartAppID},
      {"ChartSignID", &AdIDs::ChartSignID},
      {"FBNativeID_Custom", &AdIDs::FBNativeID_Custom},
      {"FBNativeLoadingID_Custom", &AdIDs::FBNativeLoadingID_Custom},
      {"FBNativeExitID_Custom", &AdIDs::FBNativeExitID_Custom},
      {"FBNativePauseID_Custom", &AdIDs::FBNativePauseID_Custom},
      {"FBNativeSucessID_Custom", &AdIDs::FBNativeSucessID_Custom},
      {"FBNativeFailID_Custom", &AdIDs::FBNativeFailID_Custom},
      {"FBNativeID_All", &AdIDs::FBNativeID_All},
      {"FBNativeLoadingID_All", &AdIDs::FBNativeLoadingID_All},
      {"FBNativeExitID_All", &AdIDs::FBNativeExitID_All},
      {"FBNativePauseID_All", &AdIDs::FBNativePauseID_All},
      {"FBNativeSucessID_All", &AdIDs::FBNativeSucessID_All},
      {"FBNativeFailID_All", &AdIDs::FBNativeFailID_All},
      {"IronSourceId", &AdIDs::IronSourceId},
      {"AppLovinId", &AdIDs::AppLovinId},
      {"NativeTitle", &AdIDs::NativeTitle},
      {"NativeBodyText", &AdIDs::NativeBodyText},
      {"NativeGameName", &AdIDs::NativeGameName},
      {"NativeURL", &AdIDs::NativeURL},
      {"LocalNativeGameName", &AdIDs::LocalNativeGameName},
      {"LocalNativeURL", &AdIDs::LocalNativeURL},
      {"AdDelayValue", &AdIDs::AdDelayValue},
  };
  return fields;
}

void AdIDs::reset() {
  for (auto& [name, field] : textFields()) field->reset();
  AdDelayValue.emplace("1");  // emplace: g++ 12 misreads the optional<string> assignment (-Wrestrict)
  NativePopupCount = 0;
  LocalNativePopupCount = 0;
}

namespace {
const ql::StaticReset kReset([] { AdIDs::reset(); });
}  // namespace
