// MapMarker: its icon on the radar.
#include "gameplay/map/map_marker.h"

#include "gameplay/map/map_canvas_controller.h"
#include "platform/log.h"

namespace quillon {

// Keeps one radar icon for the object it sits on. start tries to make the icon and update retries
// while there is none; after that update passes the marker to the radar's checkIn each frame,
// which calls back into show, hide, setLocalPos and setOpacity. Those go through markerImage and
// do nothing while it is empty.
void MapMarker::start() {
  if (!markerSprite) ql::log::warning(" Please, specify the marker sprite.");
  makeIcon(MapCanvasController::Instance());
}

bool MapMarker::makeIcon(MapCanvasController* radar) {
  // A radar whose markerGroup is not set also fails here, and update tries again later.
  if (!radar || !radar->markerGroup) return false;
  ql::GameObject& icon = radar->markerGroup->gameObject().createChild("Marker");
  ql::UiImage& image = icon.addComponent<ql::UiImage>();
  image.sprite = markerSprite;
  image.raycastTarget = false;
  ql::RectTransform& rt = image.rectTransform();
  rt.setAnchor({0.5f, 0.5f}, {0.0f, 0.0f}, {markerSize, markerSize});
  icon.transform().localScale = glm::vec3(1.0f);
  markerImage = &image;
  // Stays hidden until checkIn has a position for it, so it does not show at the centre first.
  hide();
  return true;
}

void MapMarker::update() {
  if (!markerImage) {
    // Every 30th frame is half a second at 60 frames per second. find(false) keeps these retries
    // from logging.
    if (engine().time().frameCount % 30 != 0 || !makeIcon(MapCanvasController::find(false))) return;
  }
  MapCanvasController* radar = MapCanvasController::Instance();
  if (!radar) return;
  radar->checkIn(*this);
  // Icons stay upright when the radar turns.
  markerImage->transform().setRotation(glm::quat(1, 0, 0, 0));
}

void MapMarker::onDestroy() {
  // The icon is a child of the radar's group, not of this object, so it would otherwise outlive
  // the marker.
  if (ql::UiImage* image = markerImage.get()) engine().destroy(image->gameObject());
}

void MapMarker::show() {
  if (ql::UiImage* image = markerImage.get()) image->gameObject().setActive(true);
}

void MapMarker::hide() {
  if (ql::UiImage* image = markerImage.get()) image->gameObject().setActive(false);
}

bool MapMarker::isVisible() const {
  const ql::UiImage* image = markerImage.get();
  // Reads the icon's own switch, not its parents', so a hidden HUD does not make a shown icon look
  // hidden.
  return image && image->gameObject().activeSelf();
}

glm::vec3 MapMarker::getPosition() const { return transform().position(); }

void MapMarker::setLocalPos(const glm::vec3& pos) {
  if (ql::UiImage* image = markerImage.get()) image->rectTransform().anchoredPosition = {pos.x, pos.y};
}

void MapMarker::setOpacity(float opacity) {
  if (ql::UiImage* image = markerImage.get()) image->color = ql::Color(1, 1, 1, opacity);
}

}  // namespace quillon
