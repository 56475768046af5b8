// The Audience-Network-like sandbox network: interstitial, banner ad view and rewarded video.
// Callbacks are delivered on the main thread, and only while the registered object lives.
#include <memory>

#include "platform/ads.h"
#include "platform/ads_sandbox/sandbox.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace ql::ads::fan {

namespace {

// The life token is shared and points to an Object*, which reads as null once the object is gone.
// It is kept as void, so whoever reads it must cast back to Object*.
std::shared_ptr<void> tokenOf(GameObject& object) {
  return std::static_pointer_cast<void>(static_cast<Object&>(object).lifeToken());
}

// False when nothing was registered, when there is no token, or when the token's object has died.
// The order matters: the token is tested before it is dereferenced.
bool alive(bool registered, const std::shared_ptr<void>& token) {
  return registered && token && *std::static_pointer_cast<Object*>(token) != nullptr;
}

// Does nothing if the owner is unreachable or no callback is set, so callers needn't test either.
template <class F, class... Args>
void call(bool reachable, const F& fn, const Args&... args) {
  if (reachable && fn) fn(args...);
}

}  // namespace

// At a density of 2, 320 pixels become 160 dp.
double AudienceNetworkUtils::convertPixelsToDp(double pixels) { return pixels / detail::density(); }

// ---------------------------------------------------------------------------------------------
// Ad

Ad::~Ad() { detail::cancel(pending_); }

bool Ad::reachable() const { return alive(registered_, owner_); }

// Registering again replaces the earlier owner; one object at a time decides whether callbacks are
// delivered.
void Ad::Register(GameObject& object) {
  owner_ = tokenOf(object);
  registered_ = true;
}

// Compares the live object behind the token, so an ad whose owner has died matches no object.
bool Ad::isRegisteredWith(const GameObject& object) const {
  return reachable() && *std::static_pointer_cast<Object*>(owner_) == static_cast<const Object*>(&object);
}

// The caller passes the weak pointer to itself as an Ad, which is the type the answer's target is
// cast back to.
void Ad::requestLoad(std::weak_ptr<Ad> self, Format format) {
  if (disposed_) return;
  detail::cancel(pending_);
  detail::LoadAnswer answer = detail::decideLoad(Network::AudienceNetwork, format, placementId_);
  pending_ = detail::scheduleAnswer(std::move(self), std::move(answer), [](void* target, const detail::LoadAnswer& a) {
    auto* ad = static_cast<Ad*>(target);
    if (ad->disposed_) return;
    // Cleared before answered() runs the callback, so a new request made inside that callback
    // keeps its own pending id.
    ad->pending_ = 0;
    // Set before answered(), so a load callback already sees the new state and can show the ad at
    // once.
    ad->loaded_ = a.filled;
    ad->answered(a.filled, a.error);
  });
}

// Final: disposed_ stays set, later requests are ignored, and a waiting answer is cancelled.
void Ad::disposeAd() {
  disposed_ = true;
  loaded_ = false;
  detail::cancel(pending_);
  pending_ = 0;
}

// ---------------------------------------------------------------------------------------------
// InterstitialAd

void InterstitialAd::answered(bool filled, const std::string& error) {
  if (filled) call(reachable(), InterstitialAdDidLoad);
  else call(reachable(), InterstitialAdDidFailWithError, error);
}

bool InterstitialAd::Show() {
  if (!IsValid()) return false;
  // Spends the fill, so a second show needs a new load.
  loaded_ = false;
  // The creative keeps this object alive until it is closed: disposing it right after the show
  // (as the next load does) leaves the ad on screen.
  std::shared_ptr<InterstitialAd> self = shared_from_this();
  detail::CreativeHooks hooks;
  // Each hook asks reachable() when its event happens, not when the ad is shown. If the owner dies
  // while the ad is up, the remaining events are dropped silently.
  hooks.shown = [self] { call(self->reachable(), self->InterstitialAdWillLogImpression); };
  hooks.clicked = [self] { call(self->reachable(), self->InterstitialAdDidClick); };
  hooks.closed = [self](bool) { call(self->reachable(), self->InterstitialAdDidClose); };
  detail::Creative::fullScreen(Network::AudienceNetwork, Format::Interstitial, placementId_,
                               profiles().at(Network::AudienceNetwork, Format::Interstitial).countdown,
                               std::move(hooks));
  return true;
}

