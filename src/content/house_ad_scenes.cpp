// The house-ad scenes and the dialog canvas: dark full-screen cards above everything else, a
// close button top right, the picture or the GIF taking the taps.
#include "content/house_ad_scenes.h"

#include "houseads/full_inster_image_controller.h"
#include "houseads/uni_gif_image.h"
#include "platform/android.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon {

namespace {

// Builds two full-screen ad scenes and a presenter for two-button dialogs, laying out every canvas
// in code. In the ad scenes the buttons call a controller component by operation name through
// addCall, so the target passed is the object that carries the component: the GIF view in one
// scene, the canvas in the other. The dialog's buttons run closures instead, which remove the
// canvas and hand the choice to the Android layer.
constexpr int kHouseAdSortOrder = 60;
// Higher than the ad scenes' 60, so a dialog raised over an open ad is drawn in front of it.
constexpr int kDialogSortOrder = 90;

// The target is the object whose controller handles the operation, while the parent decides where
// the button sits and what it is shown with. The 64-unit square has its centre 44 in from the
// top-right corner, which leaves a 12-unit margin (44 - 32).
ql::GameObject& closeButton(ql::GameObject& parent, ql::GameObject& target, const char* operation) {
  ql::GameObject& close = ql::ui::createButton(parent, "CloseButton", "X", {1.0f, 1.0f}, {-44, -44}, {64, 64},
                                               ql::Color::rgb8(30, 30, 36, 230));
  close.getComponent<ql::Button>()->onClick.addCall(target, operation);
  return close;
}

}  // namespace

// The "Ad" badge of a house-ad card, in its top-left corner.
void adBadge(ql::GameObject& card) {
  ql::GameObject& badge =
      ql::ui::createImage(card, "AdBadge", {0.0f, 1.0f}, {30, -20}, {40, 24}, ql::Color::rgb8(246, 190, 0));
  badge.getComponent<ql::UiImage>()->raycastTarget = false;
  ql::ui::createText(badge, "Text", "Ad", 16, {0.5f, 0.5f}, {0, 0}, {40, 24}, ql::TextAnchor::MiddleCenter,
                     ql::Color::rgb8(30, 30, 30))
      .getComponent<ql::Text>()
      ->bold = true;
}

void buildGifHouseAdScene(ql::Scene& scene) {
  ql::GameObject& canvas = ql::ui::createCanvas(scene, "GifHouseAd", kHouseAdSortOrder);
  ql::ui::createPanel(canvas, "Backdrop", ql::Color::rgb8(8, 10, 16, 240));
  // A light card framing the GIF, with the "Ad" badge, a headline above it and the install button
  // below: the whole card takes the taps.
  constexpr float kGifSide = 480;  // three times the 160-pixel promotion GIFs
  ql::GameObject& card =
      ql::ui::createImage(canvas, "Card", {0.5f, 0.5f}, {0, 0}, {kGifSide + 40, 640}, ql::Color::rgb8(250, 250, 252));
  card.getComponent<ql::UiImage>()->raycastTarget = false;
  adBadge(card);
  ql::ui::createText(card, "Sponsored", "More games from us", 24, {0.5f, 1.0f}, {0, -26}, {kGifSide - 80, 32},
                     ql::TextAnchor::MiddleCenter, ql::Color::rgb8(22, 24, 30))
      .getComponent<ql::Text>()
      ->bold = true;
  // The mat is 484 square, a 2-unit rim round the GIF. Its centre is 52 + 240 + 2 = 294 below the
  // card's top, so it spans 52 to 536 and leaves 104 of the card's 640 for the install button.
  ql::GameObject& mat = ql::ui::createImage(card, "GifMat", {0.5f, 1.0f}, {0, -52 - kGifSide / 2 - 2},
                                            {kGifSide + 4, kGifSide + 4}, ql::Color::rgb8(206, 210, 218));
  mat.getComponent<ql::UiImage>()->raycastTarget = false;
  // The GIF view: a raw image fitted to the GIF by whole steps inside its square; a tap opens
  // the store.
  ql::GameObject& gif = mat.createChild("GifView");
  ql::RawImage& raw = gif.addComponent<ql::RawImage>();
  raw.rectTransform().setAnchor({0.5f, 0.5f}, {0, 0}, {kGifSide, kGifSide});
  raw.color = ql::Color(1, 1, 1, 0);  // nothing shows until a GIF is displayed
  UniGifImage& player = gif.addComponent<UniGifImage>();
  player.rawImage = ql::Ref<ql::RawImage>(&raw);
  MUni_Gif& view = gif.addComponent<MUni_Gif>();
  view.m_uniGifImage = ql::Ref<UniGifImage>(&player);
  ql::Button& tap = gif.addComponent<ql::Button>();
  tap.targetGraphic = ql::Ref<ql::Graphic>(&raw);
  tap.onClick.addCall(gif, "OnGifaddicon");
  ql::GameObject& install = ql::ui::createButton(card, "InstallButton", "INSTALL", {0.5f, 0.0f}, {0, 50},
                                                 {kGifSide, 60}, ql::Color::rgb8(24, 119, 242));
  if (ql::Text* label = install.getComponentInChildren<ql::Text>()) label->bold = true;
  install.getComponent<ql::Button>()->onClick.addCall(gif, "OnGifaddicon");
  // Parented to the canvas, so it sits in the screen's corner and not the card's, though its click
  // goes to the GIF view's object.
  closeButton(canvas, gif, "OnSceneExitbtn");
}

