// PrivacyTextGetter: the start-up privacy text and splash.
#include "houseads/privacy_text_getter.h"

#include "houseads/panel_image.h"
#include "platform/android.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/web.h"
#include "sdk/state.h"
#include "startup/agame_utils.h"

namespace quillon {

// Loads the start-up privacy text into shared state and the splash picture into G_loadingsplash
// when onloadprivacycontent is called. On Android the text arrives later in a request callback,
// while elsewhere it is read before the call goes on; the picture loads in a routine on both.
std::string& PrivacyTextGetter::privacy_Content = quillon::sdk::stateStorage().houseAds.privacy_Content;

void PrivacyTextGetter::onloadprivacycontent() {
  filePath = PanelImage::streamingPath("UserContent.txt");
  imagePath = PanelImage::streamingPath("UserSplash.jpg");
  if (ql::android::isAndroid()) {
    ql::webGet(*filePath, ql::WebOptions::document())->onComplete([](const ql::WebResult& answer) {
      if (!answer.error.empty()) {
        ql::print("filenotfound" + answer.error);
        return;
      }
      // A text that does not decrypt leaves privacy_Content as it was.
      if (auto text = PanelImage::decryptPrivacyText(answer.body)) privacy_Content = *text;
    });
  } else {
    if (auto text = PanelImage::readPrivacyText()) privacy_Content = *text;
    imagePath = fileUrlOf(*imagePath);
  }
  ql::Ref<ql::GameObject> splash = G_loadingsplash;
  startRoutine(PanelImage::load(*imagePath, splash, [self = ql::Ref<PrivacyTextGetter>(this), splash] {
    // PanelImage::load runs this callback only after it has set the sprite on a UI image it found,
    // so the component exists here.
    if (self && splash) self->tempaddsprite = splash->getComponent<ql::UiImage>()->sprite;
  }));
}

}  // namespace quillon
