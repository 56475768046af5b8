// Native ad panels as the scenes lay them out: the panel card with its icon, cover, texts,
// call-to-action button and ad-choices mark, and the house GIF child "GifSplash".
#pragma once

#include <glm/glm.hpp>

#include "houseads/native_ad_test.h"
#include "platform/ui.h"

namespace quillon {

struct NativePanelLayout {
  const char* name;
  const char* tag;  // "Splash", "Loading" or "Panal"
  NativeAdTest::NativeAdtype type;
  NativeAdTest::Adplacementtype place;
  glm::vec2 anchor, position, size;
  bool compact = false;  // one row: icon, texts and button, no cover
};

// Shows the panel's card while its ad content or its house GIF is on screen.
class NativePanelCard : public ql::Behaviour {
 public:
  ql::Ref<ql::UiImage> card, edge;
  ql::Ref<ql::GameObject> shownWith;  // the AdChoices mark, shown and hidden with the content
  ql::Ref<ql::GameObject> gifView;
  void lateUpdate() override;
};

// Builds the panel under parent, active (its creation step runs when it wakes).
ql::GameObject& buildNativePanel(ql::GameObject& parent, const NativePanelLayout& layout);

}  // namespace quillon
