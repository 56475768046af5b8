// Quillonlocal: the start-up controller's hooks, per-frame steps, ad-layer start, splash chain,
// icon prefetch, loading words, disclaimer and the fetch callbacks; and its static state.
#include "launch/quillonlocal.h"

#include <fmt/format.h>

#include <exception>

#include "ads/ad_guard.h"
#include "ads/ads_fb_interstitial_controller.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "common/game_keys.h"
#include "houseads/full_inster_image_controller.h"
#include "houseads/full_inster_image_saver.h"
#include "houseads/native_ad_test.h"
#include "houseads/popup_view.h"
#include "houseads/privacy_text_getter.h"
#include "platform/analytics.h"
#include "platform/android.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/web.h"
#include "startup/agame_utils.h"
#include "startup/quillon_ads.h"
#include "startup/string_cipher.h"

namespace quillon {

// =============================================================================================
// Static state

XML& Quillonlocal::xmltype = quillon::sdk::stateStorage().startup.xmltype;
// Assigned in start, not in awake, so code that goes through it, such as onInternetChecked, has to
// run after start.
ql::Instance<Quillonlocal> Quillonlocal::Quillonlocal_ins;
bool& Quillonlocal::onetimecall = quillon::sdk::stateStorage().startup.onetimecall;
bool& Quillonlocal::onetimetimer = quillon::sdk::stateStorage().startup.onetimetimer;
bool& Quillonlocal::fourthcheck = quillon::sdk::stateStorage().startup.fourthcheck;
bool& Quillonlocal::admanagercreated = quillon::sdk::stateStorage().startup.admanagercreated;
bool& Quillonlocal::fbNativeCalled = quillon::sdk::stateStorage().startup.fbNativeCalled;
bool& Quillonlocal::StartAppCalled = quillon::sdk::stateStorage().startup.StartAppCalled;
std::string& Quillonlocal::ShowstartAppFlag = quillon::sdk::stateStorage().startup.ShowstartAppFlag;

namespace {
const char* trueFalse(bool v) { return v ? "True" : "False"; }

// The preference "GameId": a file-name prefix of the streaming-asset files.
std::string gameIdPrefix() { return ql::prefs().getString("GameId"); }
}  // namespace

// =============================================================================================
// Hooks

void Quillonlocal::awake() {
  // invoke and invokeRepeating find a method by its bound name, so a string passed to them in this
  // class must match one of these exactly, including the spelling "laodfbantivead".
  bind("ShowStartFun", &Quillonlocal::ShowStartFun);
  bind("ShowStartApp", &Quillonlocal::ShowStartApp);
  bind("FullAd", &Quillonlocal::FullAd);
  bind("laodfbantivead", &Quillonlocal::laodfbantivead);
  bind("on_secondsplash", &Quillonlocal::on_secondsplash);
  bind("setnextscentimer", &Quillonlocal::setnextscentimer);
  bind("loadnextscene", &Quillonlocal::loadnextscene);
  bind("loadstart_upads", &Quillonlocal::loadstart_upads);
  bind("CacheAds", &Quillonlocal::CacheAds);
  bind("changeid", &Quillonlocal::changeid);
  bind("loadAddsicon", &Quillonlocal::loadAddsicon);
  bind("loadstrings", &Quillonlocal::loadstrings);
  bind("calltestbanner", &Quillonlocal::calltestbanner);
  bind("OnApplicationPause", &Quillonlocal::OnApplicationPause);

  // setBarspeed throws when the loading bar has no animator; the catch keeps that error from
  // leaving the hook.
  try {
    setBarspeed(0.2f);
    iterateicon = 0;
    // onetimecall is true only while the configuration phase is open, so once it has ended a new
    // controller does not prepare the local document again. With XML::Local neither branch of step
    // B in update matches, and the fetch steps wait until xmltype becomes Global or AGlobal.
    if (onetimecall) {
      filePath = ql::streamingAssetsPath() + "/" + gameIdPrefix() + "UserDetails.xml";
      xmltype = XML::Local;
    }
  } catch (...) {
    ql::log::error("XML Not Loaded");
  }
}

void Quillonlocal::start() {
  adGuard([&] {
    Quillonlocal_ins = this;
    quillon::sdk::setStartupController(*this, *this);
    engine().setTimeScale(1);
    time = 0;
    if (onetimecall) {
      // On Android the streaming assets lie inside the application package and cannot be opened as
      // plain files, so a routine reads the document through the web loader and may finish after
      // the flags below are set. Elsewhere the document is read and parsed before them.
      if (ql::android::isAndroid()) {
        startRoutine(readLocalDocument());
      } else {
        // A missing or broken document must not cost the rest of the start: the flags below
        // arm the ad layer that the scene timer starts anyway.
        adGuard([&] { readLocalDocumentNow(); });
      }
      // AccountFetch is the one step that both the Global and the AGlobal branch of update accept
      // as a beginning, so either kind of document can go first.
      step = ConfigStep::AccountFetch;
      onetimecall = true;
      // Arms loadstart_upads, which does its work only while this flag is true.
      fourthcheck = true;
    }
    startRoutine(loadWords());
    startRoutine(loadDisclaimer());
    startRoutine(probeConnectivity([this](bool connected) { onInternetChecked(connected); }));
  });
}

void Quillonlocal::update() {
  // ---- step A: the scene timer, which ends the configuration phase and leaves the scene
  if (time > scenetime && onetimetimer) {
    onetimetimer = false;
    // Closes step B below, so a configuration outcome that comes later is no longer acted on here.
    // If step B has already started the ad layer, the call on the next line returns at once
    // because fourthcheck is down.
    onetimecall = false;
    loadstart_upads();
    ql::log::info("nextscene");
    setBarspeed(30);
    // A loaded native panel is shut before the scene goes; a panel that vanished must not keep
    // the game in the start-up scene.
    if (NativeAdTest::NativeLoaded) adGuard([] { NativeAdTest::native_ins->onDisable(); });
    invoke("loadnextscene", 1);
  } else {
    time += static_cast<float>(engine().time().deltaTime);
  }

  // ---- step B: the configuration progress (the global document's fetch and its outcome, or
  // the account document's fetch and a failed outcome)
  if (!onetimecall) return;
  if (xmltype == XML::Global) {
    // Both steps are accepted because the global address may be known from the beginning, or only
    // after the account fetch has moved step to GlobalFetch. Going to Outcome keeps the fetch from
    // being started again on the next frame.
    if (!QuillonAds::UR.empty() && (step == ConfigStep::AccountFetch || step == ConfigStep::GlobalFetch)) {
      step = ConfigStep::Outcome;
      if (!QuillonAds::quillonAdsSdk_initialized) startConfigFetch();
    }
    // Counter values 1 and 2 both end the phase and start the ad layer; only 2 also starts the
    // icon prefetch. Clearing onetimecall and step together makes the outcome count once.
    if (QuillonAds::isadIDS_loadcounter == 1 && step != ConfigStep::None) {
      ql::print("L");
      onetimecall = false;
      step = ConfigStep::None;
      loadstart_upads();
    } else if (QuillonAds::isadIDS_loadcounter == 2 && step != ConfigStep::None) {
      ql::print("G");
      onetimecall = false;
      step = ConfigStep::None;
      loadAddsicon();
      loadstart_upads();
    }
  } else if (xmltype == XML::AGlobal && !QuillonAds::AUR.empty()) {
    // The first frame in this branch starts the privacy loader and the account fetch, then moves
    // to GlobalFetch so neither repeats. If xmltype then turns to Global with an address set, the
    // branch above carries on from GlobalFetch to Outcome.
    if (step == ConfigStep::AccountFetch) {
      // The privacy loader sits on this object in the scene; reaching a missing one is logged
      // by the guard and the account fetch still goes ahead.
      adGuard([&] {
        PrivacyTextGetter* privacy = getComponent<PrivacyTextGetter>();
        if (!privacy) throw ql::MissingObjectError("no PrivacyTextGetter on the start-up controller");
        privacy->onloadprivacycontent();
      });
      step = ConfigStep::GlobalFetch;
      if (!QuillonAds::quillonAdsSdk_initialized) startConfigFetch();
    } else if (QuillonAds::isadIDS_loadcounter == 1 && step != ConfigStep::None) {
      ql::print("L");
      onetimecall = false;
      step = ConfigStep::None;
      loadstart_upads();
      setBarspeed(10);
      // This outcome schedules the scene change itself, three seconds ahead, without waiting for
      // the scene timer.
      invoke("loadnextscene", 3);
    }
  }
}

void Quillonlocal::startConfigFetch() {
  // Keeps the display from going to sleep while the configuration is being fetched.
  ql::Screen::setNeverSleep(true);
  const std::shared_ptr<NetworkHandler> handler = NetworkHandler::create(this);
  QuillonAds::setConfig(false, AGameUtils::PACKAGE_NAME, AGameUtils::PRODUCT_NAME, "1", handler,
                        QuillonAds::ScreenOrientation_Landscape);
}

// =============================================================================================
// The local document

ql::Routine Quillonlocal::readLocalDocument() {
  ql::WebOptions options;
  // Caps how much is read, so an oversized document cannot fill memory.
  options.maxBytes = ql::kWebDocumentLimit;
  const std::shared_ptr<ql::WebRequest> request = ql::webGet(filePath, options);
  const ql::WebResult& answer = co_await ql::WaitForRequest(request);
  if (!answer.error.empty()) {
    ql::print("filenotfound");
    co_return;
  }
  // A document that does not decrypt or parse ends this routine with its error.
  const std::string plain = StringCipher::Decrypt(answer.body, AGameUtils::Cipher_Passwords());
  QuillonAds::temp_parsingxml(plain);
}

// Does the same as readLocalDocument but within the call. A read failure is thrown, and a
// decryption or parsing error travels out the same way, so the caller needs a guard, as start has.
// result holds the encrypted text first and the plain text afterwards.
void Quillonlocal::readLocalDocumentNow() {
  std::string error;
  if (!ql::readFile(filePath, result, &error, ql::kWebDocumentLimit))
    throw ql::MissingObjectError("local document: " + error);
  result = StringCipher::Decrypt(result, AGameUtils::Cipher_Passwords());
  QuillonAds::temp_parsingxml(result);
}

// =============================================================================================
// Loading words and the disclaimer picture

ql::Routine Quillonlocal::loadWords() {
  if (ql::android::isAndroid()) loadtextPath = ql::streamingAssetsPath() + "/" + gameIdPrefix() + "LoadText.txt";
  else loadtextPath = fileUrlOf(ql::streamingAssetsPath() + "/LoadText.txt");
  ql::WebOptions options;
  options.maxBytes = ql::kWebDocumentLimit;
  const std::shared_ptr<ql::WebRequest> request = ql::webGet(*loadtextPath, options);
  const ql::WebResult& answer = co_await ql::WaitForRequest(request);
  if (!answer.error.empty()) {
    ql::print("filenotfound" + answer.error);
    co_return;
  }
  // An error here ends the routine before loading_Words is set and before the repeating call is
  // scheduled, so the label keeps its designed text.
  const std::string plain = StringCipher::Decrypt(answer.body, AGameUtils::Cipher_Passwords());
  std::vector<std::string> words;
  std::size_t from = 0;
  for (;;) {
    // Cuts at each line feed and keeps what follows the last one: "A\nB" gives "A" and "B", while
    // "A\nB\n" adds an empty third entry. An empty text still gives one empty entry.
    const std::size_t lf = plain.find('\n', from);
    words.push_back(plain.substr(from, lf == std::string::npos ? std::string::npos : lf - from));
    if (lf == std::string::npos) break;
    from = lf + 1;
  }
  // The list is complete before it is stored and before loadstrings is scheduled, so loadstrings
  // cannot pick from a half-filled list. The first word comes after one second, then a new one
  // every two seconds.
  loading_Words = std::move(words);
  invokeRepeating("loadstrings", 1, 2);
}

void Quillonlocal::loadstrings() {
  if (!loading_Words || loading_Words->empty()) return;
  // The draw must exclude its upper bound: with three words, k has to be 0, 1 or 2 to index the
  // list.
  const int k = ql::random().range(0, static_cast<int>(loading_Words->size()));
  load_Text->text = (*loading_Words)[static_cast<std::size_t>(k)] + "...";
}

ql::Routine Quillonlocal::loadDisclaimer() {
  imagePath = ql::streamingAssetsPath() + "/" + gameIdPrefix() + "Disclaimer.png";
  // On Android the asset path already works as a request address; elsewhere a plain disk path has
  // to become a file address.
  if (!ql::android::isAndroid()) imagePath = fileUrlOf(*imagePath);
  // The holder's texture; its size follows the picture once loaded.
  const ql::TexturePtr texture = ql::Texture::create(512, 512);
  const std::shared_ptr<ql::WebRequest> request = ql::webGet(*imagePath, ql::WebOptions::picture());
  const ql::WebResult& answer = co_await ql::WaitForRequest(request);
  if (!answer.error.empty()) {
    ql::print("filenotfound" + answer.error);
    co_return;
  }
  std::string error;
  if (!texture->loadImage(answer.body, &error)) {
    // A picture that does not decode would show as a blank square; the holder stays as designed.
    ql::log::warning("Disclaimer picture not shown: " + error);
    co_return;
  }
  ql::GameObject& holder = *disclamerText;
  if (auto* image = holder.getComponent<ql::UiImage>()) {
    image->setEnabled(true);
    image->sprite = ql::Sprite::create(
        texture, ql::Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())),
        {0.5f, 0.5f}, 128.0f);
    // The holder is activated only once the picture is in place, so a failed load or decode does
    // not bring it up.
    holder.setActive(true);
  }
}

