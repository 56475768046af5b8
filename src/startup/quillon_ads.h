// QuillonAds: the static state of the ad SDK, the start of a document fetch and the parser that
// copies a configuration document into that state.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xml.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"

namespace quillon {

class NetworkHandler;
class ConfigDiagnostics;

// Receiver of a completed rewarded video (nothing in the game assigns one).
class IuserInIcentivizedCallback {
 public:
  virtual ~IuserInIcentivizedCallback() = default;
  virtual void incentivizeUsers() = 0;
};

// The SDK's operations over its configuration. The fields are references into
// quillon::sdk::state().config (their first values are written there); reset() and
// quillon::sdk::resetState() put a new one in its place.
class QuillonAds {
 public:
  QuillonAds() = delete;

  // ---- SDK identity and the document handed to the parser
  static std::string& ZEB_SDK_Version;
  static NullableString& dataObj;  // plain text of the last document handed to the parser
  static bool& isDataRead;         // a fetched document has been parsed (guards setDataObj)
  static NullableString& packageName;
  // The root of the last parsed document (the document is kept alive with it).
  static std::shared_ptr<const ql::XmlDocument>& xmlObj;

  // Android plug-in handles the SDK declares; nothing on this platform layer uses them.
  static void*& exitClass;
  static void*& exitClassObject;
  static void*& zebPluginUtils;
  static void*& activityContext;
  static void*& androidJC;
  static void*& crossPromo_activity;
  static void*& crossPromoClass;
  static std::optional<std::vector<std::string>>& mAdData;  // not used

  // ---- addresses
  static std::string &PackageA, &PackageB, &PackageC, &PackageD, &PackageE;
  static std::string &PackageF, &PackageG, &PackageH, &PackageI, &PackageJ;
  static std::string& DN;   // stays "" (the document's "DN" goes to AGameUtils::MORE_APPS_DN)
  static std::string& UR;   // address of the global document
  static std::string& AUR;  // address of the account document
  static std::string& GUR;  // scratch value of the address filters

  // ---- switches
  static bool& AdmobBigBanner;
  static bool &AdmobBigBannerSplash, &AdmobBigBannerLoading, &AdmobBigBannerPanel;
  static bool &Ad_RoundRobin, &BannerAd_RoundRobin, &VideoAd_RoundRobin;
  static bool& AdmobFill;
  static bool &FBloadingFill, &FBpanelFill, &FBSplashFill, &FBLevelFill, &FBPauseFill, &FBSucessFill;
  static bool &FBFailFill, &FBExitFill, &FBClickFill;
  static std::string &FBClickFillAdjustLoading, &FBClickFillAdjustSplash, &FBClickFillAdjustPanal;
  static std::string& FBBannerClickFillAdjust;
  static bool &FBClickLoadingFill, &FBClickPanelFill;
  static bool &FBDelayFill, &FBDelayLoadingFill, &FBDelayPanelFill, &FBBtnInteractableFill;
  static bool &AD_DailyRewardFlag, &RatePanelMainD, &AD_FullScreenHomeFlag, &AD_NativePopupFlag;
  static bool &AD_WellcomeRewardFlag, &AD_DisableStartApp, &AD_DisableMopub, &NativeLocalFlag;
  static bool& OverrideFlag;

  // ---- cross-promotion
  static std::array<NullableString, 10>& arrpackages;            // other platforms: PackageA ... PackageJ
  static std::vector<std::string>& arlist;                       // Android: icon addresses, apps not installed
  static std::vector<std::string>& arlistgif;                    // GIF icon addresses, apps not installed
  static std::vector<std::string>& arlistfullinster;             // full-screen image addresses, apps not installed
  using PopupList = std::optional<std::vector<NullableString>>;  // null until a document sets it
  static PopupList &NativeGameNamePopupList, &NativeGameLinkPopupList;
  static PopupList &LocalNativeGameNamePopupList, &LocalNativeGameLinkPopupList;
  static bool& isBackFilledEnabled;
  static NullableString& CrossPromoPackages;  // "PackageA*...*PackageE"; only logged

  // ---- banner positions and orientation codes
  static int &BannerTopLeftPosition, &BannerTopRightPosition, &BannerBottomLeftPosition, &BannerBottomRightPosition;
  static bool& bannerInitialized;  // not used
  static int &ScreenOrientation_Landscape, &ScreenOrientation_Portrait, &Current_ScreenOrientation;

