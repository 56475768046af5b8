// Native ad panel layout.
#include "content/native_panel.h"

#include "houseads/uni_gif_image.h"
#include "platform/ui.h"

namespace quillon {

namespace {

ql::GameObject& rawImage(ql::GameObject& parent, const char* name, glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
  ql::GameObject& o = parent.createChild(name);
  ql::RawImage& raw = o.addComponent<ql::RawImage>();
  raw.rectTransform().setAnchor(anchor, position, size);
  raw.color = ql::Color::white();
  return o;
}

ql::Text& text(ql::GameObject& parent, const char* name, int size, glm::vec2 anchor, glm::vec2 position, glm::vec2 box,
               ql::TextAnchor align, ql::Color color) {
  return *ql::ui::createText(parent, name, "", size, anchor, position, box, align, color).getComponent<ql::Text>();
}

}  // namespace

ql::GameObject& buildNativePanel(ql::GameObject& parent, const NativePanelLayout& l) {
  ql::GameObject& panel = ql::ui::createImage(parent, l.name, l.anchor, l.position, l.size, ql::Color(0, 0, 0, 0));
  panel.setTag(l.tag);
  NativeAdTest& ad = panel.addComponent<NativeAdTest>();
  ad.nativetype = l.type;
  ad.Adplace = l.place;
  const ql::Color light = ql::Color::rgb8(235, 235, 240), dim = ql::Color::rgb8(170, 175, 185);
  const float w = l.size.x, h = l.size.y;
  if (l.compact) {
    ad.iconImage = rawImage(panel, "IconImage", {0, 0.5f}, {10 + h / 2 - 10, 0}, {h - 20, h - 20});
    ad.advertiserName = text(panel, "AdvertiserName", 20, {0, 0.5f}, {h + 150, 16}, {300, 28}, ql::TextAnchor::MiddleLeft, light);
    ad.socialContext = text(panel, "SocialContext", 15, {0, 0.5f}, {h + 150, -14}, {300, 22}, ql::TextAnchor::MiddleLeft, dim);
    ad.body = text(panel, "Body", 1, {0, 0}, {0, 0}, {0, 0}, ql::TextAnchor::MiddleLeft, dim);  // no room for it
    ad.sponsored = text(panel, "Sponsored", 12, {1, 1}, {-50, -12}, {90, 18}, ql::TextAnchor::MiddleRight, dim);
  } else {
    ad.iconImage = rawImage(panel, "IconImage", {0, 1}, {52, -48}, {64, 64});
    ad.advertiserName = text(panel, "AdvertiserName", 22, {0, 1}, {300, -34}, {340, 30}, ql::TextAnchor::MiddleLeft, light);
    ad.advertiserName->bold = true;
    ad.socialContext = text(panel, "SocialContext", 15, {0, 1}, {300, -62}, {340, 22}, ql::TextAnchor::MiddleLeft, dim);
    ad.sponsored = text(panel, "Sponsored", 14, {1, 1}, {-62, -30}, {110, 22}, ql::TextAnchor::MiddleRight, dim);
    // The cover keeps the test creative's 1.91:1 shape.
    const glm::vec2 cover{w * 0.62f, w * 0.62f / 1.91f};
    ad.mediaView = rawImage(panel, "MediaView", {0, 0}, {20 + cover.x / 2, 20 + cover.y / 2}, cover);
    ad.body = text(panel, "Body", 16, {1, 0}, {-(w * 0.38f - 40) / 2 - 14, 120}, {w * 0.38f - 40, 110},
                   ql::TextAnchor::UpperLeft, light);
  }
  ql::GameObject& cta = ql::ui::createButton(panel, "CallToAction", "", {1, 0.5f}, {-95, l.compact ? 0.0f : -h / 2 + 46},
                                             {160, 48}, ql::Color::rgb8(24, 119, 242));
  ad.callToActionButton = cta.getComponent<ql::Button>();
  ql::GameObject& choices = ql::ui::createText(panel, "AdChoices", "AdChoices", 12, {1, 1}, {-62, l.compact ? -30.0f : -52},
                                               {110, 18}, ql::TextAnchor::MiddleRight, dim);
  ad.adChoices = choices;
  ad.showContent(false);

  // The house GIF the panel falls back to.
  ql::GameObject& gif = rawImage(panel, "GifSplash", {0.5f, 0.5f}, {0, 0}, {l.compact ? h * 3 : w - 20, h - 20});
  gif.getComponent<ql::RawImage>()->color = ql::Color(1, 1, 1, 0);
  UniGifImage& player = gif.addComponent<UniGifImage>();
  player.rawImage = gif.getComponent<ql::RawImage>();
  gif.addComponent<MUni_Gif>().m_uniGifImage = ql::Ref<UniGifImage>(&player);
  gif.addComponent<ql::Button>().onClick.addCall(gif, "OnGifaddicon");
  gif.setActive(false);
  return panel;
}

}  // namespace quillon