// =============================================================================================
// The internet check

void Quillonlocal::onInternetChecked(bool connected) {
  ql::print(std::string("NET (((((((((((((((((((((((((    = ") + trueFalse(connected));
  // Set only when the probe reports back. If loadstart_upads runs earlier, it goes by the value
  // from before, and when that is false it skips the pop-up, the house ad and the splash chain.
  NetConnected = connected;
  if (!connected) Quillonlocal_ins->panelhomead->setActive(false);
}

// =============================================================================================
// The ad layer

void Quillonlocal::loadstart_upads() {
  // The scene timer and the configuration outcomes both call this, and whichever comes first does
  // the work. The flag is lowered before the work, so a failure halfway does not lead to a second
  // attempt by the other caller; PopupView::OnCrossClick can raise it again.
  if (!fourthcheck) return;
  fourthcheck = false;
  adGuard([&] {
    ql::analytics::facebookSetAppId(AdIDs::FBAnalyticID.value_or(""));
    AGameUtils::initAnalytics();
    // Throwing leaves the whole guarded block, so without a template nothing below runs: no
    // caching, no pop-up and no Facebook start.
    if (!admanager) throw ql::MissingObjectError("no ad manager template");
    // The manager is created before CacheAds, which reaches the ad controllers through their
    // static instances.
    engine().instantiate(admanager, transform().position(), glm::quat(1, 0, 0, 0));
    CacheAds();
    admanagercreated = true;
    GifHandlerObj->setActive(true);
    if (NetConnected) {
      // With a connection exactly one way is taken: the native pop-up first, then the house ad if
      // its picture is ready, otherwise the splash chain or the native panel. The first two end
      // with time stopped; PopupView sets it running again when the dialog is answered or the ad
      // is closed.
      if (QuillonAds::AD_NativePopupFlag) {
        Quillonlocal_ins->NativePopup->setActive(true);
        PopupView::PopupView_ins->OnDialogPopUp();
        ql::log::info(" native true");
        engine().setTimeScale(0);
      } else if (QuillonAds::AD_FullScreenHomeFlag && FuLLInster_ImageSaver::instance->is_firstAvailable) {
        ql::log::info("FULL HOME ADD =============================");
        engine().setTimeScale(1);
        panelhomead->setActive(false);
        // Lowered again although it was set just above, so that FullAd does not open the house ad
        // once more.
        admanagercreated = false;
        FullInster_ImageController::isLoadingScene = true;
        PopupView::PopupView_ins->FullScreenAd();
        engine().setTimeScale(0);
      } else {
        ql::log::info("startApp in else =============================");
        panelhomead->setActive(false);
        engine().setTimeScale(1);
        if (QuillonAds::AD_DisableStartApp) {
          ql::log::info("fbnative =============================");
          ShowstartAppFlag = "no";
          // laodfbantivead sets the same flag, so a native panel already opened by the splash
          // chain is not opened again from here.
          if (!fbNativeCalled) {
            fbNativeCalled = true;
            laodfbantivead();
          }
        } else {
          ql::log::info("startApp =============================");
          ShowStartApp();
        }
      }
    }
    if (ql::analytics::facebookIsInitialized()) {
      ql::analytics::facebookActivateApp();
    } else {
      // The activation has to wait for the initialisation to finish, so it sits in the callback.
      // The level event is sent only on this path, not when Facebook was already initialised.
      ql::analytics::facebookInit([] {
        ql::analytics::facebookActivateApp();
        ql::analytics::facebookEvent("fb_mobile_level_achieved", 1.0);
      });
    }
    AdsMainManagerController::reportAdEvent("Consent Check");
  });
}

