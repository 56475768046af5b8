// MapMarker: an object shown on the radar. At start it makes its icon (an object "Marker" with
// an image of markerSprite, markerSize square) under the radar's marker group; every frame the
// radar places it. Removing the marker removes its icon.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/runtime.h"
#include "platform/ui.h"

namespace quillon {

class MapCanvasController;

// Without a radar in the scene no icon is made and the marked object is left alone; the marker
// looks for a radar again every half second (a HUD switched on later) without saying so again.
class MapMarker : public ql::Behaviour {
 public:
  ql::Sprite markerSprite;
  float markerSize = 6.5f;  // icon side in UI units
  bool isActive = true;     // false hides the icon
  ql::Ref<ql::UiImage> markerImage;

  void start() override;
  void update() override;
  void onDestroy() override;

  void show();
  void hide();
  bool isVisible() const;
  // The marked object's world position.
  glm::vec3 getPosition() const;
  void setLocalPos(const glm::vec3& pos);
  // The icon's colour: white with alpha opacity.
  void setOpacity(float opacity);

 private:
  // Makes the icon under the radar's marker group; false without a radar.
  bool makeIcon(MapCanvasController* radar);
};

}  // namespace quillon
