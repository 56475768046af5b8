// The AdMob-like sandbox network: banner views, interstitials and the rewarded video. Answers
// are decided on the main thread; every event is raised on the network's own thread.
#include <memory>

#include "platform/ads.h"
#include "platform/ads_sandbox/sandbox.h"
#include "platform/runtime.h"

namespace ql::ads::admob {

using detail::raiseOnEventThread;

namespace {

// Turns an AdMob size and position into a placement. Anchors run from 0 to 1, with x = 0 at the
// left and y = 1 at the top, so TopRight is {1, 1} and Bottom is {0.5, 0}.
detail::BannerPlacement placementFor(AdSize size, AdPosition position) {
  detail::BannerPlacement p;
  p.size = {static_cast<float>(size.width), static_cast<float>(size.height)};
  if (size.smart) {
    // The smart banner's height follows the screen height: 32, 50 or 90 units.
    const float h = detail::screenDp().y;
    // The smart width replaces the one set above with the whole screen width. A screen 400 high
    // gives a 32 high banner, 720 gives 50, and 721 already gives 90.
    p.size = {detail::screenDp().x, h <= 400 ? 32.0f : (h <= 720 ? 50.0f : 90.0f)};
    p.fullWidth = true;
  }
  switch (position) {
    case AdPosition::Top: p.anchor = {0.5f, 1.0f}; break;
    case AdPosition::Bottom: p.anchor = {0.5f, 0.0f}; break;
    case AdPosition::TopLeft: p.anchor = {0.0f, 1.0f}; break;
    case AdPosition::TopRight: p.anchor = {1.0f, 1.0f}; break;
    case AdPosition::BottomLeft: p.anchor = {0.0f, 0.0f}; break;
    case AdPosition::BottomRight: p.anchor = {1.0f, 0.0f}; break;
    case AdPosition::Center: p.anchor = {0.5f, 0.5f}; break;
  }
  return p;
}

// The StaticReset is built on the first call, and its lambda drops the shared ad, after which
// Instance() makes a new one. Returning a reference lets Instance() store into the static itself.
std::shared_ptr<RewardBasedVideoAd>& rewardedSingleton() {
  static std::shared_ptr<RewardBasedVideoAd> instance;
  static StaticReset reset([] { instance.reset(); });
  return instance;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// BannerView

BannerView::BannerView(std::string adUnitId, AdSize size, AdPosition position)
    : unitId_(std::move(adUnitId)), size_(size), position_(position) {}

// Cancels an answer still waiting and lets go of the creative.
BannerView::~BannerView() {
  detail::cancel(pending_);
  creative_.reset();
}

void BannerView::LoadAd(const AdRequest&) {
  if (destroyed_) return;
  // A new request replaces one still waiting, so only the latest LoadAd is answered.
  detail::cancel(pending_);
  detail::LoadAnswer answer = detail::decideLoad(Network::AdMob, Format::Banner, unitId_);
  // The answer holds just a weak pointer, so waiting for it does not keep the view alive.
  // weak_from_this() needs the view to be owned by a shared_ptr; otherwise it is empty.
  pending_ = detail::scheduleAnswer(weak_from_this(), std::move(answer), [](void* target, const detail::LoadAnswer& a) {
    BannerView* self = static_cast<BannerView*>(target);
    if (self->destroyed_) return;
    self->pending_ = 0;
    if (!a.filled) {
      raiseOnEventThread(self->OnAdFailedToLoad, AdFailedToLoadEventArgs{a.error});
      return;
    }
    self->loaded_ = true;
    // The creative is built on the first fill and reused by later ones, so a reload doesn't stack
    // a second banner. Its placement is therefore worked out once.
    if (!self->creative_) {
      // The view owns the creative and the creative gets the hooks, so a strong pointer here would
      // form a cycle and neither would be freed.
      std::weak_ptr<BannerView> weak = self->weak_from_this();
      detail::CreativeHooks hooks;
      // One click raises three events in this order: opening, leaving the application, closed.
      hooks.clicked = [weak] {
        if (auto v = weak.lock()) {
          raiseOnEventThread(v->OnAdOpening, EventArgs{});
          raiseOnEventThread(v->OnAdLeavingApplication, EventArgs{});
          raiseOnEventThread(v->OnAdClosed, EventArgs{});
        }
      };
      self->creative_ = detail::Creative::banner(Network::AdMob, self->unitId_,
                                                 placementFor(self->size_, self->position_), std::move(hooks));
    }
    // A loaded view goes on screen by itself unless it was hidden.
    std::static_pointer_cast<detail::Creative>(self->creative_)->setVisible(!self->hidden_);
    // Raised after the creative exists and its visibility is set, so a listener finds the view in
    // its final state.
    raiseOnEventThread(self->OnAdLoaded, EventArgs{});
  });
}

// Before the first fill there is no creative, so the call just records the wish and the load
// answer applies it.
void BannerView::Show() {
  if (destroyed_) return;
  hidden_ = false;
  if (creative_) std::static_pointer_cast<detail::Creative>(creative_)->setVisible(true);
}

// Hiding also holds for loads still to come: a fill after Hide() leaves the banner off screen
// until Show().
void BannerView::Hide() {
  if (destroyed_) return;
  hidden_ = true;
  if (creative_) std::static_pointer_cast<detail::Creative>(creative_)->setVisible(false);
}

// Final for this view: destroyed_ is not cleared again, and LoadAd, Show and Hide then return at
// once.
void BannerView::Destroy() {
  destroyed_ = true;
  loaded_ = false;
  detail::cancel(pending_);
  pending_ = 0;
  creative_.reset();
}

bool BannerView::isVisible() const {
  return creative_ && std::static_pointer_cast<detail::Creative>(creative_)->visible();
}

// ---------------------------------------------------------------------------------------------
// InterstitialAd

InterstitialAd::InterstitialAd(std::string adUnitId) : unitId_(std::move(adUnitId)) {}

InterstitialAd::~InterstitialAd() { detail::cancel(pending_); }

void InterstitialAd::LoadAd(const AdRequest&) {
  if (destroyed_) return;
  // Drops the earlier request's answer. loaded_ stays as it was, so an ad already filled can still
  // be shown while the new request waits.
  detail::cancel(pending_);
  detail::LoadAnswer answer = detail::decideLoad(Network::AdMob, Format::Interstitial, unitId_);
  pending_ = detail::scheduleAnswer(weak_from_this(), std::move(answer), [](void* target, const detail::LoadAnswer& a) {
    InterstitialAd* self = static_cast<InterstitialAd*>(target);
    if (self->destroyed_) return;
    self->pending_ = 0;
    // Follows the latest answer: a failed reload also takes away an earlier fill.
    self->loaded_ = a.filled;
    if (a.filled) raiseOnEventThread(self->OnAdLoaded, EventArgs{});
    else raiseOnEventThread(self->OnAdFailedToLoad, AdFailedToLoadEventArgs{a.error});
  });
}

void InterstitialAd::Show() {
  if (destroyed_ || !loaded_) return;
  // One fill pays for one show; a second Show() does nothing until another load is filled.
  loaded_ = false;
  // The creative keeps this object alive until it is closed, so its events still come.
  std::shared_ptr<InterstitialAd> self = shared_from_this();
  detail::CreativeHooks hooks;
  hooks.shown = [self] { raiseOnEventThread(self->OnAdOpening, EventArgs{}); };
  hooks.clicked = [self] { raiseOnEventThread(self->OnAdLeavingApplication, EventArgs{}); };
  hooks.closed = [self](bool) { raiseOnEventThread(self->OnAdClosed, EventArgs{}); };
  // The countdown is read from the profiles at the moment of showing, not when the ad was loaded.
  detail::Creative::fullScreen(Network::AdMob, Format::Interstitial, unitId_,
                               profiles().at(Network::AdMob, Format::Interstitial).countdown, std::move(hooks));
}

// Stops further loads and shows. An ad already on screen is not taken down here, and its hooks
// don't look at destroyed_, so OnAdClosed still comes.
void InterstitialAd::Destroy() {
  destroyed_ = true;
  loaded_ = false;
  detail::cancel(pending_);
  pending_ = 0;
}

// ---------------------------------------------------------------------------------------------
// RewardBasedVideoAd

std::shared_ptr<RewardBasedVideoAd> RewardBasedVideoAd::Instance() {
  auto& instance = rewardedSingleton();
  // Made with make_shared because LoadAd and Show rely on weak_from_this() and shared_from_this().
  if (!instance) instance = std::make_shared<RewardBasedVideoAd>();
  return instance;
}

// One object serves all rewarded units: each load replaces the unit id, and Show() uses the id of
// the latest request. Unlike the other formats there is no destroyed state to check.
void RewardBasedVideoAd::LoadAd(const AdRequest&, const std::string& adUnitId) {
  detail::cancel(pending_);
  unitId_ = adUnitId;
  detail::LoadAnswer answer = detail::decideLoad(Network::AdMob, Format::Rewarded, unitId_);
  pending_ = detail::scheduleAnswer(weak_from_this(), std::move(answer), [](void* target, const detail::LoadAnswer& a) {
    RewardBasedVideoAd* self = static_cast<RewardBasedVideoAd*>(target);
    self->pending_ = 0;
    self->loaded_ = a.filled;
    if (a.filled) raiseOnEventThread(self->OnAdLoaded, EventArgs{});
    else raiseOnEventThread(self->OnAdFailedToLoad, AdFailedToLoadEventArgs{a.error});
  });
}

void RewardBasedVideoAd::Show() {
  if (!loaded_) return;
  // Spends the fill, so each show needs its own filled load.
  loaded_ = false;
  std::shared_ptr<RewardBasedVideoAd> self = shared_from_this();
  detail::CreativeHooks hooks;
  // Opening is raised before started, both from the single moment the creative appears.
  hooks.shown = [self] {
    raiseOnEventThread(self->OnAdOpening, EventArgs{});
    raiseOnEventThread(self->OnAdStarted, EventArgs{});
  };
  hooks.clicked = [self] { raiseOnEventThread(self->OnAdLeavingApplication, EventArgs{}); };
  // The reward has its own hook, while the closed hook ignores its argument. OnAdClosed alone
  // therefore doesn't tell a listener whether a reward was earned.
  hooks.rewarded = [self] { raiseOnEventThread(self->OnAdRewarded, Reward{}); };
  hooks.closed = [self](bool) { raiseOnEventThread(self->OnAdClosed, EventArgs{}); };
  detail::Creative::fullScreen(Network::AdMob, Format::Rewarded, unitId_,
                               profiles().at(Network::AdMob, Format::Rewarded).countdown, std::move(hooks));
}

}  // namespace ql::ads::admob
