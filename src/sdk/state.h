// The ad layer's and the configuration's state in one object: what the start-up controller,
// the SDK's identifiers and the parser keep between scenes. It sits below startup/, ads/ and
// houseads/, so each of them reads and writes it without including the others.
//
// The state has one owner at a time: the running quillon::App (and, in tests, each test) holds
// a StateOwner, which constructs the State when it starts and destroys it when it ends, and
// quillon::sdk::state() reaches it through one pointer, as Dear ImGui reaches its context. The
// State lives at one fixed address (stateStorage()), so the classes that the game's data and
// string bindings name (Quillonlocal, AdIDs, ...) keep their static names as references into it
// that stay valid from one owner to the next. A reset destroys the State and constructs a new
// one in the same place, so every field starts again from the value written here. Reaching the
// state while no owner is alive is an error: state() stops the program with a message in debug
// builds, and under AddressSanitizer the storage is poisoned between owners, so a use through a
// static name is reported too.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/android.h"
#include "platform/runtime.h"
#include "sdk/ad_event.h"
#include "sdk/ad_network.h"

namespace ql {
class XmlDocument;
class Routine;
namespace ads::admob {
class BannerView;
class InterstitialAd;
class RewardBasedVideoAd;
}  // namespace ads::admob
}  // namespace ql
namespace quillon {
class IuserInIcentivizedCallback;
}  // namespace quillon

// A text that may be absent, as the SDK's identifiers are until a document fills them.
using NullableString = std::optional<std::string>;

// Which configuration document is being processed. The numbers are part of the format.
enum class XML { Local = 0, Global = 1, AGlobal = 2 };

// "local", "global", "account": for messages and the maker's tool.
const char* xmlStageName(XML stage);

namespace quillon::sdk {

// What the ad layer and the house ads ask of the start-up scene's controller, without
// including it (it sits above them: it starts them).
class StartupControls {
 public:
  // Keeps the start-up scene seconds longer (a native panel is on screen).
  virtual void extendSceneTimer(float seconds) = 0;
  // The splash interstitial after a short pause, or now.
  virtual void showStartAppSoon() = 0;
  virtual void showStartApp() = 0;
  // Shows the medium native panel in place of the disclaimer.
  virtual void showNativePanel() = 0;
  // Hides the cover of the home ad (no ad will follow), and the native pop-up panel.
  virtual void hideHomeAdCover() = 0;
  virtual void hideNativePopup() = 0;

 protected:
  ~StartupControls() = default;
};

// The start-up controller's state across its scene's loads.
struct StartupState {
  XML xmltype = XML::Local;             // which document is being processed
  bool onetimecall = true;              // true until the configuration phase is over
  bool onetimetimer = true;             // true until the scene timer has fired
  bool fourthcheck = false;             // arms the ad layer's start (the pop-up's close re-arms it)
  bool admanagercreated = false;        // the ad manager exists and no home ad was shown from it yet
  bool fbNativeCalled = false;          // the medium native panel was requested
  bool StartAppCalled = false;          // the splash interstitial chain has run
  std::string ShowstartAppFlag = "no";  // status text; nothing reads it

