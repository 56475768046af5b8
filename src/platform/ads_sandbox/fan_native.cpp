// The Audience-Network-like sandbox's native ads: load answers by the native profile, drawn test
// creatives (an icon and a cover picture in the network's colours), impression and click events.
#include <cmath>

#include <fmt/format.h>

#include "platform/ads.h"
#include "platform/ads_sandbox/sandbox.h"
#include "platform/android.h"
#include "platform/engine.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "platform/web.h"

namespace ql::ads::fan {

namespace {

std::shared_ptr<void> tokenOf(GameObject& object) {
  return std::static_pointer_cast<void>(static_cast<Object&>(object).lifeToken());
}

// The downcast is valid because the tokens in this file come from tokenOf(), which accepts just a
// GameObject. An empty token and a dead object both give null.
GameObject* objectOf(const std::shared_ptr<void>& token) {
  if (!token) return nullptr;
  return static_cast<GameObject*>(*std::static_pointer_cast<Object*>(token));
}

// A picture for a test creative: a diagonal blend of two blues with a ring, so it reads as a
// placeholder picture at any size.
TexturePtr testPicture(int w, int h, float ring) {
  Image img;
  img.width = w;
  img.height = h;
  // Four bytes a pixel, widened before multiplying so the product isn't computed in int. A 96 by
  // 96 icon takes 36864 bytes.
  img.rgba.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The blend runs from 0 at pixel (0, 0) to almost 1 at the opposite corner; the centre of
      // the picture gets 0.5.
      const float t =
          (static_cast<float>(x) / static_cast<float>(w) + static_cast<float>(y) / static_cast<float>(h)) / 2;
      // Distance from the centre, measured in halves of the shorter side, so the ring stays round
      // in a wide picture. At 480 by 252 the unit is 126 pixels, and a ring of 0.7 has a radius of
      // about 88.
      const float d =
          std::hypot(static_cast<float>(x) - w / 2.0f, static_cast<float>(y) - h / 2.0f) / (std::min(w, h) / 2.0f);
      const bool onRing = std::abs(d - ring) < 0.08f;
      // Blends one colour channel and scales it to a byte, cutting off the fraction: mix(0.09,
      // 0.25) at t = 0.5 is 0.17 * 255 = 43.35, stored as 43.
      const auto mix = [&](float a, float b) { return static_cast<std::uint8_t>((a + (b - a) * t) * 255); };
      if (onRing) img.rgba.insert(img.rgba.end(), {255, 255, 255, 255});
      else img.rgba.insert(img.rgba.end(), {mix(0.09f, 0.25f), mix(0.47f, 0.28f), mix(0.95f, 0.62f), 255});
    }
  return Texture::fromImage(std::move(img));
}

}  // namespace

NativeAd::NativeAd(std::string placementId) : placementId_(std::move(placementId)) {}
NativeAd::~NativeAd() { detail::cancel(pending_); }

bool NativeAd::reachable() const { return registered_ && objectOf(owner_) != nullptr; }

void NativeAd::RegisterGameObjectForImpression(GameObject& object) {
  owner_ = tokenOf(object);
  registered_ = true;
}

// Replaces the clickable regions. Null arguments are skipped, and a region without a Button gets
// one.
void NativeAd::RegisterGameObjectsForInteraction(GameObject* media, GameObject* callToAction, GameObject* icon) {
  regions_.clear();
  std::weak_ptr<NativeAd> self = weak_from_this();
  for (GameObject* region : {media, callToAction, icon}) {
    if (!region) continue;
    regions_.push_back(tokenOf(*region));
    Button* button = region->getComponent<Button>();
    if (!button) button = &region->addComponent<Button>();
    // The listener belongs to the button, which may outlive both the ad and the region's
    // registration. It therefore holds the ad weakly and the region by its token, and does nothing
    // once either is gone.
    button->onClick.addListener([self, token = regions_.back()] {
      auto ad = self.lock();
      GameObject* o = objectOf(token);
      if (ad && o) ad->click(*o);
    });
  }
}

void NativeAd::fill() {
  Title = "Test ad: Audience Network Native";
  Body = "A test native ad from the sandbox Audience Network. Tap to visit the advertiser.";
  CallToAction = "Install Now";
  AdvertiserName = "Quillon Sandbox";
  // An empty placement id shows as "Placement (none)".
  SocialContext = "Placement " + (placementId_.empty() ? std::string("(none)") : placementId_);
  SponsoredTranslation = "Sponsored";
  AdChoicesLinkURL = "https://www.facebook.com/ads/choices";
  IconImage = testPicture(96, 96, 0.6f);
  CoverImage = testPicture(480, 252, 0.7f);
}

void NativeAd::LoadAd() {
  if (disposed_) return;
  detail::cancel(pending_);
  detail::LoadAnswer answer = detail::decideLoad(Network::AudienceNetwork, Format::Native, placementId_);
  pending_ = detail::scheduleAnswer(weak_from_this(), std::move(answer), [](void* target, const detail::LoadAnswer& a) {
    auto* self = static_cast<NativeAd*>(target);
    if (self->disposed_) return;
    // Cleared before any callback runs, so a LoadAd() made from a callback keeps its new pending
    // id.
    self->pending_ = 0;
    self->loaded_ = a.filled;
    if (!a.filled) {
      if (self->reachable() && self->NativeAdDidFailWithError) self->NativeAdDidFailWithError(a.error);
      return;
    }
    // The texts and pictures must be in place before NativeAdDidLoad, whose listener may read them
    // at once.
    self->fill();
    if (self->reachable() && self->NativeAdDidLoad) self->NativeAdDidLoad();
    std::weak_ptr<NativeAd> weak = self->weak_from_this();
    // The impression goes through the scheduler instead of following the load callback directly.
    // That callback may have disposed the ad or destroyed its object, so everything is checked
    // again.
    detail::schedule(0, [weak] {
      auto ad = weak.lock();
      if (!ad || ad->disposed_ || !ad->reachable()) return;
      // An object that is inactive at this moment gets no impression for this load; it isn't tried
      // again later.
      if (objectOf(ad->owner_)->activeInHierarchy() && ad->NativeAdWillLogImpression) ad->NativeAdWillLogImpression();
    });
  });
}

// Returns true if the region is one of the registered ones and the ad is valid. Dead regions read
// as null and so can't match.
bool NativeAd::click(const GameObject& region) {
  if (!IsValid()) return false;
  for (const auto& token : regions_)
    if (objectOf(token) == &region) {
      // The callback depends on a reachable owner, but the page opens either way. The placement id
      // is percent-encoded so that its characters can't break up the query.
      if (reachable() && NativeAdDidClick) NativeAdDidClick();
      openUrl("https://www.facebook.com/audiencenetwork/?placement=" + android::percentEncode(placementId_));
      return true;
    }
  return false;
}

// Clearing the regions drops their tokens; the button listeners remain but click() no longer
// accepts them.
void NativeAd::Dispose() {
  disposed_ = true;
  loaded_ = false;
  detail::cancel(pending_);
  pending_ = 0;
  regions_.clear();
}

}  // namespace ql::ads::fan
