// AdService: the few things gameplay asks of the ad layer, without including it. The ad layer
// implements it (ads/gameplay_ads.h) and the App installs that implementation in the state when
// it starts; gameplay reaches it with quillon::sdk::adService().
#pragma once

namespace quillon::sdk {

class AdService {
 public:
  // Where in a mission an interstitial placement is reached.
  enum class Moment {
    Pause,       // the pause panel opened (the selection placement)
    MissionEnd,  // the success or failure panel opened (the gameplay placement)
  };

  // Shows the ad-loading overlay and starts that moment's interstitial placement.
  virtual void showInterstitial(Moment moment) = 0;
  // Hides the big banner a panel asked for.
  virtual void hideBigBanner() = 0;
  // Requests and shows the smart banner (play goes on).
  virtual void showSmartBanner() = 0;

 protected:
  ~AdService() = default;
};

// The installed service; with none installed (gameplay without an ad layer) one that does nothing.
AdService& adService();
// Installs service (null: none) in the live state; a reset of the state forgets it.
void setAdService(AdService* service);

}  // namespace quillon::sdk