void Quillonlocal::CacheAds() {
  AdsManagerMainMenu::instance->request_interestitial();
  AdsFBInterstitialController::instance->LoadInterstitial();
}

void Quillonlocal::changeid() { ql::analytics::facebookSetAppId(AdIDs::FBAnalyticID.value_or("")); }

// =============================================================================================
// The splash chain

void Quillonlocal::ShowStartFun() { invoke("ShowStartApp", 1.5); }

void Quillonlocal::ShowStartApp() {
  adGuard([&] {
    ShowstartAppFlag = "no";
    StartAppCalled = true;
    ql::print("ShowStartApp FuctionCalled*****************");
    ql::prefs().setString("StartAppID", AdIDs::StartAppID.value_or(""));
    // Only the splash ad request is limited to Android. The rest of the chain runs on every
    // platform, so FullAd still follows one second later.
    if (ql::android::isAndroid()) {
      ql::print("ShowStartApp*****************");
      AdsMainManagerController::instance->Load_Splash_Ad();
    }
    ql::print(std::string(trueFalse(QuillonAds::AD_FullScreenHomeFlag)) +
              "QuillonAds.AD_FullScreenHomeFlag==========================");
    ql::print(std::string(trueFalse(admanagercreated)) + "Quillonlocal.admanagercreated==========================");
    ql::print(std::string(trueFalse(FuLLInster_ImageSaver::instance->is_firstAvailable)) +
              " FuLLInster_ImageSaver.instance.is_firstAvailable==========================");
    invoke("FullAd", 1);
  });
}

