// InitializePanels: the privacy and withdraw pictures.
#include "houseads/initialize_panels.h"

#include "houseads/panel_image.h"
#include "platform/log.h"

namespace quillon {

// Starts both picture loads without waiting for either; the privacy callback holds its own
// reference and tests it before activating the panel, while the withdraw load gets an empty
// callback.
void InitializePanels::awake() {
  imagePath1 = PanelImage::imageAddress("PrivacyPanel.jpg");
  imagePath2 = PanelImage::imageAddress("WithDrawpanel.jpg");
  ql::print(*imagePath1);
  ql::print(*imagePath2);
  ql::Ref<ql::GameObject> privacy = PrivacyPanel;
  startRoutine(PanelImage::load(*imagePath1, privacy, [privacy] {
    if (privacy) privacy->setActive(true);
  }));
  startRoutine(PanelImage::load(*imagePath2, WithdrawPanel, {}));
}

}  // namespace quillon
