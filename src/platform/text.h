// Text helpers shared by the layers: turning bytes of unknown quality into valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ql {

// The UTF-8 decoding of bytes, as text: valid sequences are kept, and each ill-formed part (a
// stray continuation byte, a cut-short sequence, an overlong form, a surrogate, a value above
// U+10FFFF) becomes one U+FFFD, one per maximal ill-formed subpart as Unicode recommends, so
// the bytes after it decode as they would on their own.
std::string decodeUtf8(std::string_view bytes);

}  // namespace ql