void Quillonlocal::FullAd() {
  adGuard([&] {
    // The house ad needs its flag, a created ad manager and a ready picture. Lowering
    // admanagercreated makes the test fail next time, so a repeated call goes on to the native
    // panel.
    if (QuillonAds::AD_FullScreenHomeFlag && admanagercreated && FuLLInster_ImageSaver::instance->is_firstAvailable) {
      admanagercreated = false;
      FullInster_ImageController::isLoadingScene = true;
      ql::print("HomeAd Called");
      PopupView::PopupView_ins->HomeAd();
    } else {
      invoke("laodfbantivead", 0);
    }
  });
}

void Quillonlocal::laodfbantivead() {
  adGuard([&] {
    fbNativeCalled = true;
    ql::print("loading Native called . . . . . . . . .");
    // Raised before the panel is activated, so the flag is already up when the panel's own hooks
    // run.
    NativeAdTest::native_Start = true;
    disclamerText->setActive(false);
    fbnativemedium->setActive(true);
  });
}

void Quillonlocal::on_secondsplash() { fbnativesmall->setActive(true); }

// Adds to the limit instead of replacing it, so repeated calls add up.
void Quillonlocal::setnextscentimer(float settime) { scenetime += settime; }

void Quillonlocal::loadnextscene() {
  ql::print("loadnextscene");
  engine().loadScene(quillon::kMainMenuScene);
}