void buildFullScreenHouseAdScene(ql::Scene& scene) {
  ql::GameObject& canvas = ql::ui::createCanvas(scene, "FullScreenHouseAd", kHouseAdSortOrder);
  ql::ui::createPanel(canvas, "Backdrop", ql::Color::rgb8(8, 10, 16, 240));
  // Transparent parent for the picture, the badge and both buttons; the controller gets it as one
  // handle to them, while the backdrop stays outside.
  ql::GameObject& view = ql::ui::createPanel(canvas, "View", ql::Color(0, 0, 0, 0));
  ql::GameObject& picture = ql::ui::createImage(view, "AdImage", {0.5f, 0.5f}, {0, 0}, {1280, 720});
  ql::UiImage& image = *picture.getComponent<ql::UiImage>();
  image.preserveAspect = true;
  image.setEnabled(false);  // enabled once the picture has loaded
  FullInster_ImageController& controller = canvas.addComponent<FullInster_ImageController>();
  controller.image = ql::Ref<ql::UiImage>(&image);
  controller.view = view;
  ql::Button& tap = picture.addComponent<ql::Button>();
  tap.onClick.addCall(canvas, "on_ClickAdButton");
  // The "Ad" badge and the install button over the picture (shown with the view).
  adBadge(view);
  ql::GameObject& install = ql::ui::createButton(view, "InstallButton", "INSTALL", {1.0f, 0.0f}, {-150, 60}, {240, 64},
                                                 ql::Color::rgb8(24, 119, 242));
  if (ql::Text* label = install.getComponentInChildren<ql::Text>()) label->bold = true;
  install.getComponent<ql::Button>()->onClick.addCall(canvas, "on_ClickAdButton");
  closeButton(view, canvas, "on_CloseButton");
}

void installDialogPresenter() {
  ql::android::setDialogPresenter([](const ql::android::TwoButtonDialog& dialog) {
    static ql::Ref<ql::GameObject> shown;
    // At most one dialog is up: a new one replaces the canvas still open from an earlier call. The
    // static Ref yields null once that canvas has been destroyed by its own button.
    if (ql::GameObject* old = shown.get()) ql::destroy(*old);
    ql::Engine& engine = ql::engine();
    ql::Scene* scene = engine.activeScene();
    if (!scene) return;
    ql::GameObject& canvas = ql::ui::createCanvas(*scene, "NativeDialog", kDialogSortOrder);
    // The canvas is created in the active scene and would go down with it; a pending question has
    // to outlast a scene load.
    engine.dontDestroyOnLoad(canvas);
    shown = canvas;
    ql::ui::createPanel(canvas, "Shade", ql::Color(0, 0, 0, 0.55f));
    ql::GameObject& card =
        ql::ui::createImage(canvas, "Card", {0.5f, 0.5f}, {0, 0}, {620, 300}, ql::Color::rgb8(250, 250, 250));
    ql::ui::createText(card, "Title", dialog.title, 30, {0.5f, 1.0f}, {0, -50}, {560, 50}, ql::TextAnchor::MiddleLeft,
                       ql::Color::rgb8(20, 20, 24))
        .getComponent<ql::Text>()
        ->bold = true;
    ql::ui::createText(card, "Message", dialog.message, 22, {0.5f, 0.5f}, {0, 10}, {560, 100},
                       ql::TextAnchor::UpperLeft, ql::Color::rgb8(60, 60, 66));
    // x is the button centre's offset from the card's right edge. At -270 and -100 with a width of
    // 150, the buttons span 345 to 195 and 175 to 25 from that edge, 20 apart.
    auto button = [&](const char* name, const std::string& label, float x, bool first) {
      ql::GameObject& b =
          ql::ui::createButton(card, name, label, {1.0f, 0.0f}, {x, 44}, {150, 56}, ql::Color::rgb8(250, 250, 250));
      if (ql::Text* text = b.transform().find("Text")
                               ? b.transform().find("Text")->gameObject().getComponent<ql::Text>()
                               : nullptr) {
        text->color = ql::Color::rgb8(0, 121, 107);
        text->bold = true;
      }
      ql::Ref<ql::GameObject> self(canvas);
      // Runs after the presenter has returned, so it captures by value; the Ref is looked up again
      // at the click in case the canvas is already gone.
      b.getComponent<ql::Button>()->onClick.addListener([self, first] {
        if (ql::GameObject* c = self.get()) ql::destroy(*c);
        ql::android::answerDialog(first);
      });
    };
    button("DialogNo", dialog.noButton, -270, false);
    button("DialogYes", dialog.yesButton, -100, true);
  });
}

}  // namespace quillon
