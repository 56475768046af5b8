// The radar in the HUD: MapCanvasController on the radar's UI root, with the inner map (the
// round face the marker icons sit on), the marker group (the icons' parent, a child of the
// inner map) and the arrow (the player's heading). Every object with a MapMarker gets an icon
// placed by its horizontal direction and distance from the player, faded near the rim and
// hidden beyond it. The radar, or its arrow, turns with the player's heading.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine.h"
#include "platform/runtime.h"
#include "platform/ui.h"

namespace quillon {

class MapMarker;

// The round face of the radar.
class InnerMap : public ql::Behaviour {
 public:
  // Half the smaller side of its rectangle: the smaller of |x| and |y| of its first (lower-left)
  // local corner.
  float getMapRadius();

 private:
  ql::RectTransform& rect();
  ql::Ref<ql::RectTransform> _innerMapRect;  // found on first use
};

// The parent of every marker icon (a child of the inner map).
class MarkerGroup : public ql::Behaviour {
 public:
  ql::RectTransform& rectTransform();

 private:
  ql::Ref<ql::RectTransform> _rectTransform;
};

// The heading arrow (on an image).
class MapArrow : public ql::Behaviour {
 public:
  void awake() override;
  void rotate(const glm::quat& quat);

 private:
  ql::Ref<ql::RectTransform> _arrowRect;
};

class MapCanvasController : public ql::Behaviour {
 public:
  // The single radar of the scene: looked for when none is known. None: the error "You should
  // add Map prefab to your canvas"; more than one: "You have more than one MapCanvasController
  // in the scene." and none is remembered.
  static MapCanvasController* Instance();
  // The same without the error lines (a marker looking again later).
  static MapCanvasController* find(bool report);
  static ql::Instance<MapCanvasController> _instance;

  ql::Ref<ql::GameObject> playerTransform;
  float radarDistance = 10.0f;     // world distance at the rim (x scale)
  bool hideOutOfRadius = true;     // markers beyond radarDistance are hidden
  bool useOpacity = true;          // fade between radarDistance and maxRadarDistance
  float maxRadarDistance = 10.0f;  // beyond it markers are always hidden (x scale)
  bool rotateMap = false;          // true: the radar turns with the player; false: the arrow
  float scale = 1.0f;
  float minimalOpacity = 0.3f;

  ql::Ref<ql::RectTransform> mapRect;
  ql::Ref<InnerMap> innerMap;
  ql::Ref<MapArrow> mapArrow;
  ql::Ref<MarkerGroup> markerGroup;
  float innerMapRadius = 0.0f;

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void update() override;

  // Places, fades, shows or hides one marker's icon.
  void checkIn(MapMarker& marker);
  // Distance from the player in the horizontal plane (x, z).
  float distanceToPlayer(const glm::vec3& other) const;
};

}  // namespace quillon
