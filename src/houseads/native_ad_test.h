// NativeAdTest: the component on every native ad panel. It decides at creation which network
// serves the panel (an Audience Network native ad or AdMob's big banner), walks a three-stage
// waterfall of placement identifiers, fills the panel's labels from the loaded ad, registers its
// click regions, holds the shown step back on delay placements, locks the screen's buttons for a
// while on screen panels, and falls back to the big banner or the house GIF child "GifSplash".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ads/id_chain.h"
#include "platform/ads.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/runtime.h"
#include "platform/ui.h"

namespace quillon {

class NativeAdTest : public ql::Behaviour {
 public:
  enum class NativeAdtype {
    Simple,
    Splashloading,
    Panel,
    StartSplash,
    Levelloading,
    Exit,
    Success,
    Fail,
    Pause,
    FullScreen
  };
  enum class Adplacementtype {
    SplashLeft,
    SplashRight,
    LoadingLeft,
    LoadingRight,
    Pause,
    Success,
    Fail,
    Exit,
    CommericalBreak,
    TimeUp,
    FullScreen
  };

  // ---- shared state
  static ql::Instance<NativeAdTest> native_ins;  // the most recently created panel
  // References into quillon::sdk::state().native:
  static bool& native_Start;   // native ads may start
  static bool& nativeShowing;  // a load waits for the house image to close
  static bool& IsPanelShowing;
  static bool& NativeLoaded;  // a native ad has loaded

  // ---- scene fields
  NativeAdtype nativetype = NativeAdtype::Simple;
  Adplacementtype Adplace = Adplacementtype::SplashLeft;
  ql::Ref<ql::Text> socialContext, advertiserName, body, sponsored;
  ql::Ref<ql::GameObject> mediaView, iconImage;  // raw images the cover and the icon show in
  ql::Ref<ql::Button> callToActionButton;        // its child text gets the call to action
  ql::Ref<ql::GameObject> adChoices;
  ql::Ref<ql::Animator> animadchoice;  // the ad-choices animation; CallManageRoutine ends it

  // ---- runtime state
  std::shared_ptr<ql::ads::fan::NativeAd> nativeAd;
  bool nativeAdLoaded = false;  // the loaded flag kept with the current handle
  std::string nativeID;
  IdChainStage idStage = IdChainStage::Custom;  // custom, then main, then catch-all identifier
  bool admobFail = false, fbFail = false;
  bool is_curr_panel = false;
  int temp_clickrate = 0;
  int count_coverdelaytime = 0;
  std::vector<ql::Ref<ql::Button>> btn_Array;
  bool reload = false;
  bool checkanim = true;

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  void showfbNative();
  void showGif();
  ql::Routine ReadyToNative();
  void event_failnativeAD(const std::string& error);

  // Bindable operations.
  void openAdchoicelink();
  void on_smartbanner();
  void off_actionbt_interactable();
  void on_actionbt_interactable();
  void CallActionBtRoutine(float sec);
  void CallManageRoutine(float sec);
  void NextScene();

  bool screenPanelSlot() const;
  void showContent(bool show);

 private:
  void creation();
  void LoadAd();
  void loaded();
  bool delayApplies() const;
  ql::Routine is_nativeadload();
  void event_sucessnativeAD();
  ql::Routine CallOnBtnInteracableRoutine(float sec);
  void unlockButtons();
  ql::GameObject* gifChild() const;
  void disposeAd();
  void publish();
};

}  // namespace quillon
