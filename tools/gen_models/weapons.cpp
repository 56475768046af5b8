// Weapon models in their own axes: the barrel along +Z, the grip below, the right hand's grip
// point near the origin. Each is a root "<Kind>Model" (the part a weapon animates) holding
// "Mesh" (the visible parts), "Barrel" (the muzzle), "RightHand" and "LeftHand" (grips), with
// clips "Idle", "Shoot" (recoil) and "Reload" (the weapon tipped for a new magazine).
#include "weapons.h"

#include <cmath>

#include "shapes.h"
#include "surfaces.h"

namespace gen {

namespace {

// Builds the weapons, the rocket and the bullet-hole decal out of simple shapes. Each weapon maker
// gathers its shapes into one part per base colour and hands them with a Grips to weapon(), which
// adds textures, nodes and clips. The colours below are also keys: setFor() compares them exactly
// to pick a material set, so a part must keep its colour unchanged until weapon() replaces it with
// a tint. The rocket and the decal build their nodes themselves and have no clips, and there the
// colours are final.
const glm::vec4 kSteel{0.22f, 0.23f, 0.25f, 1};
const glm::vec4 kBlack{0.13f, 0.13f, 0.14f, 1};
const glm::vec4 kWood{0.45f, 0.27f, 0.13f, 1};
const glm::vec4 kOlive{0.33f, 0.38f, 0.22f, 1};
const glm::vec3 kZ{0, 0, 1};

// A positive angle turns +Z towards -Y: it dips the muzzle, and on an upright box it swings the
// lower end back. Negative angles raise the muzzle.
glm::quat pitch(float deg) { return glm::angleAxis(glm::radians(deg), glm::vec3(1, 0, 0)); }

// The three points become child nodes of the weapon's root, in the model's own axes. kick is given
// as a positive distance, and weapon() negates it to move back along Z.
struct Grips {
  glm::vec3 barrel, right, left;
  float kick;  // recoil: metres back
};

// The material set a part of this colour wears: steel bare metal, black polymer, wood, olive
// painted metal.
const char* setFor(glm::vec4 c) {
  // Exact comparison of floats works here because the parts copy these constants. A colour that
  // matches none of the three falls through to painted metal.
  if (c == kSteel) return "bare_metal";
  if (c == kBlack) return "polymer";
  if (c == kWood) return "wood";
  return "painted_metal";
}

// Takes the parts by value, since it recolours them and then moves them into the mesh node.
ModelDesc weapon(const std::string& kind, std::vector<MeshPart> parts, const Grips& g) {
  ModelDesc m;
  for (MeshPart& p : parts) {
    const char* set = setFor(p.color);
    // Bare metal and polymer keep their colour; the metal's shine comes with its set.
    wear(m, p, set);
    if (std::string(set) == "bare_metal") p.color = {0.55f, 0.56f, 0.58f, 1};
    if (std::string(set) == "polymer") p.color = {0.16f, 0.16f, 0.17f, 1};
    if (std::string(set) == "wood") p.color = {0.85f, 0.7f, 0.55f, 1};
    if (std::string(set) == "painted_metal") p.color = {0.42f, 0.48f, 0.3f, 1};
  }
  const int root = m.addNode(kind + "Model", -1, {0, 0, 0});
  const int mesh = m.addNode("Mesh", root, {0, 0, 0});
  m.nodes[static_cast<std::size_t>(mesh)].parts = std::move(parts);
  // These three hang from the root, not from the mesh. The clips move only the mesh, so the muzzle
  // and grip points stay still through recoil and reload.
  m.addNode("Barrel", root, g.barrel);
  m.addNode("RightHand", root, g.right);
  m.addNode("LeftHand", root, g.left);
  // Adds one clip with a position and a rotation channel on the mesh. Both use the same times, so
  // pos and rot need one entry for each time.
  auto clip = [&](const char* name, std::vector<float> times, std::vector<glm::vec3> pos, std::vector<glm::quat> rot) {
    ClipDesc c{name, {}};
    ChannelDesc t{mesh, true, false, times, pos, {}};
    ChannelDesc r{mesh, false, false, times, {}, rot};
    c.channels = {t, r};
    m.clips.push_back(c);
  };
  const glm::quat id(1, 0, 0, 0);
  clip("Idle", {0}, {glm::vec3(0)}, {id});
  // The mesh is fully back with the muzzle 8 degrees up after 0.04 s, then takes the remaining
  // 0.16 s to settle.
  clip("Shoot", {0, 0.04f, 0.2f}, {glm::vec3(0), glm::vec3(0, 0.01f, -g.kick), glm::vec3(0)}, {id, pitch(-8), id});
  // The right-hand factor acts first: the muzzle rises 15 degrees, then the weapon rolls 30
  // degrees about Z. Swapping the factors would give another pose.
  const glm::quat tipped = glm::angleAxis(glm::radians(30.0f), kZ) * pitch(-15);
  // Two equal keys hold the tipped pose from 0.3 s to 1.2 s. Like the other clips this one starts
  // and ends at rest, so one can follow another without a jump.
  clip("Reload", {0, 0.3f, 1.2f, 1.6f}, {glm::vec3(0), glm::vec3(0, -0.02f, 0), glm::vec3(0, -0.02f, 0), glm::vec3(0)},
       {id, tipped, tipped, id});
  return m;
}

MeshPart part(glm::vec4 color) {
  MeshPart p;
  p.color = color;
  return p;
}

}  // namespace

// Shapes are grouped by material, not by function, so the sights and the magazine base go into the
// slide's part.
ModelDesc makePistol() {
  MeshPart slide = part(kSteel), frame = part(kBlack);
  addBox(slide, {0, 0.045f, 0.05f}, {0.030f, 0.032f, 0.19f});
  // Starts inside the slide, whose front face is at z = 0.145, and so shows only its last 7 mm.
  // The muzzle point at 0.16 lies 8 mm further on.
  addTube(slide, {0, 0.045f, 0.14f}, {0, 0.045f, 0.152f}, 0.008f, 0.008f, 10, false);
  addBox(slide, {0, 0.065f, -0.035f}, {0.012f, 0.008f, 0.012f});  // rear sight
  addBox(frame, {0, 0.022f, 0.06f}, {0.027f, 0.018f, 0.15f});
  addBox(frame, {0, -0.03f, -0.02f}, {0.028f, 0.10f, 0.045f}, pitch(14));  // grip
  addBox(frame, {0, 0.0f, 0.035f}, {0.008f, 0.006f, 0.05f});               // trigger guard
  addBox(frame, {0, -0.006f, 0.012f}, {0.008f, 0.022f, 0.006f});
  // Uses the same 14 degrees as the grip so that the plate stays square to its lower end.
  addBox(slide, {0, -0.085f, -0.033f}, {0.03f, 0.012f, 0.05f}, pitch(14));  // magazine base
  addBox(slide, {0, 0.065f, 0.135f}, {0.005f, 0.008f, 0.006f});             // front sight
  // Five ribs, 8 mm apart, from z = -0.03 to 0.002. At 0.032 wide against the slide's 0.030 they
  // stand 1 mm proud on each side and don't share its surface.
  for (int i = 0; i < 5; ++i)
    addBox(slide, {0, 0.05f, -0.03f + 0.008f * static_cast<float>(i)}, {0.032f, 0.02f, 0.003f});  // serrations
  return weapon("Pistol", {slide, frame},
                {{0, 0.045f, 0.16f}, {0, -0.02f, -0.025f}, {-0.03f, -0.035f, -0.005f}, 0.02f});
}

ModelDesc makeRifle() {
  // Despite its name, metal is black and so wears the polymer set; only steel gets bare metal.
  MeshPart metal = part(kBlack), steel = part(kSteel);
  addBox(metal, {0, 0.0f, 0.04f}, {0.048f, 0.075f, 0.34f});                            // receiver
  // Reaches back to z = 0.205, 5 mm into the receiver that ends at 0.21, so no gap shows. The
  // barrel likewise starts at 0.40, inside the handguard.
  addBox(metal, {0, 0.0f, 0.31f}, {0.056f, 0.06f, 0.21f});                             // handguard
  addTube(steel, {0, 0.005f, 0.40f}, {0, 0.005f, 0.60f}, 0.011f, 0.011f, 10, false);   // barrel
  addTube(steel, {0, 0.005f, 0.60f}, {0, 0.005f, 0.64f}, 0.017f, 0.017f, 10, false);   // muzzle brake
  // The negative pitch swings the lower end about 1.6 cm forward, which is why the base plate
  // below sits at z = 0.135 and not at 0.12. Move one and the other must follow.
  addBox(metal, {0, -0.10f, 0.12f}, {0.028f, 0.15f, 0.06f}, pitch(-12));               // magazine
  addBox(metal, {0, -0.07f, -0.06f}, {0.03f, 0.09f, 0.04f}, pitch(18));                // grip
  addBox(metal, {0, -0.012f, -0.26f}, {0.04f, 0.085f, 0.22f});                         // stock
  addBox(metal, {0, 0.052f, -0.01f}, {0.02f, 0.03f, 0.07f});                           // sight
  addBox(metal, {0, 0.05f, 0.40f}, {0.008f, 0.035f, 0.01f});                           // front sight
  addBox(steel, {0, 0.043f, 0.12f}, {0.022f, 0.01f, 0.3f});                            // rail
  addTube(steel, {0, 0.075f, -0.05f}, {0, 0.075f, 0.08f}, 0.017f, 0.017f, 12, false);  // optic
  addBox(metal, {0, 0.058f, 0.015f}, {0.018f, 0.02f, 0.03f});                          // its mount
  addBox(steel, {0, -0.175f, 0.135f}, {0.03f, 0.015f, 0.065f}, pitch(-20));            // magazine base
  return weapon("Rifle", {metal, steel}, {{0, 0.005f, 0.65f}, {0, -0.055f, -0.06f}, {0, -0.035f, 0.30f}, 0.03f});
}

ModelDesc makeShotgun() {
  MeshPart steel = part(kSteel), wood = part(kWood);
  addBox(steel, {0, 0.0f, 0.0f}, {0.045f, 0.065f, 0.2f});                              // receiver
  addTube(steel, {0, 0.012f, 0.1f}, {0, 0.012f, 0.68f}, 0.017f, 0.017f, 12, false);    // barrel
  addTube(steel, {0, -0.024f, 0.1f}, {0, -0.024f, 0.58f}, 0.014f, 0.014f, 12, false);  // magazine tube
  // The rounded ends reach one radius past the two points, so the pump covers z = 0.214 to 0.446.
  // The left hand's point at 0.33 is its middle.
  addTube(wood, {0, -0.026f, 0.24f}, {0, -0.026f, 0.42f}, 0.026f, 0.026f, 12, true);   // pump
  addBox(wood, {0, -0.045f, -0.2f}, {0.042f, 0.085f, 0.3f}, pitch(8));                 // stock
  addBox(steel, {0, -0.045f, 0.03f}, {0.008f, 0.025f, 0.05f});                         // trigger guard
  return weapon("Shotgun", {steel, wood}, {{0, 0.012f, 0.69f}, {0, -0.06f, -0.05f}, {0, -0.03f, 0.33f}, 0.05f});
}

ModelDesc makeRocketLauncher() {
  MeshPart tube = part(kOlive), dark = part(kBlack);
  addTube(tube, {0, 0, -0.48f}, {0, 0, 0.52f}, 0.068f, 0.068f, 16, false);
  // The front ring and the rear flare overlap the tube's ends at 0.52 and -0.48 and reach beyond
  // them, so their own flat caps close the launcher.
  addTube(dark, {0, 0, 0.42f}, {0, 0, 0.58f}, 0.085f, 0.08f, 16, false);                    // front ring
  addTube(dark, {0, 0, -0.56f}, {0, 0, -0.44f}, 0.075f, 0.09f, 16, false);                  // rear flare
  addBox(dark, {0, -0.1f, 0.02f}, {0.03f, 0.09f, 0.045f}, pitch(15));                       // grip
  addBox(dark, {0, -0.095f, 0.13f}, {0.03f, 0.08f, 0.04f});                                 // front grip
  addBox(dark, {-0.085f, 0.05f, 0.12f}, {0.03f, 0.06f, 0.1f});                              // sight on the left
  addBox(tube, {0, 0.075f, -0.1f}, {0.05f, 0.02f, 0.2f});                                   // shoulder pad
  addTube(dark, {-0.085f, 0.05f, 0.17f}, {-0.085f, 0.05f, 0.2f}, 0.02f, 0.02f, 10, false);  // sight's lens
  addBox(dark, {0, -0.14f, 0.02f}, {0.028f, 0.012f, 0.05f}, pitch(15));                     // trigger guard
  return weapon("RocketLauncher", {tube, dark}, {{0, 0, 0.6f}, {0, -0.09f, 0.0f}, {0, -0.085f, 0.13f}, 0.06f});
}

// Never calls wear(), so the parts show plain colours. Body and head have the same radius where
// they meet at z = 0.12, which keeps the joint flush.
ModelDesc makeRocket() {
  ModelDesc m;
  const int root = m.addNode("Rocket", -1, {0, 0, 0});
  const int mesh = m.addNode("Mesh", root, {0, 0, 0});
  MeshPart body = part(kOlive), head = part({0.55f, 0.12f, 0.1f, 1}), fins = part(kBlack);
  addTube(body, {0, 0, -0.28f}, {0, 0, 0.12f}, 0.038f, 0.038f, 14, false);
  addTube(head, {0, 0, 0.12f}, {0, 0, 0.3f}, 0.038f, 0.003f, 14, false);
  for (int i = 0; i < 4; ++i) {
    const glm::quat r = glm::angleAxis(glm::radians(45.0f + 90.0f * static_cast<float>(i)), kZ);
    // The same rotation carries the fin's centre round the axis and turns its box, so the long
    // side stays radial. Each fin spans 0.035 to 0.085 from the axis, its root 3 mm inside the
    // body's 0.038 radius.
    addBox(fins, r * glm::vec3(0.06f, 0, -0.24f), {0.05f, 0.006f, 0.09f}, r);
  }
  addTube(fins, {0, 0, -0.32f}, {0, 0, -0.28f}, 0.025f, 0.032f, 12, false);  // nozzle
  m.nodes[static_cast<std::size_t>(mesh)].parts = {body, head, fins};
  return m;
}

// Paints a 64 x 64 picture pixel by pixel and puts it on a single blended quad, 12 cm wide and
// facing +Y.
ModelDesc makeBulletHole() {
  ModelDesc m;
  const int root = m.addNode("BulletHole", -1, {0, 0, 0});
  const int mesh = m.addNode("Mesh", root, {0, 0, 0});
  // A dark pit with a scorched rim and cracks, fading out at the edge.
  ImageDesc img{"BulletHole", 64, 64, {}};
  img.rgba.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // 31.5 is the middle of pixels 0 to 63, so both run from about -0.98 to 0.98 and r passes 1
      // only towards the corners.
      const float dx = (static_cast<float>(x) - 31.5f) / 32.0f, dy = (static_cast<float>(y) - 31.5f) / 32.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float ang = std::atan2(dy, dx);
      // The high power leaves only directions where both sines are near 1 in size: a product of
      // 0.9 already drops to 0.15. The cracks stop at r = 0.9.
      const float crack =
          std::pow(std::abs(std::sin(ang * 3.5f + 0.7f) * std::sin(ang * 2.0f)), 18.0f) * (r < 0.9f ? 1.0f : 0.0f);
      float shade = r < 0.18f ? 0.03f : r < 0.32f ? 0.12f + (r - 0.18f) : 0.3f + 0.2f * r;
      // Opaque up to r = 0.32, then from 0.7 down to nothing at 0.75; halfway, at 0.535, it is
      // 0.35.
      float alpha = r < 0.32f ? 1.0f : std::clamp((0.75f - r) / 0.43f, 0.0f, 1.0f) * 0.7f;
      // Taking the larger value lets the cracks show beyond 0.75, where the rim has already faded
      // out.
      alpha = std::max(alpha, crack * 0.9f);
      if (crack > 0.5f) shade = 0.08f;
      const std::size_t o = static_cast<std::size_t>(y * 64 + x) * 4;
      const auto v = static_cast<std::uint8_t>(shade * 255);
      img.rgba[o] = v;
      img.rgba[o + 1] = v;
      img.rgba[o + 2] = static_cast<std::uint8_t>(std::min(255.0f, shade * 240));
      img.rgba[o + 3] = static_cast<std::uint8_t>(alpha * 255);
    }
  m.images.push_back(std::move(img));
  MeshPart quad = part({1, 1, 1, 1});
  // Index of the picture pushed just above, the only one in this model.
  quad.image = 0;
  quad.alphaBlend = true;
  const float h = 0.06f;
  // The 2 mm lift keeps the quad from flickering against a surface that passes through its origin.
  const glm::vec3 corners[4] = {{-h, 0.002f, -h}, {h, 0.002f, -h}, {h, 0.002f, h}, {-h, 0.002f, h}};
  const glm::vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    quad.positions.push_back(corners[i]);
    quad.normals.emplace_back(0, 1, 0);
    quad.uvs.push_back(uvs[i]);
  }
  // This quad doesn't go through triangle(), so the order is fixed by hand: 0, 2, 1 winds
  // counter-clockwise seen from +Y, matching the normals.
  quad.indices = {0, 2, 1, 0, 3, 2};
  m.nodes[static_cast<std::size_t>(mesh)].parts = {quad};
  return m;
}

}  // namespace gen
