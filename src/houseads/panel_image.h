// The consent and privacy panels' shared loading: streaming-asset paths prefixed by the
// preference "GameId", the panel-image routine and the encrypted privacy text.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon {

namespace PanelImage {

// Streaming-assets folder + "/" + the preference "GameId" + name (no separator after the prefix).
std::string streamingPath(const std::string& name);
// The address a panel image is requested at: the path as it is on Android, "file://" + path
// elsewhere.
std::string imageAddress(const std::string& name);

// Requests address, and when it arrives decodes it into a texture and shows it on panel's UI
// image (enabled, a sprite of the whole texture, pivot at the centre, 128 pixels per unit);
// then runs finish. On a load error it prints "filenotfound" followed by the error; a picture
// that does not decode logs a warning; either way the panel keeps what it showed. A panel
// without a UI image gets nothing. done (may be empty) runs at the end in every case, with
// whether the picture is shown.
ql::Routine load(std::string address, ql::Ref<ql::GameObject> panel, std::function<void()> finish,
                 std::function<void(bool shown)> done = {});

// The privacy text: streamingPath("UserContent.txt") read from disk and decrypted with the
// configuration pass phrase. nullopt, with a warning line naming the problem, when the file is
// missing or does not decrypt.
std::optional<std::string> readPrivacyText();
// The same from text already read (the Android path reads it through the web loader).
std::optional<std::string> decryptPrivacyText(const std::string& cipherText);

}  // namespace PanelImage

}  // namespace quillon
