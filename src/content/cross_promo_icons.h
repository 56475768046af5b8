// The cross-promotion icons of the main menu.
#pragma once

namespace ql {
class GameObject;
}

namespace quillon {

// Three icons down the left edge of parent: the top two rotate to another app every few seconds
// (each has a child for the next icon), the third keeps its app.
void buildCrossPromoIcons(ql::GameObject& parent);

}  // namespace quillon