  // The live controller: set when its scene starts, empty once that object is gone.
  ql::Ref<ql::Object> controllerObject;
  StartupControls* controls = nullptr;
};

// The SDK's identifier fields, every one empty (nullopt) until a document fills it, in the order
// the maker's tool prints them (AdDelayValue, which starts as "1", comes last).
#define QUILLON_AD_ID_FIELDS(X) \
  X(AdmobBannerID)              \
  X(AdmobNormalBannerID)        \
  X(AdmobBigBannerID)           \
  X(AdmobPanalBigBannerID)      \
  X(AdmobLoadingBigBannerID)    \
  X(AdmobInterID)               \
  X(AdmobInter_CustomID)        \
  X(AdmobInter_HighID)          \
  X(AdmobVideoID)               \
  X(LeadboltAppTrackerID)       \
  X(HeyZapPublisherKey)         \
  X(FlurryID)                   \
  X(PackageName)                \
  X(GoogleAnalyticsID)          \
  X(AppName)                    \
  X(AppBundleID)                \
  X(UnityAdID)                  \
  X(StartAppID)                 \
  X(AdmobNative)                \
  X(FBAnalyticID)               \
  X(FBVideoID)                  \
  X(FBVideoID_Custom)           \
  X(FBVideoID_All)              \
  X(FBBannerID)                 \
  X(FBNativeID)                 \
  X(FBNativeLoadingID)          \
  X(FBNativeExitID)             \
  X(FBNativePauseID)            \
  X(FBNativeSucessID)           \
  X(FBNativeFailID)             \
  X(FBNativeFullScreenID)       \
  X(FBInterID)                  \
  X(FBInter_CustomID)           \
  X(FBInter_AllID)              \
  X(FBInterPanelID)             \
  X(FBInterPanel_CustomID)      \
  X(FBInterPanel_AllID)         \
  X(FBInterExitID)              \
  X(FBInterExit_CustomID)       \
  X(FBInterExit_AllID)          \
  X(ChartAppID)                 \
  X(ChartSignID)                \
  X(FBNativeID_Custom)          \
  X(FBNativeLoadingID_Custom)   \
  X(FBNativeExitID_Custom)      \
  X(FBNativePauseID_Custom)     \
  X(FBNativeSucessID_Custom)    \
  X(FBNativeFailID_Custom)      \
  X(FBNativeID_All)             \
  X(FBNativeLoadingID_All)      \
  X(FBNativeExitID_All)         \
  X(FBNativePauseID_All)        \
  X(FBNativeSucessID_All)       \
  X(FBNativeFailID_All)         \
  X(IronSourceId)               \
  X(AppLovinId)                 \
  X(NativeTitle)                \
  X(NativeBodyText)             \
  X(NativeGameName)             \
  X(NativeURL)                  \
  X(LocalNativeGameName)        \
  X(LocalNativeURL)

// Ad unit identifiers, network keys and native pop-up texts (AdIDs' fields).
struct AdIdentifiers {
#define QUILLON_AD_ID_FIELD(name) NullableString name;
  QUILLON_AD_ID_FIELDS(QUILLON_AD_ID_FIELD)
#undef QUILLON_AD_ID_FIELD
  NullableString AdDelayValue = std::string("1");
  int NativePopupCount = 0;
  int LocalNativePopupCount = 0;
};

// The SDK's own switches (UtilsZebSdk's fields).
struct SdkSwitches {
  bool isDebugOn = false;                       // the SDK debug log; off in the shipped flow
  std::string appRateKey = "ZEBAppRatedOrNot";  // preference key of the rating flag
};

// The native ad panels' shared flags (NativeAdTest's fields).
struct NativeAdFlags {
  bool native_Start = false;   // native ads may start
  bool NativeLoaded = false;   // a native ad has loaded
  bool nativeShowing = false;  // a load waits for the house image to close
  bool IsPanelShowing = false;
};

// The house ads' flags and loaded texts across scenes.
struct HouseAdFlags {
  bool isLoadingScene = false;   // the full-screen image is shown over the start-up or loading flow
  bool HomeadIsShowing = false;  // the full-screen image is on screen
  bool mainmenufirst = true;     // the main menu has not been entered yet in this run
  int firstcount = 0;            // the consent controller's runs
  std::string privacyResult;     // the privacy policy screen's decrypted text
  bool privacyChecked = false;   // that text has been loaded once in this run
  std::string privacy_Content;   // the privacy loader's decrypted text

