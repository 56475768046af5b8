// DamageIndicator: when the player is hurt, the screen's edge flashes red, and for a hit with a
// place (a blow, a fireball, a blast) an arrow on a ring round the crosshair points toward it,
// turning with the view while it fades.
#pragma once

#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon {

class PlayerBehaviour;

class DamageIndicator : public ql::Behaviour {
 public:
  ql::Ref<PlayerBehaviour> player;
  ql::Ref<ql::UiImage> edge;   // full-screen red edge
  ql::Ref<ql::UiImage> arrow;  // the wedge; its rect sits on the ring
  float seconds = 0.9f;        // real time a flash takes to fade
  float ringRadius = 140.0f;   // reference units from the centre

  void start() override;
  void update() override;

  // The arrow's angle (radians, 0 ahead, positive to the right of the view) toward the last
  // hit's place, from the main camera's flattened heading.
  float arrowAngle() const;
  bool flashing() const;

 private:
  int seenHits_ = 0;
  float lastLife_ = 0;
  double edgeUntil_ = 0, arrowUntil_ = 0;
};

}  // namespace quillon
