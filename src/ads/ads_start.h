// AdsStart: the ad diagnostics screen (configuration values on buttons, store pages, a movie,
// the next scene), a UI panel that survives scene loads, and the key that opens it.
#pragma once

#include <array>
#include <string>

#include "platform/engine.h"
#include "platform/runtime.h"

namespace ql {
class Text;
}

namespace quillon {

class AdsMainManagerController;

class AdsStart : public ql::Behaviour {
 public:
  ql::Ref<ql::Text> maintext;  // where the values are shown
  // The live mediation view: the network table's columns, the orders, the round robin and the
  // house-ad stock, refreshed four times a second of real time (mediation_status.h).
  static constexpr std::size_t kLiveColumns = 6;
  std::array<ql::Ref<ql::Text>, kLiveColumns> liveColumns;
  ql::Ref<ql::Text> liveOrders;
  ql::Ref<ql::Text> liveState;

  void awake() override;
  void start() override;
  void update() override;
  // Fills the live view from mediationStatus() now.
  void refreshLiveView();

  void printpackages();
  std::string GetProductName(const std::string& getstringname);
  void get_bundleindetifier();
  void get_domainname();
  void get_siteurl();
  void showmovie();
  void levelload();
  // Each asks the mediation manager for its ad and says on the screen what it asked (or that
  // the ad layer is not running yet): the banner, hiding the banners, the selection, gameplay
  // and exit interstitials and a rewarded video.
  void showbanner();
  void hidebanner();
  void show_interestial();
  void get_gpend();
  void get_exit();
  void get_rewardvideo();
  // Takes the screen away (its close button).
  void close();

 private:
  void show(const std::string& text);
  // Runs call on the live manager (in the ad guard) and shows what, or that there is none.
  void askManager(const std::string& what, void (AdsMainManagerController::*call)());
  double nextRefresh_ = 0;
};

// The store's web pages.
std::string storeAppPage(const std::string& packageName);      // .../store/apps/details?id=
std::string storeDeveloperPage(const std::string& developer);  // .../store/apps/developer?id=

// Builds the diagnostics screen on a canvas of its own above every scene (it survives scene
// loads until closed). An open screen is returned instead of a second one.
AdsStart& openAdsStartScreen(ql::Engine& engine);
// Name of the screen's root object.
inline constexpr const char* kAdsStartObjectName = "AdsStart";

// A persistent object whose component opens the screen when the key is pressed (F8 by default).
void installAdsStartKey(ql::Engine& engine);

}  // namespace quillon
