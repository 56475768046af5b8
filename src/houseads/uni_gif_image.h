// The GIF player view (UniGifImage: frames shown in a raw image at a fixed 11 frames a second,
// sized to the GIF's aspect, a tap to the store) and MUni_Gif, the component on each GIF view
// that asks the cache for a random GIF.
#pragma once

#include "houseads/my_gif.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon {

class UniGifImage : public ql::Behaviour {
 public:
  static constexpr double kFramesPerSecond = 11;

  ql::Ref<ql::RawImage> rawImage;  // the image drawn into; the object's own when unset
  MyGifPtr MyGif;                  // the GIF displayed last
  std::vector<GifTexture> frames;
  int width = 0, height = 0;

  void awake() override;
  void lateUpdate() override;
  void onDisable() override { playing_ = false; }

  void DisplayMyGif(const MyGifPtr& gif);
  void OnClick();
  bool playing() const { return playing_; }
  int shownFrame() const { return shown_; }
  bool sharp() const { return nearest_; }

 private:
  void fitAspect();
  bool playing_ = false;
  int shown_ = -1;
  glm::vec2 box_{0.0f};            // the size the view was laid out with; the GIF is fitted inside it
  float fittedPixelsPerUnit_ = 0;  // the canvas's screen pixels per unit when it was fitted
  bool nearest_ = false;           // fitted by whole steps: its frames are sampled nearest
};

class MUni_Gif : public ql::Behaviour {
 public:
  ql::Ref<UniGifImage> m_uniGifImage;
  ql::Ref<ql::GameObject> switchAdicon;  // shown instead when no GIFs are configured

  void awake() override;
  void onEnable() override;
  void OnGifaddicon();
  void OnSceneExitbtn();
};

}  // namespace quillon
