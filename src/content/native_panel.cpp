// Native ad panel layout, after the native templates of the large ad networks: a light card with
// the advertiser's icon, the headline, an "Ad" badge beside the sponsored line, the cover (on the
// medium card), the body, the call-to-action button and the AdChoices mark in the top right corner.
#include "content/native_panel.h"

#include <algorithm>

#include "houseads/uni_gif_image.h"
#include "platform/ui.h"

namespace quillon {

namespace {

const ql::Color kCardColor = ql::Color::rgb8(250, 250, 252);
const ql::Color kEdgeColor = ql::Color::rgb8(206, 210, 218);
const ql::Color kHeadline = ql::Color::rgb8(22, 24, 30);
const ql::Color kSecondary = ql::Color::rgb8(96, 102, 114);
const ql::Color kBadge = ql::Color::rgb8(246, 190, 0);
const ql::Color kAction = ql::Color::rgb8(24, 119, 242);

// Placement by the top-left corner of a box inside the parent (x right, y down, in units).
glm::vec2 fromTopLeft(float x, float y, glm::vec2 size) { return {x + size.x / 2, -(y + size.y / 2)}; }

ql::GameObject& rawImage(ql::GameObject& parent, const char* name, float x, float y, glm::vec2 size) {
  ql::GameObject& o = parent.createChild(name);
  ql::RawImage& raw = o.addComponent<ql::RawImage>();
  raw.rectTransform().setAnchor({0, 1}, fromTopLeft(x, y, size), size);
  raw.color = ql::Color::white();
  return o;
}

ql::Text& text(ql::GameObject& parent, const char* name, int size, float x, float y, glm::vec2 box, ql::Color color,
               ql::TextAnchor align = ql::TextAnchor::UpperLeft) {
  ql::Text& t = *ql::ui::createText(parent, name, "", size, {0, 1}, fromTopLeft(x, y, box), box, align, color)
                     .getComponent<ql::Text>();
  return t;
}

// The yellow "Ad" badge, a child of the label it stands before (it shows and hides with it).
void adBadge(ql::GameObject& label, float height) {
  const glm::vec2 size{height * 1.5f, height};
  ql::GameObject& badge = ql::ui::createImage(label, "AdBadge", {0, 0.5f}, {-size.x / 2 - 6, 0}, size, kBadge);
  badge.getComponent<ql::UiImage>()->raycastTarget = false;
  ql::ui::createText(badge, "Text", "Ad", static_cast<int>(height * 0.7f), {0.5f, 0.5f}, {0, 0}, size,
                     ql::TextAnchor::MiddleCenter, ql::Color::rgb8(30, 30, 30))
      .getComponent<ql::Text>()
      ->bold = true;
}

}  // namespace

void NativePanelCard::lateUpdate() {
  const bool content = shownWith && shownWith->activeSelf();
  const bool gif = gifView && gifView->activeSelf();
  if (ql::UiImage* c = card.get()) c->setEnabled(content || gif);
  if (ql::UiImage* e = edge.get()) e->setEnabled(content || gif);
}

ql::GameObject& buildNativePanel(ql::GameObject& parent, const NativePanelLayout& l) {
  ql::GameObject& panel = ql::ui::createImage(parent, l.name, l.anchor, l.position, l.size, ql::Color(0, 0, 0, 0));
  panel.setTag(l.tag);
  NativeAdTest& ad = panel.addComponent<NativeAdTest>();
  ad.nativetype = l.type;
  ad.Adplace = l.place;
  const float w = l.size.x, h = l.size.y;

  // The card: a one-unit edge and the light face, shown while the ad or the house GIF is.
  ql::GameObject& edge = ql::ui::createPanel(panel, "CardEdge", kEdgeColor);
  edge.getComponent<ql::UiImage>()->raycastTarget = false;
  ql::GameObject& card = ql::ui::createImage(panel, "Card", {0.5f, 0.5f}, {0, 0}, {w - 2, h - 2}, kCardColor);
  card.getComponent<ql::UiImage>()->raycastTarget = false;

  glm::vec2 actionSize = l.compact ? glm::vec2{150, 44} : glm::vec2{w * 0.36f, 46};
  float actionX = w - 16 - actionSize.x, actionY = 0;
  if (l.compact) {
    const float side = h - 24;
    ad.iconImage = rawImage(panel, "IconImage", 12, 12, {side, side});
    const float x = 12 + side + 14, column = actionX - x - 14;
    ad.advertiserName = text(panel, "AdvertiserName", 19, x, 10, {column, 26}, kHeadline);
    ad.advertiserName->bold = true;
    ad.advertiserName->wrap = false;
    ad.sponsored = text(panel, "Sponsored", 13, x + 28, 38, {90, 18}, kSecondary, ql::TextAnchor::MiddleLeft);
    adBadge(ad.sponsored->gameObject(), 16);
    ad.socialContext =
        text(panel, "SocialContext", 13, x + 120, 38, {column - 120, 18}, kSecondary, ql::TextAnchor::MiddleLeft);
    ad.socialContext->wrap = false;
    ad.body = text(panel, "Body", 13, x, 60, {column, h - 66}, kSecondary);
    actionY = (h - actionSize.y) / 2 + 6;
  } else {
    ad.iconImage = rawImage(panel, "IconImage", 16, 16, {56, 56});
    const float x = 16 + 56 + 14, header = w - x - 120;
    ad.advertiserName = text(panel, "AdvertiserName", 21, x, 18, {header, 28}, kHeadline);
    ad.advertiserName->bold = true;
    ad.advertiserName->wrap = false;
    ad.sponsored = text(panel, "Sponsored", 14, x + 30, 50, {96, 18}, kSecondary, ql::TextAnchor::MiddleLeft);
    adBadge(ad.sponsored->gameObject(), 17);
    ad.socialContext =
        text(panel, "SocialContext", 14, x + 130, 50, {w - x - 146, 18}, kSecondary, ql::TextAnchor::MiddleLeft);
    ad.socialContext->wrap = false;
    // The cover keeps the test creative's 1.91:1 shape and fills the left of the card below the
    // header; the body and the button share the column beside it.
    const float top = 86, coverH = h - top - 16, coverW = std::min(coverH * 1.91f, w * 0.6f);
    ad.mediaView = rawImage(panel, "MediaView", 16, top, {coverW, coverW / 1.91f});
    const float columnX = 16 + coverW + 16, columnW = w - columnX - 16;
    ad.body = text(panel, "Body", 15, columnX, top, {columnW, coverH - actionSize.y - 12}, kHeadline);
    actionX = columnX;
    actionY = h - 16 - actionSize.y;
    if (columnW > 0) actionSize.x = columnW;
  }
  ql::GameObject& cta = ql::ui::createButton(panel, "CallToAction", "", {0, 1},
                                             fromTopLeft(actionX, actionY, actionSize), actionSize, kAction);
  if (ql::Text* label = cta.getComponentInChildren<ql::Text>()) {
    label->color = ql::Color::white();
    label->bold = true;
    label->fontSize = 17;
  }
  ad.callToActionButton = cta.getComponent<ql::Button>();

  // The AdChoices mark in the corner: a tap opens the ad's AdChoices page.
  const glm::vec2 markSize{84, 18};
  ql::GameObject& choices = ql::ui::createImage(panel, "AdChoices", {1, 1}, {-markSize.x / 2 - 1, -markSize.y / 2 - 1},
                                                markSize, ql::Color::rgb8(238, 240, 244));
  ql::ui::createText(choices, "Text", "AdChoices", 11, {0.5f, 0.5f}, {0, 0}, markSize, ql::TextAnchor::MiddleCenter,
                     kSecondary);
  choices.addComponent<ql::Button>().onClick.addCall(panel, "openAdchoicelink");
  ad.adChoices = choices;
  ad.showContent(false);

  // The house GIF the panel falls back to, laid out as a house ad of the same shape: the GIF
  // (square, at a whole multiple of its size where it fits) with an "Ad" badge, a headline and an
  // install mark; a tap anywhere on it opens the store.
  ql::GameObject& gif = ql::ui::createImage(panel, "GifSplash", {0.5f, 0.5f}, {0, 0}, {w, h}, ql::Color(0, 0, 0, 0));
  const float fit = std::min(l.compact ? h - 16 : h - 24, w - 24);
  const float side = fit >= 320 ? 320 : fit >= 160 ? 160 : fit;
  const float gifX = l.compact ? 8 : 24;
  ql::GameObject& picture = rawImage(gif, "GifImage", gifX, (h - side) / 2, {side, side});
  ql::RawImage& gifRaw = *picture.getComponent<ql::RawImage>();
  gifRaw.color = ql::Color(1, 1, 1, 0);
  gifRaw.raycastTarget = false;
  UniGifImage& player = gif.addComponent<UniGifImage>();
  player.rawImage = ql::Ref<ql::RawImage>(&gifRaw);
  gif.addComponent<MUni_Gif>().m_uniGifImage = ql::Ref<UniGifImage>(&player);
  gif.addComponent<ql::Button>().onClick.addCall(gif, "OnGifaddicon");
  const glm::vec2 installSize = l.compact ? glm::vec2{150, 44} : glm::vec2{std::min(w - gifX - side - 34, 240.0f), 46};
  const float textX = gifX + side + 18, textW = l.compact ? w - textX - installSize.x - 32 : w - textX - 16;
  ql::Text& title =
      text(gif, "Headline", l.compact ? 19 : 22, textX, l.compact ? 16 : h / 2 - 70, {textW, 30}, kHeadline);
  title.text = "More games from us";
  title.bold = true;
  ql::Text& line = text(gif, "Line", 14, textX + 30, l.compact ? 46 : h / 2 - 34, {textW - 30, 18}, kSecondary,
                        ql::TextAnchor::MiddleLeft);
  line.text = "Free to play";
  adBadge(line.gameObject(), 16);
  ql::GameObject& install = ql::ui::createImage(
      gif, "Install", {0, 1},
      fromTopLeft(l.compact ? w - 16 - installSize.x : textX, l.compact ? (h - 44) / 2 + 6 : h / 2 + 4, installSize),
      installSize, kAction);
  install.getComponent<ql::UiImage>()->raycastTarget = false;
  ql::ui::createText(install, "Text", "INSTALL", 17, {0.5f, 0.5f}, {0, 0}, installSize, ql::TextAnchor::MiddleCenter,
                     ql::Color::white())
      .getComponent<ql::Text>()
      ->bold = true;
  gif.setActive(false);

  NativePanelCard& follow = panel.addComponent<NativePanelCard>();
  follow.card = card.getComponent<ql::UiImage>();
  follow.edge = edge.getComponent<ql::UiImage>();
  follow.shownWith = choices;
  follow.gifView = gif;
  card.getComponent<ql::UiImage>()->setEnabled(false);
  edge.getComponent<ql::UiImage>()->setEnabled(false);
  return panel;
}

}  // namespace quillon
