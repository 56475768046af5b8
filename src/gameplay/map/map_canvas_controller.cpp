// MapCanvasController, InnerMap, MarkerGroup and MapArrow.
#include "gameplay/map/map_canvas_controller.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gameplay/map/map_marker.h"
#include "platform/log.h"

namespace quillon {

// Finds the scene's radar, turns it or its arrow with the player and places marker icons on its
// face. Radars list themselves in enabledRadars while enabled; find takes the only one belonging
// to the current engine and remembers it in _instance. awake collects the parts and measures
// innerMapRadius, which checkIn later uses to turn world distances into UI offsets for each marker
// passed to it.
ql::Instance<MapCanvasController> MapCanvasController::_instance;

namespace {
// The radars switched on, so a marker looking for one (every marker while the HUD is hidden)
// does not search the whole scene.
std::vector<ql::Ref<MapCanvasController>>& enabledRadars() {
  static std::vector<ql::Ref<MapCanvasController>> radars;
  static ql::StaticReset reset([] { radars.clear(); });
  return radars;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Parts

ql::RectTransform& InnerMap::rect() {
  // Looked up again whenever the reference is empty, and added if the object has none, so the
  // caller gets a usable rectangle.
  if (!_innerMapRect) {
    ql::RectTransform* rt = getComponent<ql::RectTransform>();
    if (!rt) rt = &gameObject().addComponent<ql::RectTransform>();
    _innerMapRect = rt;
  }
  return *_innerMapRect;
}

float InnerMap::getMapRadius() {
  const ql::RectTransform& rt = rect();
  const glm::vec2 size = rt.size();
  // The first local corner (lower left) relative to the pivot.
  const glm::vec2 corner = -rt.pivot * size;
  // With a centred pivot and a size of 200 x 160 the corner is (-100, -80) and the radius 80. The
  // pivot matters: at (0, 0) the result is 0.
  return std::min(std::abs(corner.x), std::abs(corner.y));
}

ql::RectTransform& MarkerGroup::rectTransform() {
  if (!_rectTransform) {
    ql::RectTransform* rt = getComponent<ql::RectTransform>();
    if (!rt) rt = &gameObject().addComponent<ql::RectTransform>();
    _rectTransform = rt;
  }
  return *_rectTransform;
}

void MapArrow::awake() {
  _arrowRect = getComponent<ql::RectTransform>();
  if (!getComponent<ql::UiImage>()) ql::log::warning("MapArrow must be on an image");
}

void MapArrow::rotate(const glm::quat& quat) { transform().setRotation(quat); }

// ---------------------------------------------------------------------------------------------
// The radar

MapCanvasController* MapCanvasController::Instance() { return find(true); }

MapCanvasController* MapCanvasController::find(bool report) {
  if (MapCanvasController* known = _instance.get()) return known;
  if (!ql::Engine::exists()) return nullptr;
  std::vector<MapCanvasController*> all;
  // Expired entries go first, so the count below covers live radars only.
  std::erase_if(enabledRadars(), [](const ql::Ref<MapCanvasController>& r) { return !r; });
  // The list is shared by the whole process, hence the filter by engine.
  for (const ql::Ref<MapCanvasController>& r : enabledRadars())
    if (&r->engine() == &ql::Engine::current()) all.push_back(r.get());
  if (all.empty()) {
    if (report) ql::log::error("You should add Map prefab to your canvas");
  } else if (all.size() == 1) {
    // With several radars nothing is stored, so later calls look again and succeed once a single
    // one is left.
    _instance = all.front();
  } else if (report) {
    ql::log::error("You have more than one MapCanvasController in the scene.");
  }
  return _instance.get();
}

void MapCanvasController::onEnable() { enabledRadars().emplace_back(this); }
void MapCanvasController::onDisable() {
  std::erase_if(enabledRadars(), [this](const ql::Ref<MapCanvasController>& r) { return !r || r.get() == this; });
}

void MapCanvasController::awake() {
  if (!playerTransform) ql::log::warning("You must specify the player transform");
  mapRect = getComponent<ql::RectTransform>();
  innerMap = gameObject().getComponentInChildren<InnerMap>(true);
  if (!innerMap) ql::log::warning("InnerMap component is missing from children");
  mapArrow = gameObject().getComponentInChildren<MapArrow>(true);
  if (!mapArrow) ql::log::warning("MapArrow component is missing from children");
  // The group is sought only under the inner map, so a missing inner map leads to both warnings.
  if (innerMap) markerGroup = innerMap->gameObject().getComponentInChildren<MarkerGroup>(true);
  if (!markerGroup) ql::log::warning("MerkerGroup component is missing. It must be a child of InnerMap");
  // Measured once; a later change of the face's size is not picked up.
  if (innerMap) innerMapRadius = innerMap->getMapRadius();
}

void MapCanvasController::update() {
  if (!playerTransform) return;
  const float yaw = playerTransform->transform().eulerAngles().y;
  if (rotateMap) {
    transform().setEulerAngles({0.0f, 0.0f, yaw});
    // glm takes w first, so this is the identity: the arrow stays upright while the face turns
    // under it.
    if (mapArrow) mapArrow->rotate(glm::quat(1, 0, 0, 0));
  } else if (mapArrow) {
    // The sign is opposite to the radar's: at yaw 90 the radar would turn to z = 90, while the
    // arrow turns to z = -90.
    mapArrow->rotate(glm::quat(glm::radians(glm::vec3(0.0f, 0.0f, -yaw))));
  }
}

float MapCanvasController::distanceToPlayer(const glm::vec3& other) const {
  if (!playerTransform) return 0.0f;
  const glm::vec3 p = playerTransform->transform().position();
  return glm::length(glm::vec2(other.x - p.x, other.z - p.z));
}

void MapCanvasController::checkIn(MapMarker& marker) {
  if (!playerTransform) return;
  // Scale widens the covered area: with radarDistance 10 and scale 2, a marker 10 away sits
  // halfway to the rim.
  const float r = radarDistance * scale;
  const float R = maxRadarDistance * scale;
  if (!marker.isActive) {
    // Inactive markers are handled before any placement, and hide is called only on a change.
    if (marker.isVisible()) marker.hide();
    return;
  }
  const glm::vec3 at = marker.getPosition();
  const float d = distanceToPlayer(at);
  float shown = d;
  float opacity = 1.0f;
  if (d <= r) {
    shown = d;
  } else if (!hideOutOfRadius && d <= R) {
    shown = r;  // pinned to the rim
    if (useOpacity) {
      if (R - r <= 0) {
        ql::log::warning("Max radar distance should be bigger than radar distance");
        return;
      }
      // With r = 10 and R = 20, a marker at 15 gets 0.5; one at 19 would get 0.1 and is raised to
      // a minimalOpacity of 0.3.
      opacity = std::max(1.0f - (d - r) / (R - r), minimalOpacity);
    }
  } else {
    // Reached beyond R, or already beyond r when hideOutOfRadius is set.
    if (marker.isVisible()) marker.hide();
    return;
  }
  if (!marker.isVisible()) marker.show();
  const glm::vec3 p = playerTransform->transform().position();
  glm::vec2 direction(at.x - p.x, at.z - p.z);
  // Straight above or below the player: the centre (a zero direction has no normal).
  const float length = glm::length(direction);
  // Dividing by a zero length would put NaN into the icon's position.
  direction = length > 1e-6f ? direction / length : glm::vec2(0.0f);
  const float reach = r > 0 ? shown / r : 0.0f;
  // World x maps to UI x and world z to UI y. Half the icon is taken off so that it stays inside
  // the rim: radius 80 and size 6.5 give at most 76.75.
  const glm::vec2 local = direction * reach * (innerMapRadius - marker.markerSize * 0.5f);
  marker.setLocalPos({local.x, local.y, 0.0f});
  marker.setOpacity(opacity);
}

}  // namespace quillon
