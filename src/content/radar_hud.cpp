// The mission HUD's radar and its map camera; the marker and frame pictures are drawn here.
#include "content/radar_hud.h"

#include <cmath>
#include <map>
#include <tuple>

#include "content/hud_pictures.h"
#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/map/map_canvas_controller.h"
#include "platform/render.h"
#include "platform/web.h"

namespace quillon {

namespace {

// The picture is computed once, on the first call, and the static sprite is returned by every
// later one. The lambda works in coordinates where the radius 1 is the outer rim.
const ql::Sprite& frameSprite() {
  static const ql::Sprite s = ql::Sprite::create(picture(128, [](float u, float v) {
    const float r = std::sqrt(u * u + v * v);
    const float px = 2.0f / 128;
    // Both factors are positive only between radii 0.9 and 1.0, which makes the rim band. The map
    // face in buildRadar is sized by the same 0.9, so the two must change together.
    const float ring = edge(1.0f - r, px) * edge(r - 0.9f, px);
    // Range rings and the cross of the compass, faint, on a clear face.
    const float halfRing = edge(0.012f - std::abs(r - 0.45f), px) * 0.5f;
    // The last edge factor ends the cross at the ring's inner radius. The two strokes are added
    // before scaling, so the centre, where they meet, is denser than either arm.
    const float cross = (edge(0.008f - std::abs(u), px) + edge(0.008f - std::abs(v), px)) * edge(0.9f - r, px) * 0.35f;
    // Taking the strongest of the three keeps the alpha from adding up where the range ring
    // crosses the compass lines.
    const float a = std::max({ring, halfRing, cross});
    return ql::Color(0.85f, 0.9f, 0.95f, a * (ring > 0 ? 0.9f : 1.0f));
  }));
  return s;
}

const ql::Sprite& arrowSprite() {
  static const ql::Sprite s = ql::Sprite::create(picture(64, [](float u, float v) {
    // A chevron pointing up (+v): inside the triangle (0,1) (-0.7,-0.8) (0.7,-0.8) less a notch.
    const float px = 2.0f / 64;
    // This is a cross product with the side running from (-0.7,-0.8) to (0,1), direction
    // (0.7,1.8). It is zero on the side: at the tip, 0.7 * 1.8 - 1.8 * 0.7 = 0. The direction's
    // length is about 1.93, so the later division turns the value into a distance.
    const float left = (u + 0.7f) * 1.8f - (v + 0.8f) * 0.7f;   // > 0 right of the left side
    const float right = (0.7f - u) * 1.8f - (v + 0.8f) * 0.7f;  // > 0 left of the right side
    const float notch = v + 0.8f - std::abs(u) * 0.6f - 0.35f;
    const float inside = std::min({left / 1.93f, right / 1.93f, v + 0.8f, -notch + 0.7f});
    return ql::Color(1.0f, 0.95f, 0.6f, edge(inside, px));
  }));
  return s;
}

}  // namespace

// Dots are cached by red, green and blue only, so colours that differ just in alpha share one dot.
// References handed out stay valid as more colours are added, because a std::map does not move its
// elements.
const ql::Sprite& markerDot(ql::Color color) {
  static std::map<std::tuple<float, float, float>, ql::Sprite> dots;
  const auto key = std::make_tuple(color.r, color.g, color.b);
  auto it = dots.find(key);
  if (it == dots.end()) {
    ql::TexturePtr t = picture(32, [color](float u, float v) {
      const float r = std::sqrt(u * u + v * v);
      const float px = 2.0f / 32;
      const float inner = edge(0.72f - r, px);
      // Each channel blends from the marker's colour inside radius 0.72 to 0.08 in the rim: a
      // channel of 1.0 stays 1.0 where inner is 1 and becomes 0.08 where it is 0.
      const ql::Color c(color.r * inner + 0.08f * (1 - inner), color.g * inner + 0.08f * (1 - inner),
                        color.b * inner + 0.08f * (1 - inner), edge(1.0f - r, px));
      return c;
    });
    it = dots.emplace(key, ql::Sprite::create(std::move(t))).first;
  }
  return it->second;
}

ql::GameObject& buildRadar(ql::GameObject& parent, ql::Scene& scene, ql::GameObject* player, ql::GameObject* heading) {
  // The map camera: straight down, north (+Z) up, as far across as the radar reaches.
  constexpr float kRange = 10.0f;
  // The camera belongs to the scene, not to parent, so it is no part of the tree under the
  // returned root.
  ql::GameObject& camObject = scene.createObject(kMinimapCameraObject);
  camObject.transform().setPosition(
      {player ? player->transform().position().x : 0.0f, 40.0f, player ? player->transform().position().z : 0.0f});
  camObject.transform().setEulerAngles({90.0f, 0.0f, 0.0f});
  ql::Camera& cam = camObject.addComponent<ql::Camera>();
  cam.orthographic = true;
  cam.orthographicSize = kRange;
  cam.nearClipPlane = 1.0f;
  // From height 40, clip planes at 1 and 80 cover world heights from 39 down to -40.
  cam.farClipPlane = 80.0f;
  cam.backgroundColor = ql::Color(0.08f, 0.1f, 0.12f);
  cam.depth = -10;  // before the views of the screen
  cam.targetTexture = ql::Texture::create(256, 256);
  cam.targetTexture->renderTarget = true;
  MMapCameraFollow& follow = camObject.addComponent<MMapCameraFollow>();
  if (player) follow.player = player;

  ql::Engine& engine = scene.engine();
  // The only return comes after endBuild; an early return added in between would leave the build
  // open.
  engine.beginBuild();
  ql::GameObject& root = parent.createChild(kRadarObject);
  root.addComponent<ql::RectTransform>().setAnchor({0.0f, 1.0f}, {130.0f, -270.0f}, {kRadarSize, kRadarSize});
  MapCanvasController& radar = root.addComponent<MapCanvasController>();
  if (heading) {
    radar.playerTransform = heading;
  } else if (player) {
    radar.playerTransform = player;
  }
  radar.radarDistance = kRange;
  // The radar's reach and the camera's size share kRange, which keeps marker distances in step
  // with the map picture beneath them.
  radar.maxRadarDistance = kRange;

  ql::GameObject& face = root.createChild("InnerMap");
  // 220 * 0.9 gives a face 198 units wide, whose edge meets the inner side of the frame's ring.
  face.addComponent<ql::RectTransform>().setAnchor({0.5f, 0.5f}, {0, 0}, {kRadarSize * 0.9f, kRadarSize * 0.9f});
  ql::RawImage& map = face.addComponent<ql::RawImage>();
  map.texture = cam.targetTexture;
  map.circular = true;
  map.raycastTarget = false;
  map.color = ql::Color(1, 1, 1, 0.85f);
  face.addComponent<InnerMap>();
  ql::GameObject& group = face.createChild("MarkerGroup");
  group.addComponent<ql::RectTransform>().stretch();
  group.addComponent<MarkerGroup>();

  ql::GameObject& frame = root.createChild("RadarFrame");
  frame.addComponent<ql::RectTransform>().stretch();
  ql::UiImage& frameImage = frame.addComponent<ql::UiImage>();
  frameImage.sprite = frameSprite();
  frameImage.raycastTarget = false;

  ql::GameObject& arrow = root.createChild("MapArrow");
  arrow.addComponent<ql::RectTransform>().setAnchor({0.5f, 0.5f}, {0, 0}, {26, 26});
  ql::UiImage& arrowImage = arrow.addComponent<ql::UiImage>();
  arrowImage.sprite = arrowSprite();
  arrowImage.raycastTarget = false;
  arrow.addComponent<MapArrow>();
  engine.endBuild();
  return root;
}

}  // namespace quillon
