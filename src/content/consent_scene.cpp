// Scene 0: the SDK objects (GameId, FirebaseInitial), the consent controller and its two
// full-screen panels. The pictures carry the wording; the tick box and OK are real buttons
// drawn over them, so the screen works without its pictures.
#include "content/consent_scene.h"
#include "content/ui_kit.h"

#include "houseads/ads_consent_first_controller.h"
#include "houseads/privacy_policy_ui_text.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "startup/firebase_initial.h"
#include "startup/game_id.h"

namespace quillon {

namespace {
using ql::Color;
using ql::GameObject;

constexpr glm::vec2 kCenter{0.5f, 0.5f};
// Where the pictures leave room for the tick box and OK (reference units from the centre).
constexpr glm::vec2 kTickBoxAt{-430, -130};
constexpr glm::vec2 kTickBoxSize{64, 64};
constexpr glm::vec2 kOkAt{0, -245};
constexpr glm::vec2 kOkSize{280, 76};

// A full-screen panel whose UI image receives its picture once loaded; hidden at first.
GameObject& picturePanel(GameObject& canvas, const char* name) {
  GameObject& panel = ql::ui::createPanel(canvas, name, Color::white());
  ql::UiImage& image = *panel.getComponent<ql::UiImage>();
  image.preserveAspect = true;
  image.setEnabled(false);
  panel.setActive(false);
  return panel;
}

// The tick box: a framed square, with a check mark when ticked.
GameObject& tickBox(GameObject& panel, const char* name, bool ticked) {
  GameObject& box = ql::ui::createButton(panel, name, "", kCenter, kTickBoxAt, kTickBoxSize, ui_kit::kPaper);
  ql::ui::createImage(box, "Frame", kCenter, {0, 0}, kTickBoxSize - glm::vec2(10, 10), ui_kit::kFrame)
      .getComponent<ql::UiImage>()
      ->raycastTarget = false;
  if (ticked) {
    ql::ui::createImage(box, "Checkmark", kCenter, {0, 0}, kTickBoxSize - glm::vec2(24, 24), ui_kit::kTick)
        .getComponent<ql::UiImage>()
        ->raycastTarget = false;
  }
  return box;
}
}  // namespace

void buildConsentScene(ql::Scene& scene) {
  // The identifier comes first: every file name below is looked up with it.
  GameObject& sdk = scene.createObject("SdkObjects");
  sdk.addComponent<GameId>(kGameIdentifier);
  sdk.addComponent<FirebaseInitial>();

  GameObject& cameraObject = scene.createObject("Main Camera");
  cameraObject.setTag("MainCamera");
  cameraObject.addComponent<ql::Camera>().backgroundColor = ui_kit::kNight;

  GameObject& canvas = ql::ui::createCanvas(scene, "ConsentCanvas", 0);
  ql::ui::createPanel(canvas, "Backdrop", ui_kit::kNight);

  GameObject& untick = picturePanel(canvas, kConsentUntickPanel);
  GameObject& tick = picturePanel(canvas, kConsentTickPanel);
  GameObject& tickButton = tickBox(untick, kConsentTickBox, false);
  GameObject& untickButton = tickBox(tick, kConsentUntickBox, true);
  GameObject& ok = ql::ui::createButton(tick, kConsentOkButton, "OK", kCenter, kOkAt, kOkSize, ui_kit::kGreen);

  GameObject& controllerObject = scene.createObject("ConsentController");
  auto& controller = controllerObject.addComponent<AdsConsentFirstController>();
  controller.consentad_untickpanel = untick;
  controller.consenttad_tickpanel = tick;
  // Loads the privacy text on a first start, for the privacy screen of the menus.
  controllerObject.addComponent<Privacy_PolicyUIText>();

  ui_kit::wire(tickButton, controllerObject, "On_tickbutton");
  ui_kit::wire(untickButton, controllerObject, "On_Untickbutton");
  ui_kit::wire(ok, controllerObject, "On_consentokbutton");
}

}  // namespace quillon