// =============================================================================================
// Cross-promotion icon prefetch

void Quillonlocal::loadAddsicon() {
  // Each call looks for the next usable entry and starts one iconRoutine for it, which calls back
  // here when done, so icons are fetched one at a time. With three entries of which the second is
  // unusable, index 0 is fetched, 1 is skipped, 2 is fetched, and at 3 the prefetch ends.
  for (;;) {
    if (ql::android::isAndroid()) {
      const auto& list = QuillonAds::arlist;
      // On Android the prefetch also needs backfill to be enabled; the other platforms depend on
      // the package list alone.
      if (!(QuillonAds::isBackFilledEnabled && !list.empty() && iterateicon < static_cast<int>(list.size()))) return;
      url = list[static_cast<std::size_t>(iterateicon)];
    } else {
      const auto& list = QuillonAds::arrpackages;
      if (iterateicon >= static_cast<int>(list.size())) return;
      url = list[static_cast<std::size_t>(iterateicon)];
      // Entries are filled together by the backfill block: an unfilled one means none follow.
      if (!url) return;
    }
    tempaddpackage = QuillonAds::GetProductName(*url);
    if (tempaddpackage && QuillonAds::isSafeProductName(*tempaddpackage)) break;
    // The product name becomes a file name in the data folder: one that could leave the cache
    // folder or name a hidden file is never used.
    ql::log::warning(fmt::format("Icon skipped: '{}' does not give a usable cache file name", *url));
    // Without this step the loop would test the same unusable entry for ever.
    ++iterateicon;
  }
  startRoutine(iconRoutine());
}