// ---------------------------------------------------------------------------------------------
// AdView

AdView::~AdView() { creative_.reset(); }

// Gives just the height; Show() takes the width from the screen. The last return serves values
// outside the enum.
int AdView::height() const {
  switch (size_) {
    case AdSize::BANNER_HEIGHT_50: return 50;
    case AdSize::BANNER_HEIGHT_90: return 90;
    case AdSize::RECTANGLE_HEIGHT_250: return 250;
  }
  return 50;
}

void AdView::answered(bool filled, const std::string& error) {
  if (filled) call(reachable(), AdViewDidLoad);
  else call(reachable(), AdViewDidFailWithError, error);
}

// The fill is not spent here, unlike in the full-screen formats, so calling Show() again moves the
// view to new coordinates.
bool AdView::Show(double x, double y) {
  if (disposed_ || !loaded_) return false;
  x_ = x;
  y_ = y;
  detail::BannerPlacement p;
  p.anchor = {0.0f, 1.0f};
  // x and y are measured from the top left corner with y growing downwards, while the placement's
  // y grows upwards. Show(0, 100) gives the offset {0, -100}, which is 100 units below the top
  // edge.
  p.offset = {static_cast<float>(x), static_cast<float>(-y)};
  p.size = {detail::screenDp().x, static_cast<float>(height())};
  if (!creative_) {
    // The view owns this creative, so the hooks hold the view weakly; a strong pointer would keep
    // both alive for good.
    std::weak_ptr<AdView> weak = weak_from_this();
    detail::CreativeHooks hooks;
    hooks.shown = [weak] {
      if (auto v = weak.lock()) call(v->reachable(), v->AdViewWillLogImpression);
    };
    hooks.clicked = [weak] {
      if (auto v = weak.lock()) call(v->reachable(), v->AdViewDidClick);
    };
    creative_ = detail::Creative::banner(Network::AudienceNetwork, placementId_, p, std::move(hooks));
  } else {
    std::static_pointer_cast<detail::Creative>(creative_)->place(p);
  }
  std::static_pointer_cast<detail::Creative>(creative_)->setVisible(true);
  return true;
}

bool AdView::isVisible() const { return creative_ && std::static_pointer_cast<detail::Creative>(creative_)->visible(); }

// Takes the banner down as well as ending the ad, whereas a full-screen ad survives being disposed
// while it is shown.
void AdView::Dispose() {
  disposeAd();
  creative_.reset();
}

// ---------------------------------------------------------------------------------------------
// RewardedVideoAd

void RewardedVideoAd::answered(bool filled, const std::string& error) {
  if (filled) call(reachable(), RewardedVideoAdDidLoad);
  else call(reachable(), RewardedVideoAdDidFailWithError, error);
}

bool RewardedVideoAd::Show() {
  if (!IsValid()) return false;
  // One fill allows one show. The shared pointer taken next is held by the hooks, so the ad
  // outlives its caller's last reference while the creative keeps them.
  loaded_ = false;
  std::shared_ptr<RewardedVideoAd> self = shared_from_this();
  detail::CreativeHooks hooks;
  hooks.shown = [self] { call(self->reachable(), self->RewardedVideoAdWillLogImpression); };
  hooks.clicked = [self] { call(self->reachable(), self->RewardedVideoAdDidClick); };
  // Completion is reported from the reward hook and closing from its own, so a listener must wait
  // for RewardedVideoAdComplete before granting anything.
  hooks.rewarded = [self] { call(self->reachable(), self->RewardedVideoAdComplete); };
  hooks.closed = [self](bool) { call(self->reachable(), self->RewardedVideoAdDidClose); };
  detail::Creative::fullScreen(Network::AudienceNetwork, Format::Rewarded, placementId_,
                               profiles().at(Network::AudienceNetwork, Format::Rewarded).countdown, std::move(hooks));
  return true;
}

}  // namespace ql::ads::fan