  // Product names the promotion cache refused (each is warned about once).
  std::set<std::string> refusedCacheNames;
};

// The ad manager's events and the house-ad stock it asks (AdsMainManagerController's and
// HouseAdStock's fields), the AdMob adapter's network objects and the native panel's hooks into it
// (AdsManagerMainMenu's and AdmobNativePanelLink's), and the call helper's panel flag.
struct AdLayerState {
  std::function<int()> gifCount;                   // GIFs held by the GIF cache
  std::function<bool()> fullScreenFirstAvailable;  // the first full-screen image is ready
  AdEvent crossbtn;                                // a house full-screen ad was closed
  AdEvent videocomplete;                           // a rewarded video earned its reward
  std::function<void()> setAdmobFail;
  std::function<bool()> fbFail;
  std::function<void()> showGif;
  std::function<ql::Routine()> ReadyToNative;
  std::shared_ptr<ql::ads::admob::BannerView> bannerView;      // smart banner
  std::shared_ptr<ql::ads::admob::BannerView> nml_bannerView;  // normal banner
  std::shared_ptr<ql::ads::admob::BannerView> big_bannerView;  // medium rectangle
  std::shared_ptr<ql::ads::admob::InterstitialAd> InterstitialView;
  std::shared_ptr<ql::ads::admob::RewardBasedVideoAd> rewardBasedVideo;
  bool IsBigBannerShowing = false;  // the big banner is wanted on screen
  bool PanelActivate = false;       // AdCallingHelper's: a placement panel asked for the big banner
};

// The product's name, as setConfig and the feedback mail give it.
inline constexpr const char* kProductName = "Quillon";

// AGameUtils' texts and CustomAnalytics' consent value.
struct GameUtilsState {
  std::string PRODUCT_NAME = kProductName;
  std::string PACKAGE_NAME = ql::android::kPackageName;
  std::string EMAIL_VERSION = "1.0";
  std::string EMAIL_ID;
  std::string MORE_APPS_DN;
  std::string FLURRY_ID;
  int ConsentValue = -1;  // -1 until read
};

class AdService;

// The SDK's configuration as the documents leave it: addresses, switches, cross-promotion lists,
// the order list and the fetch progress (QuillonAds' fields, by the same names).
struct SdkConfig {
  std::string ZEB_SDK_Version = "Version 3.4 Updated on 30/9/2015";
  NullableString dataObj;   // plain text of the last document handed to the parser
  bool isDataRead = false;  // a fetched document has been parsed (guards setDataObj)
  NullableString packageName;
  std::shared_ptr<const ql::XmlDocument> xmlObj;
  void* exitClass = nullptr;
  void* exitClassObject = nullptr;
  void* zebPluginUtils = nullptr;
  void* activityContext = nullptr;
  void* androidJC = nullptr;
  void* crossPromo_activity = nullptr;
  void* crossPromoClass = nullptr;
  std::optional<std::vector<std::string>> mAdData;  // not used
  std::string PackageA, PackageB, PackageC, PackageD, PackageE;
  std::string PackageF, PackageG, PackageH, PackageI, PackageJ;
  std::string DN;   // stays "" (the document's "DN" goes to AGameUtils::MORE_APPS_DN)
  std::string UR;   // address of the global document
  std::string AUR;  // address of the account document
  std::string GUR;  // scratch value of the address filters
  bool AdmobBigBanner = false;
  bool AdmobBigBannerSplash = true, AdmobBigBannerLoading = true, AdmobBigBannerPanel = true;
  bool Ad_RoundRobin = false, BannerAd_RoundRobin = false, VideoAd_RoundRobin = false;
  bool AdmobFill = false;
  bool FBloadingFill = false, FBpanelFill = false, FBSplashFill = false, FBLevelFill = false;
  bool FBPauseFill = false, FBSucessFill = false;
  bool FBFailFill = false, FBExitFill = false, FBClickFill = false;
  std::string FBClickFillAdjustLoading, FBClickFillAdjustSplash, FBClickFillAdjustPanal;
  std::string FBBannerClickFillAdjust;
  bool FBClickLoadingFill = false, FBClickPanelFill = false;
  bool FBDelayFill = false, FBDelayLoadingFill = false, FBDelayPanelFill = false;
  bool FBBtnInteractableFill = false;
  bool AD_DailyRewardFlag = false, RatePanelMainD = false, AD_FullScreenHomeFlag = false;
  bool AD_NativePopupFlag = false;
  bool AD_WellcomeRewardFlag = false, AD_DisableStartApp = false, AD_DisableMopub = false;
  bool NativeLocalFlag = false;
  bool OverrideFlag = false;
  std::array<NullableString, 10> arrpackages;  // other platforms: PackageA ... PackageJ
  std::vector<std::string> arlist;             // Android: icon addresses, apps not installed
  std::vector<std::string> arlistgif;          // GIF icon addresses, apps not installed
  std::vector<std::string> arlistfullinster;   // full-screen image addresses, apps not installed
  std::optional<std::vector<NullableString>> NativeGameNamePopupList, NativeGameLinkPopupList;
  std::optional<std::vector<NullableString>> LocalNativeGameNamePopupList, LocalNativeGameLinkPopupList;
  bool isBackFilledEnabled = false;
  NullableString CrossPromoPackages;  // "PackageA*...*PackageE"; only logged
  int BannerTopLeftPosition = 1, BannerTopRightPosition = 2, BannerBottomLeftPosition = 3;
  int BannerBottomRightPosition = 4;
  bool bannerInitialized = false;  // not used
  int ScreenOrientation_Landscape = 1, ScreenOrientation_Portrait = 2, Current_ScreenOrientation = 1;
  bool HaltEverything = false;  // no connectivity at the last setConfig
  int isadIDS_loadcounter = 0;  // 0 pending, 1 failed or halted, 2 received
  bool quillonAdsSdk_initialized = false;
  NativeInsterAdOrder ni;
  bool mLoadBannersbyDefault = false, callInterAfterDataRead = false, areAnalyticsInitialized = false;
  NullableString mFirstAdPlace, mFirstInterAdPlace;
  IuserInIcentivizedCallback* callbackObj = nullptr;
  NullableString storedStartAppID;
};

struct State {
  StartupState startup;
  AdIdentifiers ids;
  SdkConfig config;
  SdkSwitches zeb;
  NativeAdFlags native;
  HouseAdFlags houseAds;
  AdLayerState adLayer;
  GameUtilsState gameUtils;
  AdService* adService = nullptr;  // what gameplay asks of the ad layer (sdk/ad_service.h)
};

// Owns the state while it lives. The first owner constructs the State; an owner made while
// another is alive (an App started inside a test) starts it afresh, as a new run would, and
// leaves it to the outer owner when it ends; the last owner's end destroys it.
class StateOwner {
 public:
  StateOwner();
  ~StateOwner();
  StateOwner(const StateOwner&) = delete;
  StateOwner& operator=(const StateOwner&) = delete;
};

// The live state. With no owner alive a debug build stops here with a message.
State& state();
// True while an owner is alive.
bool hasState();
// Destroys the State and constructs a new one in its place (an owner must be alive).
void resetState();
// The process's first state again: every platform static (ql::resetAllStatics) and a new State.
void resetAll();
// The fixed place the State lives in, alive or not: only for binding the static names'
// references when the program starts (reaching through them needs an owner).
State& stateStorage();

// The live start-up controller; throws ql::MissingObjectError when there is none (the ad
// code's guard turns that into its one "Ads Not Initialized" line, as for any missing instance).
StartupControls& startupController();
void setStartupController(ql::Object& object, StartupControls& controls);

}  // namespace quillon::sdk
