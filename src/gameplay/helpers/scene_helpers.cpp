// TransformPathMaker, Rotator and ThirdPersonCover::DelayedDisable.
#include "gameplay/helpers/scene_helpers.h"

#include <algorithm>

namespace quillon {

// ---------------------------------------------------------------------------------------------
// TransformPathMaker

void TransformPathMaker::start() { rb = getComponent<ql::Rigidbody>(); }

void TransformPathMaker::update() {
  if (play) MoveTo();
}

void TransformPathMaker::MoveTo() {
  // Also covers an empty list, where state 0 is already out of range.
  if (state < 0 || state >= static_cast<int>(points.size())) return;
  const auto i = static_cast<std::size_t>(state);
  const float factor = i < pointsTime.size() ? pointsTime[i] : 0.0f;
  // A factor of 5 at a 0.02 s frame covers 0.1 of the remaining way. A factor of 60 would give
  // 1.2, and the cap stops it overshooting the target.
  const float t = std::clamp(factor * static_cast<float>(ql::deltaTime()), 0.0f, 1.0f);
  ql::Transform& tr = transform();
  // The step is a share of what remains, so the object slows as it nears the target. Arrival is
  // not detected here: state changes only through NextState or Reset.
  tr.setPosition(glm::mix(tr.position(), correctPosition, t));
}

void TransformPathMaker::CorrectPosition() {
  if (state < 0 || state >= static_cast<int>(points.size())) return;
  const glm::vec3 p = points[static_cast<std::size_t>(state)];
  glm::vec3 origin(0.0f), right(1, 0, 0), forward(0, 0, 1);
  if (reference) {
    origin = reference->position();
    right = reference->right();
    forward = reference->forward();
  }
  // With an unrotated reference at (10, 2, 5), way point (1, 3, 2) becomes (11, 3, 7): the
  // reference's own height of 2 plays no part.
  const glm::vec3 x = origin + right * p.x + forward * p.z;
  correctPosition = glm::vec3(x.x, p.y, x.z);  // the height is absolute
}

void TransformPathMaker::NextState() {
  if (state >= static_cast<int>(points.size())) return;
  ++state;
  if (state < static_cast<int>(points.size())) {
    // The target must follow state, because MoveTo reads the stored correctPosition and not the
    // list.
    CorrectPosition();
  } else {
    Reset();
  }
}

void TransformPathMaker::Play() {
  if (play) return;
  if (!rb) rb = getComponent<ql::Rigidbody>();  // a Play before the first frame
  // Set before play goes true, so the first MoveTo does not head for a target left from an earlier
  // run.
  CorrectPosition();
  if (rb) rb->isKinematic = true;
  play = true;
}

void TransformPathMaker::Reset() {
  if (rb) rb->isKinematic = false;
  play = false;
  state = 0;
}

// ---------------------------------------------------------------------------------------------
// Rotator

void Rotator::update() {
  const float step = speed * static_cast<float>(ql::deltaTime());
  ql::Transform& t = transform();
  // The flags are independent and their turns add up in this order. At speed 90 a 0.02 s frame
  // turns 1.8 degrees per flag.
  if (ForwardX) t.rotate({step, 0, 0});
  if (ForwardY) t.rotate({0, step, 0});
  if (ForwardZ) t.rotate({0, 0, step});
  if (ReverseX) t.rotate({-step, 0, 0});
  if (ReverseY) t.rotate({0, -step, 0});
  if (ReverseZ) t.rotate({0, 0, -step});
}

// ---------------------------------------------------------------------------------------------
// DelayedDisable

namespace ThirdPersonCover {

void DelayedDisable::awake() { Delay = std::max(0.0f, Delay); }

// Counting restarts on each enable, so an object that is switched on again gets its full delay.
void DelayedDisable::onEnable() { _timer = 0; }

void DelayedDisable::update() {
  _timer += static_cast<float>(ql::deltaTime());
  if (_timer >= Delay) gameObject().setActive(false);
}

}  // namespace ThirdPersonCover

}  // namespace quillon
