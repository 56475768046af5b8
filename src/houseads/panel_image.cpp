// The consent and privacy panels' paths, image routine and privacy text.
#include "houseads/panel_image.h"

#include <exception>

#include "platform/android.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/web.h"
#include "startup/agame_utils.h"
#include "startup/string_cipher.h"

namespace quillon {

namespace PanelImage {

std::string streamingPath(const std::string& name) {
  return ql::streamingAssetsPath() + "/" + ql::prefs().getString("GameId") + name;
}

std::string imageAddress(const std::string& name) {
  const std::string path = streamingPath(name);
  return ql::android::isAndroid() ? path : fileUrlOf(path);
}

ql::Routine load(std::string address, ql::Ref<ql::GameObject> panel, std::function<void()> finish,
                 std::function<void(bool shown)> done) {
  const ql::TexturePtr texture = ql::Texture::create(512, 512);
  // The name carries the preference "GameId": the file must still be a shipped file of the game's
  // folders. One that is not (missing, elsewhere, private) is not found, as a missing one always was.
  std::string why;
  const auto checked =
      ql::DocumentUrl::parse(!address.empty() && address.front() == '/' ? "file://" + address : address, &why);
  ql::WebResult answer;
  answer.error = "Address refused: " + why;
  if (checked) {
    const std::shared_ptr<ql::WebRequest> request = ql::webGet(*checked, ql::WebOptions::picture());
    answer = co_await ql::WaitForRequest(request);
  }
  bool shown = false;
  if (!answer.error.empty()) {
    ql::print("filenotfound" + answer.error);
  } else if (std::string error; !texture->loadImage(answer.body, &error)) {
    ql::log::warning("panel picture " + address + " not shown: " + error);
  } else if (panel) {
    if (auto* image = panel->getComponent<ql::UiImage>()) {
      image->setEnabled(true);
      image->color = ql::Color::white();  // the picture as it is, not tinted by the stand-in colour
      image->sprite = ql::Sprite::create(
          texture, ql::Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())),
          {0.5f, 0.5f}, 128.0f);
      shown = true;
      if (finish) finish();
    }
  }
  if (done) done(shown);
}

std::optional<std::string> decryptPrivacyText(const std::string& cipherText) {
  try {
    return StringCipher::Decrypt(cipherText, AGameUtils::Cipher_Passwords());
  } catch (const std::exception& e) {
    ql::log::warning(std::string("privacy text not decrypted: ") + e.what());
    return std::nullopt;
  }
}

std::optional<std::string> readPrivacyText() {
  const std::string path = streamingPath("UserContent.txt");
  std::string text, error;
  if (!ql::readFile(path, text, &error)) {
    ql::log::warning("privacy text not read: " + error);
    return std::nullopt;
  }
  return decryptPrivacyText(text);
}

}  // namespace PanelImage

}  // namespace quillon
