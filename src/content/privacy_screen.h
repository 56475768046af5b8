// The main menu's privacy screen: the privacy picture with the policy text, the accept and
// withdraw buttons, and the withdraw panel.
#pragma once

namespace ql {
class GameObject;
class Scene;
}  // namespace ql

namespace quillon {

inline constexpr const char* kPrivacyAcceptButton = "ConsentAccept";
inline constexpr const char* kPrivacyWithdrawOpenButton = "ConsentWithdrawOpen";
inline constexpr const char* kWithdrawPanel = "WithdrawPanel";
inline constexpr const char* kWithdrawButton = "ConsentWithdraw";
inline constexpr const char* kWithdrawBackButton = "WithdrawBack";

// Fills the privacy sub-panel's card (which becomes the privacy picture's holder) around its
// text label content; openButton opens the screen and closeButton ends it.
void buildPrivacyScreen(ql::Scene& scene, ql::GameObject& subPanel, ql::GameObject& card, ql::GameObject& content,
                        ql::GameObject& openButton, ql::GameObject& closeButton);

}  // namespace quillon
