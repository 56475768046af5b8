// The main menu's privacy screen and withdraw panel.
#include "content/privacy_screen.h"
#include "content/ui_kit.h"

#include "houseads/ads_consent_first_controller.h"
#include "houseads/initialize_panels.h"
#include "houseads/privacy_policy_ui_text.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon {

namespace {
using ql::Color;
using ql::GameObject;

constexpr glm::vec2 kCenter{0.5f, 0.5f};
constexpr glm::vec2 kCardSize{960, 600};

void showOnClick(GameObject& button, GameObject& panel, bool show) {
  button.getComponent<ql::Button>()->onClick.addListener([p = ql::Ref<GameObject>(&panel), show] {
    if (p) p->setActive(show);
  });
}
}  // namespace

void buildPrivacyScreen(ql::Scene& scene, GameObject& subPanel, GameObject& card, GameObject& content,
                        GameObject& openButton, GameObject& closeButton) {
  // The card shows the privacy picture behind the text once it has loaded.
  card.getComponent<ql::RectTransform>()->setSize(kCardSize);
  card.getComponent<ql::UiImage>()->preserveAspect = true;
  ql::RectTransform& text = *content.getComponent<ql::RectTransform>();
  text.setAnchor(kCenter, {0, 20}, {860, 380});
  ql::Text& label = *content.getComponent<ql::Text>();
  label.fontSize = 17;
  label.alignment = ql::TextAnchor::UpperLeft;
  label.color = ui_kit::kLabel;

  GameObject& accept =
      ql::ui::createButton(card, kPrivacyAcceptButton, "Accept", {0.5f, 0.0f}, {-170, 60}, {300, 64}, ui_kit::kGreen);
  GameObject& withdrawOpen = ql::ui::createButton(card, kPrivacyWithdrawOpenButton, "Withdraw consent", {0.5f, 0.0f},
                                                  {170, 60}, {300, 64}, ui_kit::kDarkRed);

  // The withdraw panel: its picture states what withdrawing means; the dimmed cover around it
  // keeps the privacy screen's buttons out of reach while it asks.
  GameObject& cover = ql::ui::createPanel(subPanel, "WithdrawCover", Color(0, 0, 0, 0.6f));
  GameObject& withdraw = ql::ui::createImage(cover, kWithdrawPanel, kCenter, {0, 0}, {760, 440}, ui_kit::kCard);
  withdraw.getComponent<ql::UiImage>()->preserveAspect = true;
  GameObject& confirm =
      ql::ui::createButton(withdraw, kWithdrawButton, "Withdraw", {0.5f, 0.0f}, {-150, 60}, {260, 64}, ui_kit::kRed);
  GameObject& back = ql::ui::createButton(withdraw, kWithdrawBackButton, "Back", {0.5f, 0.0f}, {150, 60}, {260, 64});

  // The buttons' controller serves only them: no consent check, no consent pictures.
  GameObject& consentObject = scene.createObject("PrivacyConsent");
  consentObject.addComponent<AdsConsentFirstController>().firstRunScreen = false;
  ui_kit::wire(accept, consentObject, "On_consentokMainbutton");
  ui_kit::wire(confirm, consentObject, "On_withdraw");
  showOnClick(withdrawOpen, cover, true);
  showOnClick(confirm, cover, false);
  showOnClick(back, cover, false);

  GameObject& textObject = scene.createObject("PrivacyPolicyText");
  auto& policy = textObject.addComponent<Privacy_PolicyUIText>();
  policy.privacyUI.push_back(ql::Ref<ql::Text>(&label));
  ui_kit::wire(openButton, textObject, "OnPrivacyClick");
  ui_kit::wire(closeButton, textObject, "PrivacyEnd");

  auto& panels = scene.createObject("PrivacyPanels").addComponent<InitializePanels>();
  panels.PrivacyPanel = card;
  panels.WithdrawPanel = withdraw;
  cover.setActive(false);
}

}  // namespace quillon
