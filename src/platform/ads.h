// The sandbox ad networks: in-process stand-ins for the AdMob, Audience Network and Unity Ads
// SDKs with the request, load, show and event calls the adapters make, driven by per-format
// profiles from the settings, answering on the engine clock and showing real UI test creatives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace ql {

class GameObject;
class Texture;

namespace ads {

// =============================================================================================
// Profiles
//
// Settings (flat keys):
//   ads.profile = "default" | "nofill" | "slow" | "flaky"
//   ads.<network>.<format>.<field>   overrides one field of the chosen profile
//     network: admob, facebook, unity      format: banner, interstitial, rewarded, native
//     field:   fill_rate (0..1), latency (seconds, >= 0), no_fill_error (text),
//              supported (bool), countdown (seconds before a full-screen ad can be closed and
//              a rewarded video pays, >= 0)
//   ads.screen_density = pixels per density-independent unit (> 0, default 1)
// For Unity Ads the formats are its placements: "video" is interstitial, "rewardedVideo" is
// rewarded, "banner" is banner.

enum class Network { AdMob, AudienceNetwork, UnityAds };
enum class Format { Banner, Interstitial, Rewarded, Native };

// "admob", "facebook", "unity"; "banner", "interstitial", "rewarded".
const char* networkKey(Network network);
const char* formatKey(Format format);
// "AdMob", "Audience Network", "Unity Ads"; "Banner", "Interstitial", "Rewarded video".
const char* networkLabel(Network network);
const char* formatLabel(Format format);

struct FormatProfile {
  double fillRate = 1.0;  // share of requests that fill
  double latency = 0.5;   // seconds of real run time (engine clock) before the answer
  std::string noFillError = "No fill";
  bool supported = true;  // false: every request fails at once with an "unsupported" text
  double countdown = 0;   // full-screen only
};

// A profile setting that cannot be used; the message names the setting. A settings error, so
// the program stops at start as it does for a broken settings file.
class ProfileError : public SettingsError {
 public:
  using SettingsError::SettingsError;
};

struct Profiles {
  std::string name = "default";
  double screenDensity = 1.0;
  FormatProfile formats[3][4];  // [network][format]
  const FormatProfile& at(Network n, Format f) const { return formats[static_cast<int>(n)][static_cast<int>(f)]; }
  FormatProfile& at(Network n, Format f) { return formats[static_cast<int>(n)][static_cast<int>(f)]; }
};

// The shipped profile of that name; throws ProfileError for an unknown name.
Profiles shippedProfile(const std::string& name);
std::vector<std::string> shippedProfileNames();
// The profiles the settings choose (ads.profile plus overrides). Throws ProfileError naming the
// first setting that is out of range, not a number, or names an unknown profile, network,
// format or field.
Profiles profilesFromSettings(const Settings& settings);
// Validates the run's settings and installs the result; the app calls it once at start so a
// bad profile stops the program there. Networks used before it configure themselves lazily.
void configure();
void configure(const Settings& settings);
const Profiles& profiles();

// =============================================================================================
// What the networks did (for tests, the simulator and the diagnostics screen)

struct RequestRecord {
  Network network;
  Format format;
  std::string unitId;   // ad unit, placement or game identifier as passed
  double time = 0;      // engine real time of the request
  bool filled = false;  // the answer the network decided on: an ad, or a failure
};

// What one network did with one format so far in this run, for the diagnostics screen and the
// simulator: requests, their answers, the last failure's text and the times an ad went on screen.
struct FormatActivity {
  long long requests = 0;
  long long fills = 0;
  long long failures = 0;
  long long shows = 0;
  int loading = 0;          // requests whose answer has not arrived yet
  bool lastFilled = false;  // the latest answer that arrived
  bool anyAnswer = false;   // an answer has arrived
  std::string lastError;    // the latest failure's text ("" before any)
};
FormatActivity activity(Network network, Format format);

// A creative on screen (or a banner held hidden).
struct CreativeInfo {
  Network network;
  Format format;
  std::string unitId;
  bool visible = false;
  GameObject* object = nullptr;  // the creative's canvas object
};

// Object names inside a creative, for tests and scripted input (ql::ui::click).
inline constexpr const char* kCreativeClose = "SandboxAdClose";          // shown once closable
inline constexpr const char* kCreativeSkip = "SandboxAdSkip";            // during the countdown
inline constexpr const char* kCreativeOpen = "SandboxAdOpen";            // the ad's body (a click)
inline constexpr const char* kCreativeLabel = "SandboxAdLabel";          // network, format, unit
inline constexpr const char* kCreativeCountdown = "SandboxAdCountdown";  // seconds left

// Every request, oldest first (the latest 1,048,576 in a run that makes more).
std::vector<RequestRecord> requests();
std::vector<CreativeInfo> creatives();
// The topmost full-screen creative on screen, or nullptr.
GameObject* fullScreenCreative();
// Blocks until the AdMob event thread has handed every event raised so far to its listeners
// (they post to the main-thread queue; the next frame runs them).
void waitForEvents();
// Requests still waiting for their answer.
std::size_t pendingRequests();

// =============================================================================================
// Events: handlers added with += and called with a snapshot of the list taken when the event is
// raised (so a handler list may grow while an earlier event is being delivered elsewhere).

template <class... Args>
class SdkEvent {
 public:
  using Handler = std::function<void(const Args&...)>;
  void operator+=(Handler handler) { handlers_.push_back(std::move(handler)); }
  void clear() { handlers_.clear(); }
  std::size_t size() const { return handlers_.size(); }
  const std::vector<Handler>& handlers() const { return handlers_; }

