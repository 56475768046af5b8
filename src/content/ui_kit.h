// What the game's hand-built screens share: the palette and the button wiring by operation name.
#pragma once

#include <any>
#include <utility>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon::ui_kit {

inline constexpr ql::Color kBackdrop = ql::Color::rgb8(18, 24, 38);
inline constexpr ql::Color kNight = ql::Color::rgb8(10, 12, 18);  // the consent screen's backdrop
inline constexpr ql::Color kCard = ql::Color::rgb8(32, 38, 56);
inline constexpr ql::Color kFrame = ql::Color::rgb8(28, 34, 50);
inline constexpr ql::Color kGreen = ql::Color::rgb8(46, 150, 82);
inline constexpr ql::Color kTick = ql::Color::rgb8(70, 190, 110);
inline constexpr ql::Color kBlue = ql::Color::rgb8(52, 92, 160);
inline constexpr ql::Color kRed = ql::Color::rgb8(170, 58, 58);
inline constexpr ql::Color kDarkRed = ql::Color::rgb8(110, 62, 62);
inline constexpr ql::Color kGold = ql::Color::rgb8(214, 160, 36);
inline constexpr ql::Color kGrey = ql::Color::rgb8(70, 74, 92);
inline constexpr ql::Color kTitle = ql::Color::rgb8(235, 200, 90);
inline constexpr ql::Color kPaper = ql::Color::rgb8(240, 240, 244);
inline constexpr ql::Color kLabel = ql::Color::rgb8(225, 228, 236);

// The button's click calls the named operation on the target object (bound operations, so
// scripted input and the bot press the same thing), with an optional argument.
inline void wire(ql::GameObject& button, ql::GameObject& target, const char* operation, std::any arg = {}) {
  button.getComponent<ql::Button>()->onClick.addCall(ql::Ref<ql::GameObject>(&target), operation, std::move(arg));
}

}  // namespace quillon::ui_kit
