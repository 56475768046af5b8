// The house-ad stock the mediation's fallback asks about, answered by the GIF cache and the
// full-screen image saver through their published instances.
#pragma once

namespace quillon {

// Installs HouseAdStock's providers: the GIFs held by MyGifHandler.instance and the saver's
// is_firstAvailable. A missing instance raises MissingObjectError, as reaching it would.
void installHouseAdStock();

}  // namespace quillon