 private:
  std::vector<Handler> handlers_;
};

// =============================================================================================
// AdMob-like network. Objects must be owned by std::shared_ptr (make_shared): pending answers
// and creatives hold weak references. Its events are raised on the network's own thread, as the
// real SDK raises them: listeners must not touch game state there.

namespace admob {

struct AdSize {
  int width = 320;  // density-independent units; smart: the full screen width
  int height = 50;
  bool smart = false;
  static AdSize Banner() { return {320, 50, false}; }
  static AdSize SmartBanner() { return {0, 50, true}; }
  static AdSize MediumRectangle() { return {300, 250, false}; }
};

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

// An ad request (no targeting, test devices or extras in this game).
class AdRequest {
 public:
  class Builder {
   public:
    AdRequest Build() const { return AdRequest(); }
  };
};

struct EventArgs {};
struct AdFailedToLoadEventArgs {
  std::string Message;
};
struct Reward {
  std::string Type = "coins";
  double Amount = 1;
};

class BannerView : public std::enable_shared_from_this<BannerView> {
 public:
  BannerView(std::string adUnitId, AdSize size, AdPosition position);
  ~BannerView();
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  SdkEvent<EventArgs> OnAdLoaded;
  SdkEvent<AdFailedToLoadEventArgs> OnAdFailedToLoad;
  SdkEvent<EventArgs> OnAdOpening;
  SdkEvent<EventArgs> OnAdClosed;
  SdkEvent<EventArgs> OnAdLeavingApplication;

  // Loads; a loaded banner goes on screen at once (as the real view does) unless hidden later.
  void LoadAd(const AdRequest& request);
  void Show();
  void Hide();
  // Takes the view off the screen and cancels its pending load; events no longer come.
  void Destroy();

  const std::string& adUnitId() const { return unitId_; }
  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }
  bool isLoaded() const { return loaded_; }
  bool isVisible() const;
  bool isDestroyed() const { return destroyed_; }

