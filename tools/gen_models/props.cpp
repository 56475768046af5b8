// The level props, built from boxes, tubes and ellipsoids wearing the shared material sets;
// texture coordinates are projected along each face's main axis at the set's tile size, so a
// long wall and a small box show the same grain.
#include "props.h"

#include <cmath>

#include "shapes.h"
#include "surfaces.h"

namespace gen {

namespace {

glm::quat yaw(float deg) { return glm::angleAxis(glm::radians(deg), glm::vec3(0, 1, 0)); }
glm::quat roll(float deg) { return glm::angleAxis(glm::radians(deg), glm::vec3(0, 0, 1)); }
glm::quat pitch(float deg) { return glm::angleAxis(glm::radians(deg), glm::vec3(1, 0, 0)); }

// Texture coordinates of the vertices from `from` on, projected along each normal's main axis,
// `tile` metres a repeat.
void project(MeshPart& p, std::size_t from, float tile) {
  for (std::size_t i = from; i < p.positions.size(); ++i) {
    const glm::vec3 n = glm::abs(p.normals[i]), q = p.positions[i] / tile;
    if (n.x >= n.y && n.x >= n.z) p.uvs[i] = {q.z, -q.y};
    else if (n.y >= n.z) p.uvs[i] = {q.x, q.z};
    else p.uvs[i] = {q.x, -q.y};
  }
}

// A part of one material set and tint, and the shapes added to it with projected coordinates.
struct Surface {
  MeshPart part;
  float tile;
  void box(glm::vec3 c, glm::vec3 s, glm::quat r = glm::quat(1, 0, 0, 0)) {
    const std::size_t from = part.positions.size();
    addBox(part, c, s, r);
    project(part, from, tile);
  }
  void tube(glm::vec3 a, glm::vec3 b, float ra, float rb, int segments, bool rounded = false) {
    const std::size_t from = part.positions.size();
    addTube(part, a, b, ra, rb, segments, rounded);
    project(part, from, tile);
  }
  void blob(glm::vec3 c, glm::vec3 radii, int segments) {
    const std::size_t from = part.positions.size();
    addEllipsoid(part, c, radii, segments);
    project(part, from, tile);
  }
};

Surface surface(ModelDesc& m, const char* set, glm::vec4 tint, float tile, const char* name) {
  Surface s{MeshPart{}, tile};
  s.part.color = tint;
  s.part.material = name;
  if (set) wear(m, s.part, set, 256);
  return s;
}

// A model with a root and its "Mesh" holding the surfaces that got any shape.
ModelDesc finish(ModelDesc m, const char* root, std::vector<Surface*> surfaces) {
  const int r = m.addNode(root, -1, {0, 0, 0});
  const int mesh = m.addNode("Mesh", r, {0, 0, 0});
  for (Surface* s : surfaces)
    if (!s->part.indices.empty()) m.nodes[static_cast<std::size_t>(mesh)].parts.push_back(std::move(s->part));
  return m;
}

// ---------------------------------------------------------------------------------------------

// A 200-litre drum: painted body with two rolling hoops, a darker lid with its bung.
ModelDesc barrel(glm::vec4 paint, const char* root) {
  ModelDesc m;
  Surface body = surface(m, "painted_metal", paint, 1.0f, "BarrelPaint");
  Surface rim = surface(m, "bare_metal", {0.55f, 0.55f, 0.56f, 1}, 0.5f, "BarrelRim");
  body.tube({0, 0.02f, 0}, {0, 0.86f, 0}, 0.29f, 0.29f, 24);
  for (float y : {0.29f, 0.59f}) rim.tube({0, y - 0.02f, 0}, {0, y + 0.02f, 0}, 0.302f, 0.302f, 24);
  rim.tube({0, 0.86f, 0}, {0, 0.885f, 0}, 0.295f, 0.295f, 24);
  rim.tube({0, 0.0f, 0}, {0, 0.025f, 0}, 0.295f, 0.295f, 24);
  rim.tube({0.14f, 0.885f, 0.08f}, {0.14f, 0.9f, 0.08f}, 0.03f, 0.03f, 10);
  return finish(std::move(m), root, {&body, &rim});
}

// Three metres of board fence: two posts, two rails and upright boards with gaps.
ModelDesc fence() {
  ModelDesc m;
  Surface wood = surface(m, "wood", {0.82f, 0.74f, 0.62f, 1}, 1.0f, "FenceWood");
  Surface post = surface(m, "wood", {0.55f, 0.45f, 0.36f, 1}, 1.0f, "FencePost");
  for (float x : {-1.45f, 1.45f}) post.box({x, 0.75f, 0}, {0.12f, 1.5f, 0.12f});
  for (float y : {0.35f, 1.15f}) post.box({0, y, -0.08f}, {3.0f, 0.1f, 0.05f});
  for (int i = 0; i < 14; ++i) {
    const float x = -1.35f + 0.208f * static_cast<float>(i);
    const float top = 1.35f + 0.05f * std::sin(static_cast<float>(i) * 2.3f);
    wood.box({x, top * 0.5f + 0.05f, -0.125f}, {0.17f, top - 0.1f, 0.025f},
             roll(static_cast<float>((i * 7) % 5 - 2) * 0.5f));
  }
  return finish(std::move(m), "Fence", {&wood, &post});
}

// A curved wall of sandbags, three courses, two metres long.
ModelDesc sandbags() {
  ModelDesc m;
  Surface bags = surface(m, "fabric", {0.62f, 0.55f, 0.38f, 1}, 0.25f, "Sandbag");
  for (int row = 0; row < 3; ++row) {
    const int count = 5 - (row == 2 ? 1 : 0);
    for (int i = 0; i < count; ++i) {
      const float x = -0.84f + 0.42f * static_cast<float>(i) + (row % 2 ? 0.21f : 0.0f);
      const float jitter = 0.015f * std::sin(static_cast<float>(row * 5 + i) * 1.7f);
      bags.blob({x, 0.11f + 0.2f * static_cast<float>(row), jitter - 0.02f * x * x}, {0.22f, 0.11f, 0.17f}, 14);
    }
  }
  return finish(std::move(m), "Sandbags", {&bags});
}

// A twenty-foot shipping container (6.06 x 2.59 x 2.44): corrugated sides, a frame, doors with
// their locking bars at the back (-Z).
ModelDesc container(glm::vec4 paint, const char* root) {
  ModelDesc m;
  Surface skin = surface(m, "painted_metal", paint, 2.0f, "ContainerPaint");
  Surface frame = surface(m, "painted_metal", paint * glm::vec4(0.7f, 0.7f, 0.7f, 1), 2.0f, "ContainerFrame");
  Surface bars = surface(m, "bare_metal", {0.5f, 0.5f, 0.5f, 1}, 0.5f, "ContainerBars");
  const float L = 6.06f, W = 2.44f, H = 2.59f;
  skin.box({0, H * 0.5f, 0}, {W - 0.08f, H - 0.1f, L - 0.08f});
  // Ribs along both sides and across the front.
  for (int i = 0; i < 26; ++i) {
    const float z = -L * 0.5f + 0.2f + (L - 0.4f) * static_cast<float>(i) / 25.0f;
    for (float x : {-W * 0.5f + 0.02f, W * 0.5f - 0.02f}) skin.box({x, H * 0.5f, z}, {0.05f, H - 0.2f, 0.1f});
  }
  for (int i = 0; i < 9; ++i) {
    const float x = -W * 0.5f + 0.25f + (W - 0.5f) * static_cast<float>(i) / 8.0f;
    skin.box({x, H * 0.5f, L * 0.5f - 0.02f}, {0.1f, H - 0.2f, 0.05f});
  }
  // The frame: corner posts and top and bottom rails.
  for (float x : {-W * 0.5f, W * 0.5f})
    for (float z : {-L * 0.5f, L * 0.5f}) frame.box({x * 0.98f, H * 0.5f, z * 0.99f}, {0.14f, H, 0.14f});
  for (float y : {0.07f, H - 0.07f}) {
    for (float x : {-W * 0.5f, W * 0.5f}) frame.box({x * 0.98f, y, 0}, {0.14f, 0.14f, L});
    for (float z : {-L * 0.5f, L * 0.5f}) frame.box({0, y, z * 0.99f}, {W, 0.14f, 0.14f});
  }
  // The doors' seam and four locking bars.
  frame.box({0, H * 0.5f, -L * 0.5f - 0.005f}, {0.03f, H - 0.3f, 0.02f});
  for (float x : {-0.85f, -0.35f, 0.35f, 0.85f}) {
    bars.tube({x, 0.2f, -L * 0.5f - 0.04f}, {x, H - 0.2f, -L * 0.5f - 0.04f}, 0.022f, 0.022f, 8);
    bars.box({x + 0.06f, 1.1f, -L * 0.5f - 0.05f}, {0.14f, 0.06f, 0.03f});
  }
  return finish(std::move(m), root, {&skin, &frame, &bars});
}

// Four metres of brick wall, three high and 0.3 thick, on a concrete plinth under a concrete
// coping with a drip edge.
ModelDesc wallWithTrim() {
  ModelDesc m;
  Surface brick = surface(m, "brick", {1, 1, 1, 1}, 1.6f, "WallBrick");
  Surface trim = surface(m, "concrete", {0.92f, 0.9f, 0.86f, 1}, 2.0f, "WallTrim");
  brick.box({0, 1.55f, 0}, {4.0f, 2.7f, 0.3f});
  trim.box({0, 0.1f, 0}, {4.04f, 0.2f, 0.36f});
  trim.box({0, 2.95f, 0}, {4.08f, 0.1f, 0.4f});
  trim.box({0, 3.03f, 0}, {4.0f, 0.06f, 0.3f});
  for (float x : {-1.9f, 1.9f}) trim.box({x, 1.55f, 0}, {0.22f, 2.7f, 0.36f});  // pilasters
  return finish(std::move(m), "WallTrim", {&brick, &trim});
}

// A flight of eight concrete steps (0.15 up, 0.3 deep, 1.6 wide) rising toward +Z, with side
// walls and a steel handrail on posts.
ModelDesc stairs() {
  ModelDesc m;
  Surface steps = surface(m, "concrete", {1, 1, 1, 1}, 1.5f, "Steps");
  Surface rail = surface(m, "bare_metal", {0.7f, 0.7f, 0.72f, 1}, 0.5f, "Handrail");
  for (int i = 0; i < 8; ++i) {
    const float h = 0.15f * static_cast<float>(i + 1);
    steps.box({0, h * 0.5f, 0.15f + 0.3f * static_cast<float>(i)}, {1.6f, h, 0.3f});
  }
  for (float x : {-0.85f, 0.85f}) {
    steps.box({x, 0.65f, 1.2f}, {0.1f, 1.3f, 2.4f});
    for (int i = 0; i < 3; ++i) {
      const float z = 0.2f + 1.0f * static_cast<float>(i);
      rail.tube({x, 0.15f * (z / 0.3f + 1) + 0.3f, z}, {x, 0.15f * (z / 0.3f + 1) + 1.2f, z}, 0.02f, 0.02f, 8);
    }
    rail.tube({x, 1.25f, 0.1f}, {x, 2.5f, 2.3f}, 0.025f, 0.025f, 8, true);
  }
  return finish(std::move(m), "Stairs", {&steps, &rail});
}

// A street lamp: a tapered pole on a base, an arm out toward +Z and a glowing head.
ModelDesc lamp() {
  ModelDesc m;
  Surface pole = surface(m, "painted_metal", {0.3f, 0.32f, 0.34f, 1}, 1.0f, "LampPole");
  Surface glass = surface(m, nullptr, {1.0f, 0.95f, 0.8f, 1}, 1.0f, "LampGlass");
  glass.part.emission = {1.0f, 0.92f, 0.7f};
  glass.part.roughness = 0.2f;
  pole.tube({0, 0, 0}, {0, 0.5f, 0}, 0.12f, 0.1f, 16);
  pole.tube({0, 0.5f, 0}, {0, 4.4f, 0}, 0.075f, 0.05f, 14);
  pole.tube({0, 4.3f, 0}, {0, 4.55f, 0.9f}, 0.04f, 0.035f, 10, true);
  pole.box({0, 4.52f, 1.05f}, {0.3f, 0.1f, 0.5f});
  glass.box({0, 4.45f, 1.05f}, {0.24f, 0.05f, 0.4f});
  return finish(std::move(m), "Lamp", {&pole, &glass});
}

// A low bush: overlapping leafy lumps on a few stems.
ModelDesc bush() {
  ModelDesc m;
  Surface leaves = surface(m, "grass", {0.75f, 0.95f, 0.7f, 1}, 0.5f, "Leaves");
  Surface stems = surface(m, "wood", {0.5f, 0.4f, 0.3f, 1}, 0.5f, "Stems");
  for (int i = 0; i < 7; ++i) {
    const float a = static_cast<float>(i) * 2.4f, r = i == 0 ? 0.0f : 0.3f + 0.08f * static_cast<float>(i % 3);
    const glm::vec3 c(std::cos(a) * r, 0.32f + 0.06f * static_cast<float>(i % 2), std::sin(a) * r);
    leaves.blob(c, glm::vec3(0.34f, 0.26f, 0.32f) * (i == 0 ? 1.2f : 0.9f), 12);
    stems.tube({c.x * 0.3f, 0, c.z * 0.3f}, {c.x * 0.8f, c.y, c.z * 0.8f}, 0.02f, 0.012f, 5);
  }
  return finish(std::move(m), "Bush", {&leaves, &stems});
}

// Low grass tufts: crossed blades in a ring, for the edges of paths and walls.
ModelDesc tufts() {
  ModelDesc m;
  Surface blades = surface(m, "grass", {0.85f, 1.0f, 0.75f, 1}, 0.3f, "Tufts");
  blades.part.doubleSided = true;
  for (int i = 0; i < 9; ++i) {
    const float a = static_cast<float>(i) * 0.7f;
    const glm::vec3 c(std::cos(a * 3.1f) * 0.25f, 0.14f, std::sin(a * 2.3f) * 0.25f);
    blades.box(c, {0.22f, 0.28f, 0.01f},
               yaw(static_cast<float>(i) * 40.0f) * pitch(static_cast<float>(i % 3) * 6.0f - 6.0f));
  }
  return finish(std::move(m), "Tufts", {&blades});
}

// A wooden crate of 1.6 m: a board face on each side inside a frame of battens and a brace.
ModelDesc crate() {
  ModelDesc m;
  Surface boards = surface(m, "wood", {0.95f, 0.85f, 0.7f, 1}, 0.8f, "CrateBoards");
  Surface battens = surface(m, "wood", {0.7f, 0.56f, 0.42f, 1}, 0.8f, "CrateBattens");
  const float s = 1.6f, h = s * 0.5f, b = 0.1f;
  boards.box({0, 0, 0}, {s - 0.04f, s - 0.04f, s - 0.04f});
  for (int axis = 0; axis < 3; ++axis)
    for (float u : {-1.0f, 1.0f})
      for (float v : {-1.0f, 1.0f}) {
        glm::vec3 c(0), size(s);
        const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
        c[a1] = u * (h - b * 0.5f);
        c[a2] = v * (h - b * 0.5f);
        size[a1] = b;
        size[a2] = b;
        battens.box(c, size);
      }
  for (float z : {-1.0f, 1.0f}) battens.box({0, 0, z * (h - 0.01f)}, {0.09f, s * 1.2f, 0.04f}, roll(45));
  for (float x : {-1.0f, 1.0f}) battens.box({x * (h - 0.01f), 0, 0}, {0.04f, s * 1.2f, 0.09f}, pitch(45));
  // The crate's origin is its centre, as the level's crate bodies are.
  return finish(std::move(m), "Crate", {&boards, &battens});
}

// A wooden pallet with a stack of cement sacks.
ModelDesc pallet() {
  ModelDesc m;
  Surface wood = surface(m, "wood", {0.9f, 0.8f, 0.65f, 1}, 0.8f, "PalletWood");
  Surface sacks = surface(m, "fabric", {0.85f, 0.83f, 0.78f, 1}, 0.3f, "Sacks");
  for (float z : {-0.5f, 0.0f, 0.5f}) wood.box({0, 0.05f, z}, {1.2f, 0.1f, 0.1f});
  for (int i = 0; i < 7; ++i) wood.box({0, 0.12f, -0.5f + static_cast<float>(i) / 6.0f}, {1.2f, 0.025f, 0.12f});
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 2; ++i)
      sacks.blob({-0.28f + 0.56f * static_cast<float>(i), 0.2f + 0.13f * static_cast<float>(row),
                  (row % 2 ? 0.2f : -0.2f) * 0.5f},
                 {0.27f, 0.07f, 0.4f}, 12);
  return finish(std::move(m), "Pallet", {&wood, &sacks});
}

}  // namespace

std::vector<PropModel> makeProps() {
  std::vector<PropModel> p;
  p.push_back({"barrel", barrel({0.75f, 0.2f, 0.14f, 1}, "Barrel")});
  p.push_back({"barrel_blue", barrel({0.2f, 0.35f, 0.7f, 1}, "BarrelBlue")});
  p.push_back({"fence", fence()});
  p.push_back({"sandbags", sandbags()});
  p.push_back({"container", container({0.85f, 0.42f, 0.16f, 1}, "Container")});
  p.push_back({"container_blue", container({0.22f, 0.38f, 0.62f, 1}, "ContainerBlue")});
  p.push_back({"wall_trim", wallWithTrim()});
  p.push_back({"stairs", stairs()});
  p.push_back({"lamp", lamp()});
  p.push_back({"bush", bush()});
  p.push_back({"tufts", tufts()});
  p.push_back({"crate", crate()});
  p.push_back({"pallet", pallet()});
  return p;
}

}  // namespace gen