  // ---- fetch progress
  static bool& HaltEverything;      // no connectivity at the last setConfig
  static int& isadIDS_loadcounter;  // 0 pending, 1 failed or halted, 2 received
  static bool& quillonAdsSdk_initialized;

  // ---- the order list (ni.idnetowrk.adnetwork)
  static NativeInsterAdOrder& ni;

  // ---- declared by the SDK, not used
  static bool &mLoadBannersbyDefault, &callInterAfterDataRead, &areAnalyticsInitialized;
  static NullableString &mFirstAdPlace, &mFirstInterAdPlace;
  static IuserInIcentivizedCallback*& callbackObj;

  // ---- operations
  // Checks connectivity and starts the fetch of the document of the current stage through
  // networkHandObj. Without connectivity: counter 1, the start-up home-ad cover hidden, and
  // nothing is fetched.
  static void setConfig(bool debugMode, const std::string& mpackageName, const std::string& AppName,
                        const std::string& AppBundleVersion, const std::shared_ptr<NetworkHandler>& networkHandObj,
                        int screen_Orientation);
  // Outcome of a fetch: nullopt is a failure (counter 1); a text is decrypted and parsed
  // (counter 2, set before the decryption so it stays 2 when that fails).
  static void init(const NullableString& data);
  // Parses a fetched plain document, the account document only once per process.
  static void setDataObj(const std::string& obj);
  // Parses the local plain document.
  static void temp_parsingxml(const std::string& obj);
  static void readDataLocally() {}
  // Loads dataObj as XML and runs getIDs. Throws ql::XmlError on a malformed document.
  static void ParseJson();
  // Copies xmlObj into the SDK state. Throws ConfigParseError where a document cannot be used;
  // what was stored before stays. With diagnostics, problems are collected instead and the walk
  // goes on to the end of the element (the maker's check).
  static void getIDs();
  static void getIDs(ConfigDiagnostics* diagnostics);

  static std::string decryptID(const std::string& val);
  static void setdata_orderstring(int mp_id, const std::string& settempadorderstring);
  // Several placements' orders at once, with the result of setting them one after the other in
  // this sequence (each placement's records move to the end), in one pass over the list.
  static void setdata_orderstrings(std::span<const std::pair<int, std::string_view>> orders);
  // The last path segment of an address without its extension; nullopt when there is none.
  static NullableString GetProductName(const std::string& getstringname);
  // The same as a view into address (the parser's filters, which copy nothing they drop).
  static std::optional<std::string_view> productNameOf(std::string_view address) {
    const std::string_view name = productNameIn(address);
    if (!name.data()) return std::nullopt;
    return name;
  }
  // The same again for the filters' loop: a view whose data() is null when there is no name (an
  // empty name points into address). A view comes back in registers, an optional through memory.
  static std::string_view productNameIn(std::string_view address) {
    // An address with a '/' whose last segment has a '.': that segment up to its last '.'.
    // (Any other shape has no name, whether or not a '.' stands elsewhere.) Two backward
    // searches, as this runs for every address of every document.
    if (address.empty()) return {};
    const char* const begin = address.data();
    const auto* slash = static_cast<const char*>(memrchr(begin, '/', address.size()));
    if (!slash) return {};
    const char* const segment = slash + 1;
    const auto segmentSize = static_cast<std::size_t>(begin + address.size() - segment);
    const auto* dot = segmentSize ? static_cast<const char*>(memrchr(segment, '.', segmentSize)) : nullptr;
    if (!dot) return {};
    return std::string_view(segment, static_cast<std::size_t>(dot - segment));
  }
  // Whether a product name may name a cache file: letters, digits, '.', '_' and '-' only, 1 to
  // kMaxProductNameBytes bytes, no "..", not starting with '.' or '-' (so no separator, NUL or
  // control byte either). Callers that build a cache path from an outside address check this.
  static constexpr std::size_t kMaxProductNameBytes = 128;
  static bool isSafeProductName(const std::string& name);
  static bool isapppresent(const std::string& appname);
  static void InitializeAllAdNetworks();
  // The "StartAppID" value this process last found or put in the store (nullopt: not known).
  static NullableString& storedStartAppID;
  static void VideoAdRewardedEvent(int amount);
  static NullableString getaddsurlpackage();
  static std::string getUniqueID();

  // Returns every member to its first value.
  static void reset();
};

}  // namespace quillon
