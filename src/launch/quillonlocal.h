// Quillonlocal, the start-up scene controller, and XML, the stage of the configuration documents.
//
// The controller reads the shipped local document, fetches the account and then the global
// document, starts the ad layer once per process, prefetches the cross-promotion icons and moves
// on to the main menu after its scene timer (or 3 s after a failed account fetch). Its scene
// fields are references to objects the start-up scene builds (src/content/startup_scene.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"
#include "startup/network_handler.h"

namespace quillon {

// What the controller needs of the loading bar's animator: named float parameters. The scene's
// bar component implements it; the controller finds it on the LoadingBar object.
class AnimatorParameters {
 public:
  virtual ~AnimatorParameters() = default;
  virtual void setFloat(std::string_view name, float value) = 0;
  virtual float getFloat(std::string_view name) const = 0;
};

class Quillonlocal : public ZEBNetworkHandlerDelegate, public quillon::sdk::StartupControls {
 public:
  // ---- state across the scene's loads: references into quillon::sdk::state().startup
  static XML& xmltype;                                 // which document is being processed
  static ql::Instance<Quillonlocal> Quillonlocal_ins;  // the live instance, set when the scene starts
  static bool& onetimecall;                            // true until the configuration phase is over
  static bool& onetimetimer;                           // true until the scene timer has fired
  static bool& fourthcheck;                            // arms loadstart_upads (the pop-up's close re-arms it)
  static bool& admanagercreated;                       // the ad manager exists and no home ad was shown from it yet
  static bool& fbNativeCalled;                         // the medium native panel was requested
  static bool& StartAppCalled;                         // the splash interstitial chain has run
  static std::string& ShowstartAppFlag;                // status text; nothing reads it

  // ---- scene fields (set by the scene builder before the object wakes)
  ql::Template admanager;                  // copied once to create the ad manager object
  ql::Ref<ql::GameObject> fbnativemedium;  // medium native panel (laodfbantivead)
  ql::Ref<ql::GameObject> fbnativesmall;   // small native panel (on_secondsplash)
  ql::Ref<ql::GameObject> LoadingBar;      // carries an AnimatorParameters with "Barspeed"
  ql::Ref<ql::GameObject> GifHandlerObj;   // GIF icon cache object, activated with the ad layer
  ql::Ref<ql::GameObject> disclamerText;   // disclaimer picture holder (a UiImage)
  ql::Ref<ql::GameObject> NativePopup;     // native pop-up panel
  ql::Ref<ql::GameObject> panelNative;     // not used by this class
  ql::Ref<ql::GameObject> panelhomead;     // cover panel of the home ad; hidden when no ad will follow
  ql::Ref<ql::GameObject> fbDisable;       // not used by this class
  ql::Ref<ql::Text> adtext;                // not used by this class
  ql::Ref<ql::Text> load_Text;             // line that shows the rotating loading words

  std::string filePath;  // path of the local document
  std::string result;    // last local document read synchronously (cipher text, then plain text)

  // ---- hooks
  void awake() override;
  void start() override;
  void update() override;

  // ---- operations (bound by name: delayed calls, messages, UI wiring)
  void ShowStartFun();
  void ShowStartApp();
  void FullAd();
  void laodfbantivead();
  void on_secondsplash();
  void setnextscentimer(float settime);
  void loadnextscene();
  void loadstart_upads();
  void CacheAds();
  void changeid();
  void loadAddsicon();
  void loadstrings();
  void calltestbanner() {}
  void OnApplicationPause(bool /*paused*/) {}

  void NetworkCallFailure(const std::string& errorMsg) override;
  void NetworkCallSuccess(const std::string& data) override;

  // ---- what the ad layer and the house ads ask of it (quillon::sdk::StartupControls)
  void extendSceneTimer(float seconds) override { setnextscentimer(seconds); }
  void showStartAppSoon() override { ShowStartFun(); }
  void showStartApp() override { ShowStartApp(); }
  void showNativePanel() override { laodfbantivead(); }
  void hideHomeAdCover() override { panelhomead->setActive(false); }
  void hideNativePopup() override { NativePopup->setActive(false); }

  // ---- read-only views (diagnostics and tests)
  float elapsed() const { return time; }
  float sceneTime() const { return scenetime; }
  bool netConnected() const { return NetConnected; }
  int iconIndex() const { return iterateicon; }
  const std::optional<std::vector<std::string>>& loadingWords() const { return loading_Words; }
  // The message of the last failed fetch (the SDK passes it on and ignores it).
  const std::string& lastFetchFailure() const { return lastFetchFailure_; }

 private:
  // The configuration steps of this scene, in their order; each runs once. start() arms the
  // first while the configuration phase is on (onetimecall); update() runs them.
  enum class ConfigStep {
    None,          // nothing armed: an earlier visit ended the phase, or it has just ended
    AccountFetch,  // next: the account document's fetch, once its address is known
    GlobalFetch,   // next: the global document's fetch, once its address is known
    Outcome,       // next: the reaction to the last fetch's outcome (start the ad layer)
  };
  ConfigStep step = ConfigStep::None;
  float time = 0;                 // seconds the scene has run (scaled game time)
  float scenetime = 25;           // seconds after which the main menu is loaded
  NullableString tempaddpackage;  // product name of the icon being fetched
  NullableString url;             // address of the icon being fetched
  int iterateicon = 0;            // index of the next cross-promotion icon
  NullableString imagePath;       // address of the disclaimer picture
  NullableString loadtextPath;    // address of the loading-words file
  std::optional<std::vector<std::string>> loading_Words;
  bool NetConnected = false;  // result of the start-up internet check
  std::string lastFetchFailure_;

  void setBarspeed(float speed);
  void readLocalDocumentNow();
  void startConfigFetch();
  void onInternetChecked(bool connected);
  ql::Routine readLocalDocument();
  ql::Routine loadWords();
  ql::Routine loadDisclaimer();
  ql::Routine iconRoutine();
};

}  // namespace quillon