 private:
  friend struct Access;
  std::string unitId_;
  AdSize size_;
  AdPosition position_;
  bool loaded_ = false;
  bool hidden_ = false;
  bool destroyed_ = false;
  std::uint64_t pending_ = 0;  // id of the load in flight
  std::shared_ptr<void> creative_;
};

class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
 public:
  explicit InterstitialAd(std::string adUnitId);
  ~InterstitialAd();
  InterstitialAd(const InterstitialAd&) = delete;
  InterstitialAd& operator=(const InterstitialAd&) = delete;

  SdkEvent<EventArgs> OnAdLoaded;
  SdkEvent<AdFailedToLoadEventArgs> OnAdFailedToLoad;
  SdkEvent<EventArgs> OnAdOpening;
  SdkEvent<EventArgs> OnAdClosed;
  SdkEvent<EventArgs> OnAdLeavingApplication;

  void LoadAd(const AdRequest& request);
  bool IsLoaded() const { return loaded_; }
  // Shows the loaded ad full screen; does nothing when none is loaded. The creative stays until
  // the player closes it, even when this object is destroyed meanwhile.
  void Show();
  // Cancels a pending load; events of a creative already on screen still come.
  void Destroy();
  bool isDestroyed() const { return destroyed_; }
  // A load was asked for and its answer has not arrived (nor been cancelled).
  bool isLoading() const { return pending_ != 0; }
  const std::string& adUnitId() const { return unitId_; }

 private:
  friend struct Access;
  std::string unitId_;
  bool loaded_ = false;
  bool destroyed_ = false;
  std::uint64_t pending_ = 0;
};

// The SDK's single rewarded-video object.
class RewardBasedVideoAd : public std::enable_shared_from_this<RewardBasedVideoAd> {
 public:
  static std::shared_ptr<RewardBasedVideoAd> Instance();
  RewardBasedVideoAd() = default;
  RewardBasedVideoAd(const RewardBasedVideoAd&) = delete;
  RewardBasedVideoAd& operator=(const RewardBasedVideoAd&) = delete;

  SdkEvent<EventArgs> OnAdLoaded;
  SdkEvent<AdFailedToLoadEventArgs> OnAdFailedToLoad;
  SdkEvent<EventArgs> OnAdOpening;
  SdkEvent<EventArgs> OnAdStarted;
  SdkEvent<Reward> OnAdRewarded;
  SdkEvent<EventArgs> OnAdClosed;
  SdkEvent<EventArgs> OnAdLeavingApplication;

  // A new load replaces one in flight.
  void LoadAd(const AdRequest& request, const std::string& adUnitId);
  bool IsLoaded() const { return loaded_; }
  void Show();
  const std::string& adUnitId() const { return unitId_; }

 private:
  friend struct Access;
  std::string unitId_;
  bool loaded_ = false;
  std::uint64_t pending_ = 0;
};

}  // namespace admob

// =============================================================================================
// Audience-Network-like network. Callbacks are delivered on the main thread through the object
// registered with the ad: none arrives once that object is gone.

namespace fan {

enum class AdSize { BANNER_HEIGHT_50, BANNER_HEIGHT_90, RECTANGLE_HEIGHT_250 };

class AudienceNetworkUtils {
 public:
  // Screen pixels to density-independent units (setting ads.screen_density).
  static double convertPixelsToDp(double pixels);
};

using Callback = std::function<void()>;
using ErrorCallback = std::function<void(const std::string& error)>;

// What the three ad objects share: the placement, the object registered for callbacks, the
// loaded and disposed states and the pending load answer.
class Ad {
 public:
  Ad(const Ad&) = delete;
  Ad& operator=(const Ad&) = delete;

  void Register(GameObject& object);
  const std::string& placementId() const { return placementId_; }
  // A load was asked for and its answer has not arrived (nor been cancelled or disposed).
  bool isLoading() const { return pending_ != 0; }
  // Registered with that object (and it still lives).
  bool isRegisteredWith(const GameObject& object) const;

