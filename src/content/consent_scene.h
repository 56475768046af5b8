// Scene 0: the first-run consent screen, and the game's identifier that prefixes the
// streaming-asset file names.
#pragma once

namespace ql {
class Scene;
}

namespace quillon {

// The value the first scenes' GameId components store under the preference "GameId". Empty:
// the shipped streaming assets carry their bare names.
inline constexpr const char* kGameIdentifier = "";

// Object names the consent screen's scripts and tests go by.
inline constexpr const char* kConsentUntickPanel = "ConsentUntick";
inline constexpr const char* kConsentTickPanel = "ConsentTick";
inline constexpr const char* kConsentTickBox = "TickBox";
inline constexpr const char* kConsentUntickBox = "UntickBox";
inline constexpr const char* kConsentOkButton = "ConsentOK";

void buildConsentScene(ql::Scene& scene);

}  // namespace quillon
