// Placeholder of FullInster_ImageController: its static flags and their reset.
#include "houseads/full_inster_image_controller.h"

#include "platform/runtime.h"

bool FullInster_ImageController::isLoadingScene = false;
bool FullInster_ImageController::HomeadIsShowing = false;

namespace {
const ql::StaticReset kReset([] {
  FullInster_ImageController::isLoadingScene = false;
  FullInster_ImageController::HomeadIsShowing = false;
});
}  // namespace