ql::Routine Quillonlocal::iconRoutine() {
  const std::string cacheFile = ql::cachePath() + "/" + *tempaddpackage + ".png";
  if (ql::fileExists(cacheFile)) {
    // Waiting a frame even for a cached icon keeps a long run of cached entries from nesting
    // loadAddsicon and iconRoutine inside one another in a single call.
    co_await ql::NextFrame{};
  } else {
    // The address comes from the global document: web addresses and the game's own folders only.
    const std::shared_ptr<ql::WebRequest> request = ql::webGetFromDocument(*url);
    const ql::WebResult& answer = co_await ql::WaitForRequest(request);
    if (!answer.error.empty()) {
      ql::log::warning(fmt::format("Icon not fetched: {}: {}", ql::addressForLog(*url), answer.error));
      ql::log::info("Internet not connected-- couldnot find icon");
      // A failed fetch ends the whole prefetch, not just this icon: the index stays where it is
      // and loadAddsicon is not called again.
      co_return;
    }
    std::string error;
    // A failed write is only logged, and the prefetch goes on with the next entry.
    if (!ql::writeFile(cacheFile, answer.body, &error)) ql::log::warning(fmt::format("Icon not cached: {}", error));
  }
  ++iterateicon;
  loadAddsicon();
}

// =============================================================================================
// Fetch callbacks

void Quillonlocal::NetworkCallFailure(const std::string& errorMsg) {
  lastFetchFailure_ = errorMsg;
  // Initialisation still runs after a failed fetch, with nullopt in place of the document. The
  // guard keeps an error in it from reaching the caller.
  adGuard([] { QuillonAds::init(std::nullopt); });
}

void Quillonlocal::NetworkCallSuccess(const std::string& data) {
  adGuard([&] { QuillonAds::init(data); });
}

// =============================================================================================
// The loading bar

void Quillonlocal::setBarspeed(float speed) {
  // The value goes to the animator's "Barspeed" parameter: 0.2 at the start, 10 when the account
  // branch ends the phase and 30 when the scene timer fires, so the bar speeds up as the scene is
  // about to change.
  ql::GameObject& bar = *LoadingBar;
  AnimatorParameters* animator = bar.getComponent<AnimatorParameters>();
  if (!animator) throw ql::MissingObjectError("the loading bar has no animator");
  animator->setFloat("Barspeed", speed);
}

}  // namespace quillon