 protected:
  explicit Ad(std::string placementId) : placementId_(std::move(placementId)) {}
  virtual ~Ad();           // cancels a pending answer
  bool reachable() const;  // callbacks go through the registered object, while it lives
  // Asks for an ad of format unless disposed (self: this object, weakly). When the answer comes
  // and the ad was not disposed meanwhile, loaded_ takes its fill and answered() runs.
  void requestLoad(std::weak_ptr<Ad> self, Format format);
  virtual void answered(bool filled, const std::string& error) = 0;
  // Disposed and not loaded; a pending answer is cancelled.
  void disposeAd();

  std::string placementId_;
  std::shared_ptr<void> owner_;  // life token of the registered object
  bool registered_ = false;
  bool loaded_ = false;
  bool disposed_ = false;
  std::uint64_t pending_ = 0;
};

class InterstitialAd : public Ad, public std::enable_shared_from_this<InterstitialAd> {
 public:
  explicit InterstitialAd(std::string placementId) : Ad(std::move(placementId)) {}

  Callback InterstitialAdDidLoad;
  ErrorCallback InterstitialAdDidFailWithError;
  Callback InterstitialAdWillLogImpression;
  Callback InterstitialAdDidClick;
  Callback InterstitialAdDidClose;
  Callback InterstitialAdActivityDestroyed;

  void LoadAd() { requestLoad(weak_from_this(), Format::Interstitial); }
  bool IsValid() const { return loaded_ && !disposed_; }
  // Shows the loaded ad; false when none is loaded. The creative stays until closed.
  bool Show();
  void Dispose() { disposeAd(); }

 private:
  void answered(bool filled, const std::string& error) override;
};

class AdView : public Ad, public std::enable_shared_from_this<AdView> {
 public:
  AdView(std::string placementId, AdSize size) : Ad(std::move(placementId)), size_(size) {}
  ~AdView() override;

  Callback AdViewDidLoad;
  ErrorCallback AdViewDidFailWithError;
  Callback AdViewWillLogImpression;
  Callback AdViewDidClick;

  void LoadAd() { requestLoad(weak_from_this(), Format::Banner); }
  // Puts the loaded banner on screen with its top-left corner at (x, y) density-independent
  // units from the top-left of the screen. False when nothing is loaded.
  bool Show(double x, double y);
  // Takes the banner off the screen and cancels a pending load.
  void Dispose();
  bool isLoaded() const { return loaded_; }
  bool isVisible() const;
  bool isDisposed() const { return disposed_; }
  double x() const { return x_; }
  double y() const { return y_; }
  int height() const;

 private:
  void answered(bool filled, const std::string& error) override;
  AdSize size_;
  double x_ = 0, y_ = 0;
  std::shared_ptr<void> creative_;
};

class RewardedVideoAd : public Ad, public std::enable_shared_from_this<RewardedVideoAd> {
 public:
  explicit RewardedVideoAd(std::string placementId) : Ad(std::move(placementId)) {}

  Callback RewardedVideoAdDidLoad;
  ErrorCallback RewardedVideoAdDidFailWithError;
  Callback RewardedVideoAdWillLogImpression;
  Callback RewardedVideoAdDidClick;
  Callback RewardedVideoAdComplete;
  Callback RewardedVideoAdDidClose;

  void LoadAd() { requestLoad(weak_from_this(), Format::Rewarded); }
  bool IsValid() const { return loaded_ && !disposed_; }
  bool Show();
  void Dispose() { disposeAd(); }

 private:
  void answered(bool filled, const std::string& error) override;
};

// A native ad: texts and pictures that the game lays out itself. A filled answer carries a
// drawn test creative (icon and cover pictures, texts naming the network and placement).
// Callbacks come while the object registered for impressions lives; a tap on a registered
// region reports a click and opens the advertiser's page.
class NativeAd : public std::enable_shared_from_this<NativeAd> {
 public:
  explicit NativeAd(std::string placementId);
  ~NativeAd();
  NativeAd(const NativeAd&) = delete;
  NativeAd& operator=(const NativeAd&) = delete;

