// The radar of the mission HUD: a round frame with the overhead map camera's picture inside
// (MMapCameraFollow keeps the camera above the player), the heading arrow and the marker group,
// with MapCanvasController on its root. Marker sprites (dots of a colour) for what the scene
// marks: enemies, hostages, zones.
#pragma once

#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon {

inline constexpr const char* kRadarObject = "Radar";
inline constexpr const char* kMinimapCameraObject = "MinimapCamera";
inline constexpr float kRadarSize = 220;  // reference units, the frame's side

// Builds the radar under parent (a HUD panel) at the top left, below the life bar, and the
// map camera over player (both may be absent: a radar without a player says so and shows
// nothing). The radar reads the player's place and heading from heading when given (the
// player's model, which turns toward where it walks, at the player's place) or else player.
ql::GameObject& buildRadar(ql::GameObject& parent, ql::Scene& scene, ql::GameObject* player,
                           ql::GameObject* heading = nullptr);

// A round dot of colour with a dark rim, shared by every marker of that colour.
const ql::Sprite& markerDot(ql::Color color);

}  // namespace quillon
