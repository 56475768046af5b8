// The GIF player view and the GIF view component.
#include "houseads/uni_gif_image.h"

#include <cmath>

#include "ads/ad_guard.h"
#include "ads/ads_main_manager_controller.h"
#include "platform/web.h"
#include "startup/quillon_ads.h"

namespace quillon {

namespace {
constexpr int kGifHouseAdScene = 2;
}

void UniGifImage::awake() {
  if (!rawImage) rawImage = getComponent<ql::RawImage>();
  bind("OnClick", &UniGifImage::OnClick);
}

void UniGifImage::fitAspect() {
  ql::RawImage* image = rawImage.get();
  if (!image || width <= 0 || height <= 0) return;
  ql::RectTransform& rect = image->rectTransform();
  if (box_.x <= 0 || box_.y <= 0) box_ = rect.sizeDelta;
  const ql::Canvas* canvas = rect.canvas();
  const float pixelsPerUnit = canvas && canvas->scaleFactor() > 0 ? canvas->scaleFactor() : 1.0f;
  fittedPixelsPerUnit_ = pixelsPerUnit;
  // A GIF smaller than the view grows by whole steps of screen pixels (2x, 3x ...), so every
  // pixel becomes the same square block, drawn sharp with nearest filtering; a larger one
  // shrinks by whole divisions (1/2, 1/3 ...), filtered linearly, so the GIF's pixel grid stays
  // regular (at 1/2 every screen pixel is the mean of two by two GIF pixels).
  const float fit = std::min(box_.x / static_cast<float>(width), box_.y / static_cast<float>(height)) * pixelsPerUnit;
  const bool whole = fit >= 1.0f;
  const float scale = (whole ? std::floor(fit) : 1.0f / std::ceil(1.0f / fit)) / pixelsPerUnit;
  rect.sizeDelta = {static_cast<float>(width) * scale, static_cast<float>(height) * scale};
  nearest_ = whole;
  for (const GifTexture& frame : frames)
    if (frame.texture) frame.texture->nearestFilter = whole;
}

void UniGifImage::DisplayMyGif(const MyGifPtr& gif) {
  MyGif = gif;
  if (!gif) {
    ql::log::error("Gif texture get error.");
    return;
  }
  if (!rawImage) rawImage = getComponent<ql::RawImage>();
  frames = gif->MyGif;
  width = gif->Width;
  height = gif->Height;
  fitAspect();
  transform().localRotation = glm::quat(1, 0, 0, 0);
  playing_ = false;
  if (!rawImage || frames.empty()) {
    ql::log::error("Raw Image or GIF Texture is nothing.");
    return;
  }
  rawImage->texture = frames.front().texture;
  rawImage->color = ql::Color::white();
  shown_ = 0;
  playing_ = true;
}

// The GIF's own delays and loop count are not followed: every GIF plays at the same rate for as
// long as its view is enabled.
void UniGifImage::lateUpdate() {
  if (!playing_ || frames.empty() || !rawImage) return;
  // The window changed size: the whole steps are counted in screen pixels.
  if (const ql::Canvas* canvas = rawImage->rectTransform().canvas())
    if (canvas->scaleFactor() != fittedPixelsPerUnit_) fitAspect();
  const double t = engine().time().realtimeSinceStartup;
  shown_ = static_cast<int>(static_cast<long long>(std::floor(t * kFramesPerSecond)) %
                            static_cast<long long>(frames.size()));
  const ql::TexturePtr& texture = frames[static_cast<std::size_t>(shown_)].texture;
  // Another view may show the same frames at another scale: the frame drawn now gets this
  // view's filter.
  if (texture) texture->nearestFilter = nearest_;
  rawImage->texture = texture;
}

void UniGifImage::OnClick() {
  if (MyGif) {
    ql::openUrl("market://details?id=" + MyGif->Name);
  } else {
    ql::print("No Gif to Click");
  }
}

void MUni_Gif::awake() {
  bind("OnGifaddicon", &MUni_Gif::OnGifaddicon);
  bind("OnSceneExitbtn", &MUni_Gif::OnSceneExitbtn);
}

void MUni_Gif::onEnable() {
  adGuard([&] {
    if (QuillonAds::isBackFilledEnabled && !QuillonAds::arlistgif.empty()) {
      if (MyGifPtr gif = MyGifHandler::instance->GetRandomGif(m_uniGifImage.get())) m_uniGifImage->DisplayMyGif(gif);
    } else {
      if (switchAdicon) switchAdicon->setActive(true);
      gameObject().setActive(false);
    }
  });
}

void MUni_Gif::OnGifaddicon() { m_uniGifImage->OnClick(); }

void MUni_Gif::OnSceneExitbtn() {
  AdsMainManagerController::raise_fullinster_crossbtn_Event();
  engine().unloadScene(kGifHouseAdScene);
}

}  // namespace quillon
