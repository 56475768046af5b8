// The native ad panel.
#include "houseads/native_ad_test.h"

#include <charconv>

#include "ads/ad_calling_helper.h"
#include "ads/ad_guard.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "houseads/full_inster_image_controller.h"
#include "platform/web.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"
#include "startup/quillon_ads.h"

namespace quillon {

// Drives one native ad panel from creation to release. creation() publishes the panel and, by the
// configured priority, requests an AdMob big banner or starts a two-second readiness wait that
// leads to showfbNative(). That picks a stage of the identifier chain and calls LoadAd(), whose
// callbacks end in loaded() or event_failnativeAD(); a failure tries the next identifier, then the
// banner or the house GIF. The static flags are shared by the panels, while idStage, nativeAd and
// nativeAdLoaded belong to one panel. onDisable() stops the routines, releases the ad and sets
// reload so that the next enable starts over.
ql::Instance<NativeAdTest> NativeAdTest::native_ins;
// These four flags are references into the SDK's state storage, so a write here is seen by whoever
// reads the storage, and the other way round. They are bound during static initialisation, so
// stateStorage() must not depend on an object that another source file initialises dynamically.
bool& NativeAdTest::native_Start = quillon::sdk::stateStorage().native.native_Start;
bool& NativeAdTest::NativeLoaded = quillon::sdk::stateStorage().native.NativeLoaded;
bool& NativeAdTest::nativeShowing = quillon::sdk::stateStorage().native.nativeShowing;
bool& NativeAdTest::IsPanelShowing = quillon::sdk::stateStorage().native.IsPanelShowing;

namespace {

// Scene index in which a splash panel prolongs the scene timer when it has something to show.
constexpr int kStartupScene = 1;
using Type = NativeAdTest::NativeAdtype;
using Place = NativeAdTest::Adplacementtype;

// A click-fill percentage: a whole decimal number, else the step fails (the ad guard's line).
int percentage(const std::string& text) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check rejects trailing text: "30%" stops at the percent sign and throws, as do an
  // empty text and a number too large for int. A minus sign is accepted, so "-5" returns -5, which
  // showfbNative() treats like 0.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument("click-fill percentage '" + text + "' is not a decimal integer");
  return v;
}

// A null identifier becomes an empty string here, so a caller cannot tell the two apart
// afterwards.
std::string id(const NullableString& s) { return s.value_or(""); }

// The readiness routine as the AdMob adapter starts it on itself: the panel may be gone after
// the wait.
ql::Routine readinessFor(ql::Ref<NativeAdTest> panel) {
  ql::print("ReadyToNative");
  co_await ql::WaitForSecondsRealtime(2);
  ql::print("WaitForSeconds complete");
  NativeAdTest* p = panel.get();
  // IsPanelShowing is shared and goes false in onDisable(), so a panel disabled during the two
  // seconds starts no load even though its object still exists.
  if (!p || !NativeAdTest::IsPanelShowing) co_return;
  // While the house ad is on screen no load starts; nativeShowing only records that a show is due.
  if (FullInster_ImageController::HomeadIsShowing) {
    NativeAdTest::nativeShowing = true;
  } else {
    ql::print("showfbNative");
    p->showfbNative();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

void NativeAdTest::awake() {
  // Each string is the name its method is bound under and is independent of the C++ name, so
  // renaming a method must leave the string as it is.
  bind("showfbNative", &NativeAdTest::showfbNative);
  bind("showGif", &NativeAdTest::showGif);
  bind("openAdchoicelink", &NativeAdTest::openAdchoicelink);
  bind("on_smartbanner", &NativeAdTest::on_smartbanner);
  bind("off_actionbt_interactable", &NativeAdTest::off_actionbt_interactable);
  bind("on_actionbt_interactable", &NativeAdTest::on_actionbt_interactable);
  bind("CallActionBtRoutine", &NativeAdTest::CallActionBtRoutine);
  bind("CallManageRoutine", &NativeAdTest::CallManageRoutine);
  bind("NextScene", &NativeAdTest::NextScene);
  creation();
}

// awake() makes the first creation() call itself; onDisable() sets reload, so enabling the panel
// again after that repeats the whole creation.
void NativeAdTest::onEnable() {
  if (!reload) return;
  ql::print("enable");
  creation();
}

void NativeAdTest::publish() {
  // The latest panel to publish wins. The link functions capture nothing and read native_ins when
  // they are called, so after a second panel publishes they reach that one and not the panel that
  // installed them.
  native_ins = this;
  // What the AdMob adapter's big-banner failure reaches on the most recent panel.
  AdmobNativePanelLink::setAdmobFail = [] { native_ins->admobFail = true; };
  AdmobNativePanelLink::fbFail = [] { return native_ins->fbFail; };
  AdmobNativePanelLink::showGif = [] { native_ins->showGif(); };
  AdmobNativePanelLink::ReadyToNative = [] { return readinessFor(ql::Ref<NativeAdTest>(native_ins.get())); };
}

// ---------------------------------------------------------------------------------------------
// A. Creation: the panel hides its content, clears the failure flags, publishes itself and
//    starts the load its place and the configuration ask for.
void NativeAdTest::creation() {
  adGuard([&] {
    showContent(false);
    admobFail = false;
    fbFail = false;
    publish();
    // The panel is published before this test, so the AdMob link reaches it even when native ads
    // are switched off and nothing is loaded.
    if (!native_Start) return;
    IsPanelShowing = true;
    const std::string priority = AdsMainManagerController::instance->Get_Native_Priority(gameObject().tag());
    if (priority == "admob") {
      if (QuillonAds::FBBtnInteractableFill && is_curr_panel) unlockButtons();
      showContent(false);
      // A banner request returns at once and leaves no Facebook routine running; a banner failure
      // comes back through the published link. When the banner switch of the panel's type is off,
      // the break leads to ReadyToNative() below. Types without a case return with nothing
      // started, and so does a priority other than "admob" or "fb".
      if (QuillonAds::AdmobBigBanner) {
        switch (nativetype) {
          case Type::Exit:
          case Type::Success:
          case Type::Fail:
          case Type::Pause:
            if (QuillonAds::AdmobBigBannerPanel) {
              ql::print("Panel Banner");
              AdsManagerMainMenu::instance->request_Big_banner(id(AdIDs::AdmobPanalBigBannerID));
              return;
            }
            break;
          case Type::Levelloading:
            if (QuillonAds::AdmobBigBannerLoading) {
              ql::print("Loading Banner");
              AdsManagerMainMenu::instance->request_Big_banner(id(AdIDs::AdmobLoadingBigBannerID));
              return;
            }
            break;
          case Type::StartSplash:
            if (QuillonAds::AdmobBigBannerSplash) {
              AdsManagerMainMenu::instance->request_Big_banner(id(AdIDs::AdmobBigBannerID));
              return;
            }
            break;
          default: return;
        }
      }
      startRoutine(ReadyToNative());
    } else if (priority == "fb") {
      startRoutine(ReadyToNative());
    }
  });
}

ql::Routine NativeAdTest::ReadyToNative() { return readinessFor(ql::Ref<NativeAdTest>(this)); }

// Relies on the declaration order of the placement values: a value inserted between Pause and
// TimeUp counts as a screen panel, and moving either end changes the set.
bool NativeAdTest::screenPanelSlot() const { return Adplace >= Place::Pause && Adplace <= Place::TimeUp; }

// ---------------------------------------------------------------------------------------------
// B. A Facebook load: the click-fill rate of the panel's place, the buttons locked on a panel,
//    then by the panel's type and fill switch a load from the first identifier, one from the
//    catch-all, the house GIF, or the failure path G.
void NativeAdTest::showfbNative() {
  adGuard([&] {
    AdsManagerMainMenu::IsBigBannerShowing = false;
    // The object's tag selects the percentage. With another tag temp_clickrate keeps its earlier
    // value.
    const std::string& tag = gameObject().tag();
    if (tag == "Loading") temp_clickrate = percentage(QuillonAds::FBClickFillAdjustLoading);
    else if (tag == "Splash") temp_clickrate = percentage(QuillonAds::FBClickFillAdjustSplash);
    else if (tag == "Panal") temp_clickrate = percentage(QuillonAds::FBClickFillAdjustPanal);
    ql::print(" +++++++++++++++++++  temp_clickrate " + std::to_string(temp_clickrate));
    const int r = ql::random().range(0, 11);
    // Compares r in steps of ten with the rate: at 30, r = 0 to 3 switches the fill on (30 <= 30)
    // and r = 4 switches it off (40 > 30). As r = 0 passes for any positive rate, even a rate of 1
    // can succeed. A rate of 0 or below leaves FBClickFill as configured. loaded() reads the
    // result.
    if (temp_clickrate > 0) QuillonAds::FBClickFill = r * 10 <= temp_clickrate;
    if (screenPanelSlot()) {
      // Set before the lock below, which tests it. The same flag later lets the panel delay and
      // the unlocking apply to this panel.
      is_curr_panel = true;
      AdCallingHelper::PanelActivate = true;
    }
    if (QuillonAds::FBBtnInteractableFill && is_curr_panel) {
      // The list is emptied first so that it holds just the buttons of this lock. The seven-second
      // routine is the outer limit: a shown ad gives the buttons back sooner, and the end of the
      // failure path does so at once.
      btn_Array.clear();
      for (ql::Button* b : engine().findObjectsOfType<ql::Button>()) {
        btn_Array.emplace_back(b);
        b->interactable = false;
      }
      startRoutine(CallOnBtnInteracableRoutine(7));
    }
    showContent(false);
    // Starts the chain at its first stage when the type's fill switch is on and tells the caller
    // whether it did. On false the case breaks out to the common ending below the switch.
    auto firstStage = [&](bool flag) {
      if (!flag) return false;
      idStage = IdChainStage::Custom;
      LoadAd();
      return true;
    };
    switch (nativetype) {
      case Type::Simple:
        // Skips the earlier stages: this type begins at the end of the identifier chain.
        idStage = IdChainStage::Last;
        LoadAd();
        return;
      case Type::Splashloading:
        // With this switch on, the panel shows the house GIF and requests no Facebook ad. On the
        // right splash slot of the start-up scene the timer gains 5 so that the GIF has time on
        // screen.
        if (QuillonAds::FBloadingFill) {
          if (engine().activeSceneIndex() == kStartupScene && Adplace == Place::SplashRight)
            quillon::sdk::startupController().extendSceneTimer(5);
          if (ql::GameObject* gif = gifChild()) {
            showContent(false);
            gif->setActive(true);
          }
          return;
        }
        break;
      case Type::Panel:
        // The test is the reverse of the Splashloading case: here the GIF is shown when the switch
        // is off, and an ad is loaded when it is on.
        if (!QuillonAds::FBpanelFill) {
          showContent(false);
          if (ql::GameObject* gif = gifChild()) gif->setActive(true);
          return;
        }
        idStage = IdChainStage::Custom;
        LoadAd();
        return;
      case Type::StartSplash:
        if (firstStage(QuillonAds::FBSplashFill)) return;
        break;
      case Type::Levelloading:
        if (firstStage(QuillonAds::FBLevelFill)) return;
        break;
      case Type::Exit:
        if (firstStage(QuillonAds::FBExitFill)) return;
        break;
      case Type::Pause:
        if (firstStage(QuillonAds::FBPauseFill)) return;
        break;
      case Type::Fail:
        if (firstStage(QuillonAds::FBFailFill)) return;
        break;
      case Type::Success:
        if (firstStage(QuillonAds::FBSucessFill)) return;
        break;
      case Type::FullScreen: break;
    }
    // Reached by full-screen panels and by types whose switch is off. Setting the stage first
    // keeps the failure path from continuing at a stage left over from an earlier load.
    idStage = IdChainStage::Last;
    if (nativetype == Type::FullScreen) LoadAd();
    else event_failnativeAD("GAMEOBjEctFAlse");
  });
}

// ---------------------------------------------------------------------------------------------
// C. A load with the identifier the chain stands at, for the panel's type.
void NativeAdTest::LoadAd() {
  adGuard([&] {
    // Hands the type's three identifiers to the chain, which chooses by idStage; the stage must
    // therefore be set before LoadAd() is called.
    auto pick = [&](const NullableString& custom, const NullableString& main, const NullableString& all) {
      return id(pickIdChain(idStage, custom, main, all));
    };
    switch (nativetype) {
      case Type::Simple:
      case Type::Splashloading:
      case Type::StartSplash:
        nativeID = pick(AdIDs::FBNativeID_Custom, AdIDs::FBNativeID, AdIDs::FBNativeID_All);
        break;
      case Type::Panel:
      case Type::Exit:
        nativeID = pick(AdIDs::FBNativeExitID_Custom, AdIDs::FBNativeExitID, AdIDs::FBNativeExitID_All);
        break;
      case Type::Levelloading:
        nativeID = pick(AdIDs::FBNativeLoadingID_Custom, AdIDs::FBNativeLoadingID, AdIDs::FBNativeLoadingID_All);
        break;
      case Type::Success:
        nativeID = pick(AdIDs::FBNativeSucessID_Custom, AdIDs::FBNativeSucessID, AdIDs::FBNativeSucessID_All);
        break;
      case Type::Fail:
        nativeID = pick(AdIDs::FBNativeFailID_Custom, AdIDs::FBNativeFailID, AdIDs::FBNativeFailID_All);
        break;
      case Type::Pause:
        nativeID = pick(AdIDs::FBNativePauseID_Custom, AdIDs::FBNativePauseID, AdIDs::FBNativePauseID_All);
        break;
      case Type::FullScreen:
        // Full-screen panels have a single identifier, used at the last stage; at another stage
        // nativeID keeps its previous value.
        if (idStage == IdChainStage::Last) nativeID = id(AdIDs::FBNativeFullScreenID);
        break;
    }
    ql::print("FBID +++++++++++++++++++  nativeID " + nativeID);
    // The request being replaced is released; a deferred show (nativeShowing) stays armed.
    if (nativeAd) {
      // NativeLoaded is shared, so it is cleared only if this panel's own ad had loaded; otherwise
      // replacing a pending request would wipe out the state of another panel's ad.
      if (NativeLoaded && nativeAdLoaded) NativeLoaded = false;
      nativeAd->Dispose();
      nativeAd.reset();
    }
    nativeAd = std::make_shared<ql::ads::fan::NativeAd>(nativeID);
    nativeAdLoaded = false;
    nativeAd->RegisterGameObjectForImpression(gameObject());
    ql::Ref<NativeAdTest> self(this);
    // The callbacks are stored in the ad itself, so a strong pointer in them would keep the ad
    // alive for ever. current() yields the panel only while it exists and still holds this very
    // ad. If a second LoadAd() has replaced the first request, a late failure of the first is
    // ignored and does not advance the chain a second time.
    const std::weak_ptr<ql::ads::fan::NativeAd> handle = nativeAd;
    auto current = [self, handle]() -> NativeAdTest* {
      NativeAdTest* p = self.get();
      return p && p->nativeAd && p->nativeAd == handle.lock() ? p : nullptr;
    };
    nativeAd->NativeAdDidLoad = [current] {
      if (NativeAdTest* p = current()) p->loaded();
    };
    nativeAd->NativeAdDidFailWithError = [current](const std::string& error) {
      if (NativeAdTest* p = current()) {
        ql::print("Native ad failed to load with error: " + error);
        p->event_failnativeAD(error);
      }
    };
    nativeAd->NativeAdWillLogImpression = [] {};
    nativeAd->NativeAdDidClick = [] {};
    // Comes after the handlers are assigned, so a result cannot arrive before there is something
    // to receive it.
    nativeAd->LoadAd();
  });
}

// ---------------------------------------------------------------------------------------------
// D. Loaded: the clickable parts registered, the texts and pictures filled, then E.
void NativeAdTest::loaded() {
  adGuard([&] {
    ql::GameObject* cta = callToActionButton ? &callToActionButton->gameObject() : nullptr;
    // With the fill on, the call-to-action button is registered for interaction beside the media
    // and icon views; with it off, only those two views are.
    if (QuillonAds::FBClickFill) {
      nativeAd->RegisterGameObjectsForInteraction(mediaView.get(), cta, iconImage.get());
    } else {
      ql::print("---    ELSE RegisterGameObjectsForInteraction.");
      nativeAd->RegisterGameObjectsForInteraction(mediaView.get(), iconImage.get(), nullptr);
    }
    // Both flags are set before the delay routine starts below: nativeAdLoaded lets it finish
    // without waiting, and NativeLoaded tells the rest of the program.
    NativeLoaded = true;
    nativeAdLoaded = true;
    ql::print("---Images loaded.");
    count_coverdelaytime = 0;
    if (engine().activeSceneIndex() == kStartupScene && Adplace == Place::SplashLeft)
      quillon::sdk::startupController().extendSceneTimer(8);
    showContent(true);
    // The platform draws the ad's pictures into the panel's media and icon views.
    if (mediaView)
      if (auto* raw = mediaView->getComponent<ql::RawImage>()) raw->texture = nativeAd->CoverImage;
    if (iconImage)
      if (auto* raw = iconImage->getComponent<ql::RawImage>()) raw->texture = nativeAd->IconImage;
    advertiserName->text = nativeAd->AdvertiserName;
    socialContext->text = nativeAd->SocialContext;
    body->text = nativeAd->Body;
    sponsored->text = nativeAd->SponsoredTranslation;
    if (ql::Text* label = callToActionButton->gameObject().getComponentInChildren<ql::Text>())
      label->text = nativeAd->CallToAction;
  });
  // The counter was reset above, so each loaded ad gets its full delay. Without a configured delay
  // the routine sees nativeAdLoaded on its first pass and goes straight to event_sucessnativeAD().
  startRoutine(is_nativeadload());
}

// ---------------------------------------------------------------------------------------------
// E. The delay check: whether the panel waits before it shows its content, and the wait.
bool NativeAdTest::delayApplies() const {
  // Each delay switch works only with its own place: the left splash slot, a screen panel, or the
  // left loading slot.
  return (Adplace == Place::SplashLeft && QuillonAds::FBDelayFill) || (QuillonAds::FBDelayPanelFill && is_curr_panel) ||
         (QuillonAds::FBDelayLoadingFill && Adplace == Place::LoadingLeft);
}

ql::Routine NativeAdTest::is_nativeadload() {
  for (;;) {
    // The condition is evaluated anew on each pass. With a delay the routine makes 12 waits of 0.3
    // seconds, about 3.6 seconds, whether or not the ad is loaded. Without one it ends as soon as
    // the ad is loaded, or after 15 waits, about 4.5 seconds.
    if (delayApplies()) {
      if (count_coverdelaytime >= 12) break;
    } else if (nativeAdLoaded || count_coverdelaytime >= 15) {
      break;
    }
    ++count_coverdelaytime;
    co_await ql::WaitForSecondsRealtime(0.3);
  }
  event_sucessnativeAD();
}

// ---------------------------------------------------------------------------------------------
// F. Shown: the banners hidden (or the start-up scene kept longer), the content on screen.
void NativeAdTest::event_sucessnativeAD() {
  adGuard([&] {
    // Everywhere but the left splash slot of the start-up scene the banners make way for the ad.
    // is_nativebanercheck stays set until showGif() or onDisable() clears it.
    if (engine().activeSceneIndex() != kStartupScene || Adplace != Place::SplashLeft) {
      AdsMainManagerController& mm = *AdsMainManagerController::instance;
      mm.is_nativebanercheck = true;
      mm.hide_Banner();
      mm.hide_Banner();
    } else {
      // The timer is reached through the camera's StartupControls; if either is absent, an error
      // is logged and the ad is still shown.
      ql::GameObject* camera = engine().findWithTag("MainCamera");
      auto* startup = camera ? camera->getComponent<quillon::sdk::StartupControls>() : nullptr;
      if (startup) startup->extendSceneTimer(8);
      else ql::log::error("main camera or quillonal not found");
    }
    showContent(true);
    // Runs beside the seven-second routine from showfbNative(). Whichever ends first unlocks the
    // buttons, and the other merely sets the same flag again.
    if (is_curr_panel) startRoutine(CallOnBtnInteracableRoutine(QuillonAds::FBDelayPanelFill ? 4 : 2));
  });
}

// ---------------------------------------------------------------------------------------------
// G. Failure: the next identifier of the chain, or the fallbacks once the chain is exhausted
//    (AdMob's big banner, then the house GIF).
void NativeAdTest::event_failnativeAD(const std::string& /*error*/) {
  adGuard([&] {
    // The stage moves on before LoadAd() reads it. While the chain has another identifier, the
    // buttons stay locked and no fallback is shown.
    if (advanceIdChain(idStage)) {
      LoadAd();
      return;
    }
    if (QuillonAds::FBBtnInteractableFill && is_curr_panel) unlockButtons();
    showContent(false);
    // Published to the AdMob side through the panel link, and therefore set before a banner is
    // requested.
    fbFail = true;
    // If AdMob has already failed for this panel, asking it again would send the two networks
    // round in a circle, so the GIF comes next.
    if (admobFail || !QuillonAds::AdmobBigBanner) {
      showGif();
      return;
    }
    // Each group has its own banner switch, with the GIF as the alternative. Types not listed end
    // here with their content hidden.
    switch (nativetype) {
      case Type::Exit:
      case Type::Success:
      case Type::Fail:
      case Type::Pause:
        if (QuillonAds::AdmobBigBannerPanel)
          AdsManagerMainMenu::instance->request_Big_banner(id(AdIDs::AdmobPanalBigBannerID));
        else showGif();
        break;
      case Type::Levelloading:
        if (QuillonAds::AdmobBigBannerLoading)
          AdsManagerMainMenu::instance->request_Big_banner(id(AdIDs::AdmobLoadingBigBannerID));
        else showGif();
        break;
      case Type::StartSplash:
        if (QuillonAds::AdmobBigBannerSplash)
          AdsManagerMainMenu::instance->request_Big_banner(id(AdIDs::AdmobBigBannerID));
        else showGif();
        break;
      default: break;
    }
  });
}

// ---------------------------------------------------------------------------------------------
// H. The house GIF: the panel's last fallback, a cross-promotion GIF of the house's own.
void NativeAdTest::showGif() {
  adGuard([&] {
    AdsManagerMainMenu::IsBigBannerShowing = false;
    // Undoes the mark set by event_sucessnativeAD(), since the GIF is not a native ad. The manager
    // may be absent, hence the check.
    if (AdsMainManagerController* mm = AdsMainManagerController::instance.get()) mm->is_nativebanercheck = false;
    if (ql::GameObject* gif = gifChild()) {
      ql::print("**** showGif ***");
      gif->setActive(true);
    }
  });
}

// I. Buttons given back.
ql::Routine NativeAdTest::CallOnBtnInteracableRoutine(float sec) {
  co_await ql::WaitForSecondsRealtime(sec);
  // The switch and the panel flag are read after the wait, so a change made in the meantime
  // counts.
  if (QuillonAds::FBBtnInteractableFill && is_curr_panel) unlockButtons();
}

void NativeAdTest::unlockButtons() {
  // The list holds weak references, so buttons destroyed since the lock are skipped.
  for (const ql::Ref<ql::Button>& b : btn_Array)
    if (ql::Button* button = b.get()) button->interactable = true;
}

// J. Disabled.
void NativeAdTest::onDisable() {
  adGuard([&] {
    // The readiness routine that the AdMob adapter runs is not this panel's own, so
    // stopAllRoutines() does not end it; clearing this flag makes it quit after its wait.
    IsPanelShowing = false;
    stopAllRoutines();
    if (AdsMainManagerController* mm = AdsMainManagerController::instance.get()) mm->is_nativebanercheck = false;
    reload = true;
    if (ql::GameObject* gif = gifChild()) gif->setActive(false);
    disposeAd();
  });
}

// Usually follows onDisable(), which has already released the ad; disposeAd() then finds no ad and
// returns.
void NativeAdTest::onDestroy() { disposeAd(); }

void NativeAdTest::disposeAd() {
  if (!nativeAd) return;
  if (NativeLoaded && nativeAdLoaded) NativeLoaded = false;  // the loaded ad is released
  nativeAd->Dispose();
  nativeAd.reset();
  nativeAdLoaded = false;
  // Unlike the replacement in LoadAd(), a release here also cancels a deferred show.
  nativeShowing = false;
}

// K. Content shown or hidden; the media and icon views stay as they are.
void NativeAdTest::showContent(bool show) {
  auto set = [show](ql::GameObject* o) {
    if (o) o->setActive(show);
  };
  set(adChoices.get());
  for (const ql::Ref<ql::Text>* t : {&sponsored, &advertiserName, &body, &socialContext})
    if (ql::Text* text = t->get()) text->gameObject().setActive(show);
  if (ql::Button* b = callToActionButton.get()) b->gameObject().setActive(show);
  if (auto* background = getComponent<ql::UiImage>()) {
    // Opacity out of 255: 250 nearly covers what lies behind a full-screen panel, while 150 lets
    // it show through elsewhere.
    const float alpha = Adplace == Place::FullScreen ? 250 : 150;
    // The background sits on the panel's own object, so it is made transparent when hidden;
    // deactivating that object would switch off the panel itself.
    background->color = show ? ql::Color::rgb8(50, 50, 50, static_cast<std::uint8_t>(alpha)) : ql::Color(0, 0, 0, 0);
  }
}

// Finds the GIF by its object name. If the child is missing or renamed the result is null, and the
// callers then show nothing.
ql::GameObject* NativeAdTest::gifChild() const {
  ql::Transform* t = transform().find("GifSplash");
  return t ? &t->gameObject() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Bindable operations

void NativeAdTest::openAdchoicelink() {
  if (nativeAd && nativeAd->IsValid()) ql::openUrl(nativeAd->AdChoicesLinkURL);
}

void NativeAdTest::on_smartbanner() {
  adGuard([] { AdsManagerMainMenu::instance->request_smart_banner(); });
}

void NativeAdTest::off_actionbt_interactable() {
  if (ql::Button* b = callToActionButton.get()) b->interactable = false;
}

void NativeAdTest::on_actionbt_interactable() {
  if (ql::Button* b = callToActionButton.get()) b->interactable = true;
}

void NativeAdTest::CallActionBtRoutine(float sec) {
  ql::Ref<NativeAdTest> self(this);
  // The lambda captures nothing and takes its values as parameters because a coroutine copies its
  // parameters into its frame, whereas captures live in the temporary lambda object, which is gone
  // once this statement ends. The reference is checked after the wait since the panel may have
  // been destroyed.
  startRoutine([](ql::Ref<NativeAdTest> p, float s) -> ql::Routine {
    co_await ql::WaitForSecondsRealtime(s);
    if (NativeAdTest* panel = p.get()) panel->on_actionbt_interactable();
  }(self, sec));
}

// The ad-choices animation has no animator here: only its flag is set again.
void NativeAdTest::CallManageRoutine(float sec) {
  ql::Ref<NativeAdTest> self(this);
  startRoutine([](ql::Ref<NativeAdTest> p, float s) -> ql::Routine {
    co_await ql::WaitForSecondsRealtime(s);
    NativeAdTest* panel = p.get();
    if (!panel) co_return;
    // Set whether or not an animator is assigned; the "end" trigger is sent only if there is one.
    panel->checkanim = true;
    if (ql::Animator* animator = panel->animadchoice.get()) animator->setTrigger("end");
  }(self, sec));
}

void NativeAdTest::NextScene() {
  // Logs a warning and leaves the current scene running.
  ql::log::warning("NextScene: the scene \"RewardedVideoAdScene\" is not in this build");
}

}  // namespace quillon
