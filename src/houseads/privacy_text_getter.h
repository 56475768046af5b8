// PrivacyTextGetter: the start-up scene's privacy text and splash picture, loaded when the
// start-up controller asks.
#pragma once

#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon {

class PrivacyTextGetter : public ql::Behaviour {
 public:
  std::optional<std::string> filePath, imagePath;
  ql::Ref<ql::GameObject> G_loadingsplash;  // with a UI image for the splash
  ql::Sprite tempaddsprite;

  static std::string& privacy_Content;  // the decrypted text

  // Reads and decrypts "UserContent.txt" into privacy_Content and loads "UserSplash.jpg" into
  // G_loadingsplash.
  void onloadprivacycontent();
};

}  // namespace quillon
