// QuillonAds: the SDK's static state, the start of a fetch, the parse of a document and the
// small helpers (identifier unscrambling, product names, installed apps, unique identifier).
#include "startup/quillon_ads.h"

#include <chrono>
#include <ctime>

#include "platform/analytics.h"
#include "platform/android.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "sdk/state.h"
#include "startup/agame_utils.h"
#include "startup/config_table.h"
#include "startup/network_handler.h"
#include "startup/string_cipher.h"
#include "startup/utils_zeb_sdk.h"

namespace quillon {

// ---- fields: references into the shared state ----------------------------------------------

std::string& QuillonAds::ZEB_SDK_Version = quillon::sdk::stateStorage().config.ZEB_SDK_Version;
// Each reference is bound once, during static initialisation, and cannot be bound to another
// object afterwards. stateStorage() therefore has to hand out the same long-lived object at every
// call, and a static initialiser elsewhere that runs earlier than these lines would find the
// references unbound.
NullableString& QuillonAds::dataObj = quillon::sdk::stateStorage().config.dataObj;
bool& QuillonAds::isDataRead = quillon::sdk::stateStorage().config.isDataRead;
NullableString& QuillonAds::packageName = quillon::sdk::stateStorage().config.packageName;
std::shared_ptr<const ql::XmlDocument>& QuillonAds::xmlObj = quillon::sdk::stateStorage().config.xmlObj;
void*& QuillonAds::exitClass = quillon::sdk::stateStorage().config.exitClass;
void*& QuillonAds::exitClassObject = quillon::sdk::stateStorage().config.exitClassObject;
void*& QuillonAds::zebPluginUtils = quillon::sdk::stateStorage().config.zebPluginUtils;
void*& QuillonAds::activityContext = quillon::sdk::stateStorage().config.activityContext;
void*& QuillonAds::androidJC = quillon::sdk::stateStorage().config.androidJC;
void*& QuillonAds::crossPromo_activity = quillon::sdk::stateStorage().config.crossPromo_activity;
void*& QuillonAds::crossPromoClass = quillon::sdk::stateStorage().config.crossPromoClass;
std::optional<std::vector<std::string>>& QuillonAds::mAdData = quillon::sdk::stateStorage().config.mAdData;
std::string& QuillonAds::PackageA = quillon::sdk::stateStorage().config.PackageA;
std::string& QuillonAds::PackageB = quillon::sdk::stateStorage().config.PackageB;
std::string& QuillonAds::PackageC = quillon::sdk::stateStorage().config.PackageC;
std::string& QuillonAds::PackageD = quillon::sdk::stateStorage().config.PackageD;
std::string& QuillonAds::PackageE = quillon::sdk::stateStorage().config.PackageE;
std::string& QuillonAds::PackageF = quillon::sdk::stateStorage().config.PackageF;
std::string& QuillonAds::PackageG = quillon::sdk::stateStorage().config.PackageG;
std::string& QuillonAds::PackageH = quillon::sdk::stateStorage().config.PackageH;
std::string& QuillonAds::PackageI = quillon::sdk::stateStorage().config.PackageI;
std::string& QuillonAds::PackageJ = quillon::sdk::stateStorage().config.PackageJ;
std::string& QuillonAds::DN = quillon::sdk::stateStorage().config.DN;
std::string& QuillonAds::UR = quillon::sdk::stateStorage().config.UR;
std::string& QuillonAds::AUR = quillon::sdk::stateStorage().config.AUR;
std::string& QuillonAds::GUR = quillon::sdk::stateStorage().config.GUR;
bool& QuillonAds::AdmobBigBanner = quillon::sdk::stateStorage().config.AdmobBigBanner;
bool& QuillonAds::AdmobBigBannerSplash = quillon::sdk::stateStorage().config.AdmobBigBannerSplash;
bool& QuillonAds::AdmobBigBannerLoading = quillon::sdk::stateStorage().config.AdmobBigBannerLoading;
bool& QuillonAds::AdmobBigBannerPanel = quillon::sdk::stateStorage().config.AdmobBigBannerPanel;
bool& QuillonAds::Ad_RoundRobin = quillon::sdk::stateStorage().config.Ad_RoundRobin;
bool& QuillonAds::BannerAd_RoundRobin = quillon::sdk::stateStorage().config.BannerAd_RoundRobin;
bool& QuillonAds::VideoAd_RoundRobin = quillon::sdk::stateStorage().config.VideoAd_RoundRobin;
bool& QuillonAds::AdmobFill = quillon::sdk::stateStorage().config.AdmobFill;
bool& QuillonAds::FBloadingFill = quillon::sdk::stateStorage().config.FBloadingFill;
bool& QuillonAds::FBpanelFill = quillon::sdk::stateStorage().config.FBpanelFill;
bool& QuillonAds::FBSplashFill = quillon::sdk::stateStorage().config.FBSplashFill;
bool& QuillonAds::FBLevelFill = quillon::sdk::stateStorage().config.FBLevelFill;
bool& QuillonAds::FBPauseFill = quillon::sdk::stateStorage().config.FBPauseFill;
bool& QuillonAds::FBSucessFill = quillon::sdk::stateStorage().config.FBSucessFill;
bool& QuillonAds::FBFailFill = quillon::sdk::stateStorage().config.FBFailFill;
bool& QuillonAds::FBExitFill = quillon::sdk::stateStorage().config.FBExitFill;
bool& QuillonAds::FBClickFill = quillon::sdk::stateStorage().config.FBClickFill;
std::string& QuillonAds::FBClickFillAdjustLoading = quillon::sdk::stateStorage().config.FBClickFillAdjustLoading;
std::string& QuillonAds::FBClickFillAdjustSplash = quillon::sdk::stateStorage().config.FBClickFillAdjustSplash;
std::string& QuillonAds::FBClickFillAdjustPanal = quillon::sdk::stateStorage().config.FBClickFillAdjustPanal;
std::string& QuillonAds::FBBannerClickFillAdjust = quillon::sdk::stateStorage().config.FBBannerClickFillAdjust;
bool& QuillonAds::FBClickLoadingFill = quillon::sdk::stateStorage().config.FBClickLoadingFill;
bool& QuillonAds::FBClickPanelFill = quillon::sdk::stateStorage().config.FBClickPanelFill;
bool& QuillonAds::FBDelayFill = quillon::sdk::stateStorage().config.FBDelayFill;
bool& QuillonAds::FBDelayLoadingFill = quillon::sdk::stateStorage().config.FBDelayLoadingFill;
bool& QuillonAds::FBDelayPanelFill = quillon::sdk::stateStorage().config.FBDelayPanelFill;
bool& QuillonAds::FBBtnInteractableFill = quillon::sdk::stateStorage().config.FBBtnInteractableFill;
bool& QuillonAds::AD_DailyRewardFlag = quillon::sdk::stateStorage().config.AD_DailyRewardFlag;
bool& QuillonAds::RatePanelMainD = quillon::sdk::stateStorage().config.RatePanelMainD;
bool& QuillonAds::AD_FullScreenHomeFlag = quillon::sdk::stateStorage().config.AD_FullScreenHomeFlag;
bool& QuillonAds::AD_NativePopupFlag = quillon::sdk::stateStorage().config.AD_NativePopupFlag;
bool& QuillonAds::AD_WellcomeRewardFlag = quillon::sdk::stateStorage().config.AD_WellcomeRewardFlag;
bool& QuillonAds::AD_DisableStartApp = quillon::sdk::stateStorage().config.AD_DisableStartApp;
bool& QuillonAds::AD_DisableMopub = quillon::sdk::stateStorage().config.AD_DisableMopub;
bool& QuillonAds::NativeLocalFlag = quillon::sdk::stateStorage().config.NativeLocalFlag;
bool& QuillonAds::OverrideFlag = quillon::sdk::stateStorage().config.OverrideFlag;
// A null entry is a valid state here, and getaddsurlpackage hands it to its caller unchanged. The
// array size and the bounds of the random pick in that method must change together.
std::array<NullableString, 10>& QuillonAds::arrpackages = quillon::sdk::stateStorage().config.arrpackages;
std::vector<std::string>& QuillonAds::arlist = quillon::sdk::stateStorage().config.arlist;
std::vector<std::string>& QuillonAds::arlistgif = quillon::sdk::stateStorage().config.arlistgif;
std::vector<std::string>& QuillonAds::arlistfullinster = quillon::sdk::stateStorage().config.arlistfullinster;
QuillonAds::PopupList& QuillonAds::NativeGameNamePopupList =
    quillon::sdk::stateStorage().config.NativeGameNamePopupList;
QuillonAds::PopupList& QuillonAds::NativeGameLinkPopupList =
    quillon::sdk::stateStorage().config.NativeGameLinkPopupList;
QuillonAds::PopupList& QuillonAds::LocalNativeGameNamePopupList =
    quillon::sdk::stateStorage().config.LocalNativeGameNamePopupList;
QuillonAds::PopupList& QuillonAds::LocalNativeGameLinkPopupList =
    quillon::sdk::stateStorage().config.LocalNativeGameLinkPopupList;
bool& QuillonAds::isBackFilledEnabled = quillon::sdk::stateStorage().config.isBackFilledEnabled;
NullableString& QuillonAds::CrossPromoPackages = quillon::sdk::stateStorage().config.CrossPromoPackages;
int& QuillonAds::BannerTopLeftPosition = quillon::sdk::stateStorage().config.BannerTopLeftPosition;
int& QuillonAds::BannerTopRightPosition = quillon::sdk::stateStorage().config.BannerTopRightPosition;
int& QuillonAds::BannerBottomLeftPosition = quillon::sdk::stateStorage().config.BannerBottomLeftPosition;
int& QuillonAds::BannerBottomRightPosition = quillon::sdk::stateStorage().config.BannerBottomRightPosition;
bool& QuillonAds::bannerInitialized = quillon::sdk::stateStorage().config.bannerInitialized;
int& QuillonAds::ScreenOrientation_Landscape = quillon::sdk::stateStorage().config.ScreenOrientation_Landscape;
int& QuillonAds::ScreenOrientation_Portrait = quillon::sdk::stateStorage().config.ScreenOrientation_Portrait;
int& QuillonAds::Current_ScreenOrientation = quillon::sdk::stateStorage().config.Current_ScreenOrientation;
// setConfig derives this from connectivity at every call. While it is true, init and setDataObj
// return without parsing, but temp_parsingxml does not look at it, so the local document can still
// be read offline.
bool& QuillonAds::HaltEverything = quillon::sdk::stateStorage().config.HaltEverything;
// Written by setConfig and init, and read by getIDs, where a value other than 0 is the condition
// for leaving the account stage. getIDs then sets it back to 0, ready for the next fetch.
int& QuillonAds::isadIDS_loadcounter = quillon::sdk::stateStorage().config.isadIDS_loadcounter;
bool& QuillonAds::quillonAdsSdk_initialized = quillon::sdk::stateStorage().config.quillonAdsSdk_initialized;
NativeInsterAdOrder& QuillonAds::ni = quillon::sdk::stateStorage().config.ni;
bool& QuillonAds::mLoadBannersbyDefault = quillon::sdk::stateStorage().config.mLoadBannersbyDefault;
bool& QuillonAds::callInterAfterDataRead = quillon::sdk::stateStorage().config.callInterAfterDataRead;
bool& QuillonAds::areAnalyticsInitialized = quillon::sdk::stateStorage().config.areAnalyticsInitialized;
NullableString& QuillonAds::mFirstAdPlace = quillon::sdk::stateStorage().config.mFirstAdPlace;
NullableString& QuillonAds::mFirstInterAdPlace = quillon::sdk::stateStorage().config.mFirstInterAdPlace;
IuserInIcentivizedCallback*& QuillonAds::callbackObj = quillon::sdk::stateStorage().config.callbackObj;
NullableString& QuillonAds::storedStartAppID = quillon::sdk::stateStorage().config.storedStartAppID;

// Assigns a new value into the existing config object instead of replacing the object, so the
// references above stay bound and see the first values at once.
void QuillonAds::reset() { quillon::sdk::state().config = quillon::sdk::SdkConfig{}; }

namespace {

// The ad analytics event: a Facebook app event of value 1 while that SDK is initialised, then a
// Flurry event of the same name.
void adAnalyticsEvent(const std::string& name) {
  if (ql::analytics::facebookIsInitialized()) ql::analytics::facebookEvent(name, 1.0);
  ql::analytics::flurryEvent(name);
}

}  // namespace

// ---- fetch ------------------------------------------------------------------------------------

void QuillonAds::setConfig(bool debugMode, const std::string& mpackageName, const std::string& AppName,
                           const std::string& AppBundleVersion, const std::shared_ptr<NetworkHandler>& networkHandObj,
                           int screen_Orientation) {
  // The orientation, the halt flag and the debug flag are stored before the connectivity check, so
  // they are current even when the call ends early. The package name and the AdIDs values keep
  // their earlier contents in that case.
  Current_ScreenOrientation = screen_Orientation;
  ql::log::info("ZEB SDK::" + ZEB_SDK_Version);
  // Worked out afresh at every call, so a later setConfig with a connection lifts the halt left by
  // an earlier one.
  HaltEverything = !UtilsZebSdk::isInternetConnected();
  UtilsZebSdk::isDebugOn = debugMode;
  if (HaltEverything) {
    isadIDS_loadcounter = 1;
    quillon::sdk::startupController().hideHomeAdCover();
    ql::log::info("ZEB SDK::Internet not Available. Dont Expect any ads.");
    return;
  }
  // Checked only once a fetch is really going to start: without connectivity the method has
  // already returned, and a null handler is accepted there.
  if (!networkHandObj) throw ql::MissingObjectError("setConfig without a network handler");
  // The address is chosen before Package is called with the name, so the request belongs to the
  // stage that is current now.
  networkHandObj->seturl();
  packageName = mpackageName;
  networkHandObj->Package(mpackageName);
  AdIDs::AppName = AppName;
  AdIDs::AppBundleID = AppBundleVersion;
}

// The fetch's end point: a text goes through decryption to setDataObj, then ParseJson and getIDs,
// all within this call. After a halt nothing happens, and the counter keeps the 1 that setConfig
// gave it.
void QuillonAds::init(const NullableString& data) {
  if (HaltEverything) return;
  if (!data) {
    isadIDS_loadcounter = 1;
    return;
  }
  // Must come before the parse, because getIDs moves from the account stage to the global one only
  // when the counter is not 0, and clears it there. Setting it afterwards would leave the stage at
  // account and the counter at 2.
  isadIDS_loadcounter = 2;
  // Decrypt throws CipherError on a text it cannot use. setDataObj is then not reached, so
  // dataObj, xmlObj and the stage stay as the previous document left them.
  setDataObj(StringCipher::Decrypt(*data, AGameUtils::Cipher_Passwords()));
}

void QuillonAds::setDataObj(const std::string& obj) {
  // In the global stage the guard is lifted first, so every global document is parsed, however
  // many arrive. In the other stages a second document is dropped once one has been read.
  if (quillon::sdk::state().startup.xmltype == XML::Global) isDataRead = false;
  if (HaltEverything) return;
  UtilsZebSdk::Log("Setting Data for Parsing.");
  if (isDataRead) {
    UtilsZebSdk::Log("Data Already Set...");
    return;
  }
  dataObj = obj;
  // Set before the parse, so a document that makes ParseJson throw still counts as read. Outside
  // the global stage, a further document is then turned away by the check above.
  isDataRead = true;
  ParseJson();
  UtilsZebSdk::Log("Successfully Read::::");
}

// Goes round both the halt check and the isDataRead guard and leaves that flag alone, so reading
// the local document does not make setDataObj refuse the account document fetched later.
void QuillonAds::temp_parsingxml(const std::string& obj) {
  dataObj = obj;
  ParseJson();
}

// ---- parse --------------------------------------------------------------------------------------

void QuillonAds::ParseJson() {
  // A view of the text, not value_or's copy: the reader takes the one copy it keeps.
  xmlObj = std::make_shared<const ql::XmlDocument>(
      ql::XmlDocument::parse(dataObj ? std::string_view(*dataObj) : std::string_view()));
  // Reached only when the text was well formed. If the parse throws, xmlObj still points to the
  // previous document although dataObj already holds the new text; a null dataObj is parsed as an
  // empty text.
  getIDs();
}

void QuillonAds::getIDs() { getIDs(nullptr); }

// Applies each "IDs" element under the stage current at that moment and then advances the stage:
// local to account, account to global, and global stays. The change outlives the call, so it also
// decides how the next document is read. If applyElement throws, the steps after it are skipped,
// including the stage change and InitializeAllAdNetworks.
void QuillonAds::getIDs(ConfigDiagnostics* diagnostics) {
  switch (quillon::sdk::state().startup.xmltype) {
    case XML::AGlobal: ql::log::info("]]]]]]]]]]]]]]]]]]]]]]]]]   AACCOOUUNNTT ]]]]]]]]]]]]]]]]]]]]]]]]]]"); break;
    case XML::Local: ql::log::info("]]]]]]]]]]]]]]]]]]]]]]]]]]LLLOOOCCCAALLLL]]]]]]]]]]]]]]]]]]]]]]]]]]"); break;
    case XML::Global: ql::log::info("]]]]]]]]]]]]]]]]]]]]]]]]]]GGGLLLOOOBBBAAALLLL]]]]]]]]]]]]]]]]]]]]]]]]]]"); break;
  }
  const ql::XmlElement root = xmlObj ? xmlObj->root() : ql::XmlElement();
  int index = 0;
  for (const ql::XmlElement& element : root.childrenWithoutNamespace("IDs")) {
    // Read again for every element, because the end of the previous round may have changed it. In
    // a document with two elements that starts in the local stage, the first is applied as local
    // and the second as account. The copy keeps the checks below on the stage the element was
    // applied under.
    const XML stage = quillon::sdk::state().startup.xmltype;
    ++index;
    if (diagnostics) {
      diagnostics->beginElement(index, stage);
      // The collector gathers over the whole document, so only a rise in the count during this
      // element means that this element stopped the parse.
      const std::size_t stopsBefore = diagnostics->stopCount();
      config::checkAttributeNames(element, stage, *diagnostics);
      config::applyElement(element, stage, diagnostics);
      // The game's parse would have ended in this element: nothing after it happens.
      if (diagnostics->stopCount() > stopsBefore) return;
    } else {
      config::applyElement(element, stage, nullptr);
    }
    if (stage == XML::Global) {
      ql::log::info("Globalxml type complete");
      adAnalyticsEvent("OnlineGame XML Available");
    }
    if (stage == XML::Local) {
      // The local stage always leads on to the account stage, whatever the load counter holds,
      // since the local document does not come from a fetch.
      quillon::sdk::state().startup.xmltype = XML::AGlobal;
      ql::log::info("localadscomplete");
      adAnalyticsEvent("InGame XML Available");
    } else if (stage == XML::AGlobal && isadIDS_loadcounter != 0) {
      // Entered only for an account element with a non-zero counter, which init sets to 2 before
      // parsing. With the counter at 0 the stage stays at account. Clearing it marks the next
      // fetch, for the global document, as pending.
      quillon::sdk::state().startup.xmltype = XML::Global;
      isadIDS_loadcounter = 0;
      quillonAdsSdk_initialized = false;
      ql::log::info("Acount type complete");
      adAnalyticsEvent("Account XML Available");
    }
    if (UtilsZebSdk::isDebugOn) UtilsZebSdk::Log(CrossPromoPackages.value_or(""));
  }
  // Runs once per document and not per element, and also when the document had no "IDs" element at
  // all.
  InitializeAllAdNetworks();
}

// ---- helpers ------------------------------------------------------------------------------------

std::string QuillonAds::decryptID(const std::string& val) {
  if (val.size() < 5) {
    UtilsZebSdk::Log("Unable to Decrypt ID. Please verify the Encrypted IDs.");
    return "";
  }
  const bool even = val.size() % 2 == 0;
  const std::size_t bodyEnd = even ? val.size() - 1 : val.size();
  std::string out = val;
  for (std::size_t i = 1; i + 1 < bodyEnd; i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

// Wraps the single order in a span over a local pair, which is enough because the call below has
// finished with it before returning.
void QuillonAds::setdata_orderstring(int mp_id, const std::string& settempadorderstring) {
  const std::pair<int, std::string_view> one{mp_id, settempadorderstring};
  setdata_orderstrings({&one, 1});
}

// Each text is cut at its commas into one record per name, numbered from 0: "a,b" gives a at 0 and
// b at 1. The views must not point into the list's own strings, since those are overwritten while
// the texts are still being read.
void QuillonAds::setdata_orderstrings(std::span<const std::pair<int, std::string_view>> orders) {
  // The records of the placements being set go to the end of the list, the others keep their
  // order; the old records are then overwritten in place, so a document that arrives again
  // reuses their strings. A placement set twice keeps its last order only.
  std::vector<ADNetwork>& list = ni.idnetowrk.adnetwork;
  // The placements being set as a bit set (the table's numbers are small); any other number is
  // looked up in the list.
  std::uint64_t setBits = 0;
  bool others = false;
  for (const auto& o : orders) {
    // The range check comes first because shifting a 64-bit value by a negative amount or by 64
    // and more is undefined.
    if (o.first >= 0 && o.first < 64) setBits |= std::uint64_t{1} << o.first;
    else others = true;
  }
  auto isSet = [&](int mp_id) {
    if (mp_id >= 0 && mp_id < 64) return ((setBits >> mp_id) & 1u) != 0;
    // The test of others spares the search through orders when every number being set fitted into
    // the bit set.
    return others && std::any_of(orders.begin(), orders.end(), [mp_id](const auto& o) { return o.first == mp_id; });
  };
  // With records 1:a, 2:b, 1:c and a new order "x,y" for placement 1, only 2:b is kept and moves
  // to the front, so kept ends at 1. Swapping instead of overwriting leaves the old strings behind
  // it, where their storage can be used again.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!isSet(list[i].mp_id)) {
      if (i != kept) std::swap(list[i], list[kept]);
      ++kept;
    }
  // From here next is the write position: records before it are final, and those from it to the
  // end are spare. In the example x and y fill positions 1 and 2, and the list stays at three
  // records.
  std::size_t next = kept;
  for (std::size_t k = 0; k < orders.size(); ++k) {
    const auto& [mp_id, text] = orders[k];
    bool later = false;
    // Skipping the earlier of two entries also gives the sequence that setting them one by one
    // would give: for 1:x, 2:y, 1:z the result is 2:y, then 1:z.
    for (std::size_t j = k + 1; j < orders.size(); ++j) later = later || orders[j].first == mp_id;
    if (later) continue;
    int position = 0;
    std::size_t start = 0;
    // The body runs at least once, so an empty text still makes one record with an empty name. A
    // trailing comma does the same: "a," gives a at 0 and an empty name at 1.
    while (true) {
      const std::size_t comma = text.find(',', start);
      const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
      const std::string_view name = text.substr(start, end - start);
      if (next < list.size()) {
        list[next].mp_id = mp_id;
        list[next].network_adname.assign(name);
        list[next].netowrk_adorder = position;
      } else {
        // Used once the spare records have run out, that is when the new orders hold more names
        // than the old ones did.
        ni.addata(mp_id, std::string(name), position);
      }
      ++next;
      ++position;
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  // Cuts off the old records that were not needed when the new orders are shorter. The record
  // passed in is only the fill value resize would use for growing.
  list.resize(next, ADNetwork(0, "", 0));
}

// Copies the name, because the view points into the argument and must not outlive it.
// "icons/game.one.png" gives "game.one", "game.png" gives nullopt as it has no slash, and
// "icons/.png" gives an empty name, which is not the same as nullopt.
NullableString QuillonAds::GetProductName(const std::string& getstringname) {
  const auto name = productNameOf(getstringname);
  if (!name) return std::nullopt;
  return std::string(*name);
}

bool QuillonAds::isSafeProductName(const std::string& name) {
  // A leading dot would make a hidden file and a leading dash a name that reads as an option.
  if (name.empty() || name.size() > kMaxProductNameBytes || name.front() == '.' || name.front() == '-' ||
      name.find("..") != std::string::npos)
    return false;
  // Works on bytes and accepts ASCII only, so a letter such as é is refused through its UTF-8
  // bytes. "my-game_2" passes.
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Off Android the answer is false without any query, so there false means "not known to be
// installed" and not "checked and absent".
bool QuillonAds::isapppresent(const std::string& appname) {
  if (!ql::android::isAndroid()) return false;
  return ql::android::isAppInstalled(appname);
}

// Its effect is limited to bringing the document's StartAppID into the preference store; a missing
// id is treated as "".
void QuillonAds::InitializeAllAdNetworks() {
  // Every global document runs this; a store write is only paid when the value changes, and the
  // store is read only when the value differs from the one this process last saw stored there.
  // (A NUL byte stands for "not stored": no document value can hold one.)
  const std::string& value = AdIDs::StartAppID ? *AdIDs::StartAppID : std::string();
  if (storedStartAppID && *storedStartAppID == value) return;
  // The default differs from every document value, even from "". An empty id is therefore written
  // the first time too, instead of being taken for one already stored.
  if (ql::prefs().getString("StartAppID", std::string(1, '\0')) != value) ql::prefs().setString("StartAppID", value);
  // Recorded last, after the store is known to hold the value, so the early return above never
  // relies on a write that threw.
  storedStartAppID = value;
}

// callbackObj is a plain pointer that this class does not delete, so whoever sets it must keep the
// receiver alive until it is cleared. The amount plays no part in the reward.
void QuillonAds::VideoAdRewardedEvent(int /*amount*/) {
  if (!callbackObj) {
    UtilsZebSdk::Log("CallbackObj is Null..User will not be rewarded.");
    return;
  }
  callbackObj->incentivizeUsers();
  UtilsZebSdk::Log("The Video was successfully shown. User shall be rewarded.");
}

NullableString QuillonAds::getaddsurlpackage() {
  // Both bounds lie inside the ten entries, so the index is valid.
  return arrpackages[static_cast<std::size_t>(ql::random().range(0, 9))];
}

// A value is built at every call but stored only while the store has none. The first call fixes
// the identifier, and later calls return that stored text.
std::string QuillonAds::getUniqueID() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  std::tm utc{};
  localtime_r(&t, &local);
  gmtime_r(&t, &utc);
  // Milliseconds since 1 January of year 1, local time (the platform's ticks / 10 000).
  constexpr long long kEpochOffsetMs = 62135596800000LL;
  const long long unixMs = duration_cast<milliseconds>(now.time_since_epoch()).count();
  // tm_gmtoff is in seconds east of UTC, hence the factor 1000. At Unix time 0 with an offset of
  // 3600 the sum is 0 + 3600000 + 62135596800000 = 62135600400000.
  const long long localMs = unixMs + static_cast<long long>(local.tm_gmtoff) * 1000 + kEpochOffsetMs;
  char formatted[64];
  // Clock and date are taken in UTC, unlike the number before them: Unix time 0 gives "00:00 01
  // January,1970" in the C locale. The month name follows the process's locale.
  std::strftime(formatted, sizeof formatted, "%H:%M %d %B,%Y", &utc);
  const std::string value = std::to_string(localMs) + formatted;
  if (ql::prefs().getString("getUniqueIDs").empty()) ql::prefs().setString("getUniqueIDs", value);
  return ql::prefs().getString("getUniqueIDs");
}

}  // namespace quillon
