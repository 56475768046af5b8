// AdIDs: the static store of ad unit identifiers, network keys and native pop-up texts.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A text that may be absent, as the SDK's identifiers are until a document fills them.
using NullableString = std::optional<std::string>;

// Filled by the configuration parser, read by the network adapters and ad panels. Every
// identifier is empty (nullopt) until a document fills it; AdDelayValue starts as "1".
class AdIDs {
 public:
  static NullableString AdmobBannerID;
  static NullableString AdmobNormalBannerID;
  static NullableString AdmobBigBannerID;
  static NullableString AdmobPanalBigBannerID;
  static NullableString AdmobLoadingBigBannerID;
  static NullableString AdmobInterID;
  static NullableString AdmobInter_CustomID;
  static NullableString AdmobInter_HighID;
  static NullableString AdmobVideoID;
  static NullableString LeadboltAppTrackerID;
  static NullableString HeyZapPublisherKey;
  static NullableString FlurryID;
  static NullableString PackageName;
  static NullableString GoogleAnalyticsID;
  static NullableString AppName;
  static NullableString AppBundleID;
  static NullableString UnityAdID;
  static NullableString StartAppID;
  static NullableString AdmobNative;
  static NullableString FBAnalyticID;
  static NullableString FBVideoID;
  static NullableString FBVideoID_Custom;
  static NullableString FBVideoID_All;
  static NullableString FBBannerID;
  static NullableString FBNativeID;
  static NullableString FBNativeLoadingID;
  static NullableString FBNativeExitID;
  static NullableString FBNativePauseID;
  static NullableString FBNativeSucessID;
  static NullableString FBNativeFailID;
  static NullableString FBNativeFullScreenID;
  static NullableString FBInterID;
  static NullableString FBInter_CustomID;
  static NullableString FBInter_AllID;
  static NullableString FBInterPanelID;
  static NullableString FBInterPanel_CustomID;
  static NullableString FBInterPanel_AllID;
  static NullableString FBInterExitID;
  static NullableString FBInterExit_CustomID;
  static NullableString FBInterExit_AllID;
  static NullableString ChartAppID;
  static NullableString ChartSignID;
  static NullableString FBNativeID_Custom;
  static NullableString FBNativeLoadingID_Custom;
  static NullableString FBNativeExitID_Custom;
  static NullableString FBNativePauseID_Custom;
  static NullableString FBNativeSucessID_Custom;
  static NullableString FBNativeFailID_Custom;
  static NullableString FBNativeID_All;
  static NullableString FBNativeLoadingID_All;
  static NullableString FBNativeExitID_All;
  static NullableString FBNativePauseID_All;
  static NullableString FBNativeSucessID_All;
  static NullableString FBNativeFailID_All;
  static NullableString IronSourceId;
  static NullableString AppLovinId;
  static NullableString NativeTitle;
  static NullableString NativeBodyText;
  static NullableString NativeGameName;
  static NullableString NativeURL;
  static NullableString LocalNativeGameName;
  static NullableString LocalNativeURL;
  static NullableString AdDelayValue;

  static int NativePopupCount;
  static int LocalNativePopupCount;

  // Every text field with its name, in declaration order (the maker's tool prints them).
  static const std::vector<std::pair<const char*, NullableString*>>& textFields();
  // Returns every field to its first value.
  static void reset();
};