  Callback NativeAdDidLoad;
  ErrorCallback NativeAdDidFailWithError;
  Callback NativeAdWillLogImpression;  // the frame after the load, while the object is active
  Callback NativeAdDidClick;

  void RegisterGameObjectForImpression(GameObject& object);
  // The regions a tap reaches (any may be null); each gets a button if it has none.
  void RegisterGameObjectsForInteraction(GameObject* media, GameObject* callToAction, GameObject* icon = nullptr);
  void LoadAd();
  bool IsValid() const { return loaded_ && !disposed_; }
  void Dispose();
  const std::string& placementId() const { return placementId_; }
  // A tap on a registered region (what its button does); false for an unregistered one.
  bool click(const GameObject& region);
  std::size_t interactionRegions() const { return regions_.size(); }

  // The loaded ad's content (empty before a load fills).
  std::string Title, Body, CallToAction, AdvertiserName, SocialContext, SponsoredTranslation, AdChoicesLinkURL;
  std::shared_ptr<Texture> IconImage, CoverImage;

 private:
  friend struct Access;
  bool reachable() const;
  void fill();
  std::string placementId_;
  std::shared_ptr<void> owner_;
  bool registered_ = false;
  bool loaded_ = false;
  bool disposed_ = false;
  std::uint64_t pending_ = 0;
  std::vector<std::shared_ptr<void>> regions_;  // life tokens of the interaction regions
};

}  // namespace fan

// =============================================================================================
// Unity-Ads-like network. After initialisation the SDK makes its placements ready by itself
// (and again after each show); nothing asks it to load a video. Callbacks arrive on the main
// thread.

namespace unity {

enum class ShowResult { Finished, Skipped, Failed };

inline constexpr const char* kVideoPlacement = "video";
inline constexpr const char* kRewardedPlacement = "rewardedVideo";
inline constexpr const char* kBannerPlacement = "banner";

class PlacementContent {
 public:
  explicit PlacementContent(std::string placementId) : placementId_(std::move(placementId)) {}
  virtual ~PlacementContent() = default;
  const std::string& placementId() const { return placementId_; }
  bool ready() const;

 private:
  std::string placementId_;
};

// The content of a ready video placement.
class ShowAdPlacementContent : public PlacementContent {
 public:
  using PlacementContent::PlacementContent;
  // Shows the video; finish receives Finished (watched to the end and closed), Skipped (closed
  // early) or Failed (the placement was no longer ready).
  void Show(std::function<void(ShowResult)> finish);
};

class Monetization {
 public:
  // Whether this device can show the video placements (profile: supported).
  static bool isSupported();
  static void Initialize(const std::string& gameId, bool testMode);
  static bool isInitialized();
  static bool IsReady(const std::string& placementId);
  // A ShowAdPlacementContent for a ready video placement, else a plain PlacementContent.
  static std::shared_ptr<PlacementContent> GetPlacementContent(const std::string& placementId);
};

enum class BannerPosition { BOTTOM_CENTER, TOP_CENTER };

class Advertisement {
 public:
  static void Initialize(const std::string& gameId);
  static bool isInitialized();
  static bool IsReady(const std::string& placementId);

  class Banner {
   public:
    struct BannerLoadOptions {
      std::function<void()> loadCallback;
      std::function<void(const std::string& message)> errorCallback;
    };
    struct BannerOptions {
      std::function<void()> showCallback;
      std::function<void()> hideCallback;
    };
    static void SetPosition(BannerPosition position);
    static void Load(const std::string& placementId, BannerLoadOptions options);
    // Shows a loaded banner (loading it first when needed).
    static void Show(const std::string& placementId, BannerOptions options);
    static void Hide(bool destroy = false);
    static bool isLoaded();
    static bool isVisible();
  };
};

}  // namespace unity
}  // namespace ads
}  // namespace ql
