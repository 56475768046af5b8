// Shape builders for the generator: boxes, tapered tubes and capsules, ellipsoids, appended to
// a mesh part with outward normals and front faces wound counter-clockwise about them.
#pragma once

#include <functional>

#include "glb_writer.h"

namespace gen {

// Bone influences of a vertex from its position and where it lies along a shape (0 at its
// start, 1 at its end).
using Influence = std::function<void(glm::vec3 position, float along, glm::u16vec4& joints, glm::vec4& weights)>;

void addBox(MeshPart& part, glm::vec3 center, glm::vec3 size, glm::quat rotation = glm::quat(1, 0, 0, 0));
// A tube from a to b with radii ra and rb, rounded ends (capsule-like) when rounded; squash
// scales the cross-section's two axes (x: the side axis, y: the front axis) to flatten it.
// capRings rings round each rounded end; ringSpacing metres at most between rings along it.
void addTube(MeshPart& part, glm::vec3 a, glm::vec3 b, float ra, float rb, int segments, bool rounded,
             glm::vec2 squash = {1, 1}, const Influence& influence = {}, int capRings = 3, float ringSpacing = 0.09f);
void addEllipsoid(MeshPart& part, glm::vec3 center, glm::vec3 radii, int segments, const Influence& influence = {});

}  // namespace gen
