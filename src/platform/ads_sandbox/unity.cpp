// The Unity-Ads-like sandbox network: after initialisation it makes its placements ready by
// itself (again after each show, and on a retry after no fill); videos report a finish result;
// the banner loads, shows and hides with callbacks. Everything runs on the main thread.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/ads.h"
#include "platform/ads_sandbox/sandbox.h"
#include "platform/log.h"
#include "platform/runtime.h"

namespace ql::ads::unity {

namespace {

// A placement that found no fill asks again after this long (or its latency, if longer).
constexpr double kRetryDelay = 2.0;

using Waiter = std::function<void(bool filled, const std::string& error)>;

// Fill state of one placement. While attempt is non-zero no other attempt starts, and ready stays
// set until a video is shown.
struct Placement {
  bool ready = false;
  // Zero means none: schedule hands out ids from 1 upwards.
  std::uint64_t attempt = 0;  // timer of the fill attempt in flight, or of the next retry
  // Banner loads waiting for the answer in flight. They are emptied on each answer, filled or not.
  std::vector<Waiter> waiters;
};

struct UnityState {
  bool initialized = false;
  std::string gameId;
  std::map<std::string, Placement> placements;
  BannerPosition position = BannerPosition::BOTTOM_CENTER;
  std::shared_ptr<detail::Creative> banner;
  Advertisement::Banner::BannerOptions showOptions;
};

UnityState& st() {
  static UnityState s;
  return s;
}

// Replacing the whole state also drops the banner handle, and the handle's destructor takes the
// banner off the screen.
StaticReset gReset([] { st() = UnityState{}; });

// Each return uses the comma operator to set format and yield true. For an unknown name format is
// left untouched.
bool known(const std::string& placement, Format& format) {
  if (placement == kVideoPlacement) return format = Format::Interstitial, true;
  if (placement == kRewardedPlacement) return format = Format::Rewarded, true;
  if (placement == kBannerPlacement) return format = Format::Banner, true;
  return false;
}

void startAttempt(const std::string& name);

// Runs when an attempt's delay has passed: stores the result, answers the waiters, then plans a
// retry if there was no fill.
void finishAttempt(const std::string& name, const detail::LoadAnswer& a) {
  Placement& p = st().placements[name];
  p.attempt = 0;
  p.ready = a.filled;
  std::vector<Waiter> waiters;
  // The list is swapped out first because a waiter may call Load again, which appends to p.waiters
  // while this loop runs. With attempt already zero, that call can start a new attempt at once.
  waiters.swap(p.waiters);
  for (auto& w : waiters) w(a.filled, a.error);
  Format f{};
  // An unsupported format can never fill, so it is not retried.
  if (!a.filled && st().initialized && known(name, f) && profiles().at(Network::UnityAds, f).supported) {
    Placement& again = st().placements[name];
    // A waiter may have started an attempt already; a second timer would overwrite its id.
    if (!again.ready && again.attempt == 0) {
      // A latency of 0.5 s gives a retry after 2 s, a latency of 3 s one after 3 s.
      const double delay = std::max(kRetryDelay, profiles().at(Network::UnityAds, f).latency);
      again.attempt = detail::schedule(delay, [name] {
        // Must be cleared first, or startAttempt would take this spent timer for an attempt in
        // flight and return.
        st().placements[name].attempt = 0;
        startAttempt(name);
      });
    }
  }
}

void startAttempt(const std::string& name) {
  Format f{};
  if (!st().initialized || !known(name, f)) return;
  Placement& p = st().placements[name];
  if (p.ready || p.attempt != 0) return;
  // The outcome is drawn and recorded now; only its delivery waits for the delay.
  const detail::LoadAnswer a = detail::decideLoad(Network::UnityAds, f, name);
  p.attempt = detail::schedule(a.delay, [name, a] { finishAttempt(name, a); });
}

void initializeSdk(const std::string& gameId) {
  UnityState& s = st();
  // A repeated call changes nothing, even with another game ID. An empty ID leaves the state
  // uninitialised, so a later call can still succeed.
  if (s.initialized) return;
  if (gameId.empty()) {
    log::engine("Unity Ads: initialisation failed: the game ID is empty");
    return;
  }
  // Set before the loop, since startAttempt does nothing until it is true.
  s.initialized = true;
  s.gameId = gameId;
  for (const char* name : {kVideoPlacement, kRewardedPlacement, kBannerPlacement}) startAttempt(name);
}

bool ready(const std::string& placement) {
  const UnityState& s = st();
  if (!s.initialized) return false;
  // Uses find, not operator[], so that asking about a name adds no entry.
  auto it = s.placements.find(placement);
  return it != s.placements.end() && it->second.ready;
}

detail::BannerPlacement bannerPlacement() {
  detail::BannerPlacement p;
  p.size = {320.0f, 50.0f};
  // Every position other than TOP_CENTER goes to the bottom centre. The anchor is also the pivot,
  // so the banner sits flush with that edge.
  p.anchor = st().position == BannerPosition::TOP_CENTER ? glm::vec2{0.5f, 1.0f} : glm::vec2{0.5f, 0.0f};
  return p;
}

// Creates the banner on first use and reuses it afterwards. The options are kept because Hide
// needs their hideCallback.
void showBannerNow(const std::string& placement, const Advertisement::Banner::BannerOptions& options) {
  UnityState& s = st();
  s.showOptions = options;
  if (!s.banner) s.banner = detail::Creative::banner(Network::UnityAds, placement, bannerPlacement(), {});
  s.banner->place(bannerPlacement());
  s.banner->setVisible(true);
  if (options.showCallback) options.showCallback();
}

}  // namespace

bool PlacementContent::ready() const { return unity::ready(placementId_); }

void ShowAdPlacementContent::Show(std::function<void(ShowResult)> finish) {
  const std::string name = placementId();
  Format f{};
  if (!unity::ready(name) || !known(name, f) || f == Format::Banner) {
    if (finish) finish(ShowResult::Failed);
    return;
  }
  // A fill is good for one show; the closed hook asks for the next.
  st().placements[name].ready = false;
  detail::CreativeHooks hooks;
  // Captures copies, not this, as the ad can outlive the content object. Closing with X after the
  // countdown gives Finished, the skip button gives Skipped.
  hooks.closed = [finish, name](bool completed) {
    startAttempt(name);  // the SDK caches the next video as soon as this one is done
    if (finish) finish(completed ? ShowResult::Finished : ShowResult::Skipped);
  };
  detail::Creative::fullScreen(Network::UnityAds, f, name, profiles().at(Network::UnityAds, f).countdown,
                               std::move(hooks));
}

bool Monetization::isSupported() {
  return profiles().at(Network::UnityAds, Format::Interstitial).supported ||
         profiles().at(Network::UnityAds, Format::Rewarded).supported;
}

void Monetization::Initialize(const std::string& gameId, bool /*testMode*/) { initializeSdk(gameId); }
bool Monetization::isInitialized() { return st().initialized; }
bool Monetization::IsReady(const std::string& placementId) { return unity::ready(placementId); }

// The type is chosen at the time of the call: content fetched before the fill stays a plain
// PlacementContent, although its ready() follows the live state.
std::shared_ptr<PlacementContent> Monetization::GetPlacementContent(const std::string& placementId) {
  Format f{};
  if (unity::ready(placementId) && known(placementId, f) && f != Format::Banner)
    return std::make_shared<ShowAdPlacementContent>(placementId);
  return std::make_shared<PlacementContent>(placementId);
}

void Advertisement::Initialize(const std::string& gameId) { initializeSdk(gameId); }
bool Advertisement::isInitialized() { return st().initialized; }
bool Advertisement::IsReady(const std::string& placementId) { return unity::ready(placementId); }

void Advertisement::Banner::SetPosition(BannerPosition position) {
  st().position = position;
  if (st().banner) st().banner->place(bannerPlacement());
}

void Advertisement::Banner::Load(const std::string& placementId, BannerLoadOptions options) {
  auto answer = [options](bool filled, const std::string& error) {
    if (filled) {
      if (options.loadCallback) options.loadCallback();
    } else if (options.errorCallback) {
      options.errorCallback(error);
    }
  };
  Format f{};
  if (!st().initialized || !known(placementId, f) || f != Format::Banner) {
    const std::string error =
        !st().initialized ? "Unity Ads is not initialized" : "Placement not found: " + placementId;
    detail::LoadAnswer failed;
    failed.error = error;
    detail::record(Network::UnityAds, Format::Banner, placementId, &failed);
    // Even an immediate result goes through a timer, so callbacks never run inside Load itself.
    detail::schedule(0, [answer, error] { answer(false, error); });
    return;
  }
  if (unity::ready(placementId)) {
    detail::schedule(0, [answer] { answer(true, ""); });
    return;
  }
  Placement& p = st().placements[placementId];
  // A retry timer waiting to run is replaced by an attempt now.
  if (p.attempt != 0 && p.waiters.empty()) {
    detail::cancel(p.attempt);
    p.attempt = 0;
  }
  // Two loads in a row share one request: the second finds a waiter queued, leaves the attempt
  // alone and is answered with it.
  p.waiters.push_back(answer);
  startAttempt(placementId);
}

void Advertisement::Banner::Show(const std::string& placementId, BannerOptions options) {
  if (unity::ready(placementId)) {
    showBannerNow(placementId, options);
    return;
  }
  BannerLoadOptions load;
  // No errorCallback is set, so a failed load shows nothing and calls nothing.
  load.loadCallback = [placementId, options] { showBannerNow(placementId, options); };
  Load(placementId, load);
}

void Advertisement::Banner::Hide(bool destroy) {
  UnityState& s = st();
  if (!s.banner) return;
  const bool wasVisible = s.banner->visible();
  s.banner->setVisible(false);
  // Copied because the callback may call Show, which replaces showOptions. It runs only if the
  // banner was visible before this call.
  auto hidden = s.showOptions.hideCallback;
  if (destroy) s.banner.reset();
  if (wasVisible && hidden) hidden();
}

bool Advertisement::Banner::isLoaded() { return unity::ready(kBannerPlacement); }
bool Advertisement::Banner::isVisible() { return st().banner && st().banner->visible(); }

}  // namespace ql::ads::unity
