// The cross-promotion icons of the main menu.
#pragma once

#include "platform/ui.h"

namespace quillon {

// Three icons down the left edge of parent: the top two rotate to another app every few seconds
// (each has a child for the next icon, sliding in from the right), the third keeps its app.
// backdrop is the colour behind parent: it masks the slide outside each icon's frame.
void buildCrossPromoIcons(ql::GameObject& parent, ql::Color backdrop = ql::Color::rgb8(18, 24, 38));

}  // namespace quillon
