// The house-ad stock providers.
#include "houseads/house_ad_stock.h"

#include "ads/ads_main_manager_controller.h"
#include "houseads/full_inster_image_saver.h"
#include "houseads/my_gif.h"

namespace quillon {

// Installs two providers that look up their instance when called, not now, so installing does not
// need the GIF handler or saver to exist yet.
void installHouseAdStock() {
  HouseAdStock::gifCount = [] { return static_cast<int>(MyGifHandler::instance->Gifs.allGifs.size()); };
  HouseAdStock::fullScreenFirstAvailable = [] { return FuLLInster_ImageSaver::instance->is_firstAvailable; };
}

}  // namespace quillon
