// The material sets, each a height field with colour, roughness, metal and occlusion worked out
// per pixel from periodic noise (value noise, cellular noise), so a set tiles without seams.
#include "materials.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace gen {

namespace {

constexpr float kPi = 3.14159265358979f;

// Unsigned arithmetic wraps at 32 bits, so the large products are well defined. The result depends
// only on the three inputs, which is how neighbouring pixels agree on the value of a shared
// lattice point.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}
// Keeps the low 24 bits, whose largest value, 16777215, a float holds exactly, so both 0 and 1 can
// come out.
float unit(std::uint32_t h) { return static_cast<float>(h & 0xffffffu) / 16777215.0f; }
// The remainder in C++ takes the sign of i, hence the second step: with p = 8, i = -1 gives -1,
// then 7. p must be positive.
int wrap(int i, int p) { return ((i % p) + p) % p; }
// The slope is zero at t = 0 and t = 1, so interpolated noise shows no crease where one cell meets
// the next. Expects t in 0..1.
float smooth(float t) { return t * t * (3 - 2 * t); }
float mixf(float a, float b, float t) { return a + (b - a) * t; }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// a and b must differ, since their distance is the divisor. Below a it gives 0 and above b it
// gives 1.
float smoothstep(float a, float b, float v) { return smooth(clamp01((v - a) / (b - a))); }

// Value noise over periodU cells across the tile and periodV down it (stretched when they
// differ); u, v in [0, 1).
float valueNoise(float u, float v, int periodU, int periodV, std::uint32_t seed) {
  const float x = u * static_cast<float>(periodU), y = v * static_cast<float>(periodV);
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = smooth(x - static_cast<float>(x0)), fy = smooth(y - static_cast<float>(y0));
  // Corner indices are wrapped before hashing, which is what makes the noise tile: with 4 cells, u
  // = 0.9 lies at x = 3.6 between corners 3 and 4, and corner 4 takes the value of corner 0.
  auto at = [&](int i, int j) {
    return unit(hash(static_cast<std::uint32_t>(wrap(i, periodU)), static_cast<std::uint32_t>(wrap(j, periodV)), seed));
  };
  return mixf(mixf(at(x0, y0), at(x0 + 1, y0), fx), mixf(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx), fy);
}
float valueNoise(float u, float v, int period, std::uint32_t seed) { return valueNoise(u, v, period, period, seed); }

// Fractal sum of octaves from `period` cells up, in [0, 1].
float fbm(float u, float v, int period, int octaves, std::uint32_t seed, float gain = 0.5f) {
  // Dividing by the summed amplitudes keeps the result in 0..1 whatever the gain. At least one
  // octave is needed, or this would be 0 / 0. Doubling a whole period keeps it whole, so the sum
  // tiles too: period 4 with 6 octaves runs from 4 to 128 cells.
  float sum = 0, amp = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += valueNoise(u, v, period << o, seed + static_cast<std::uint32_t>(o) * 101u) * amp;
    total += amp;
    amp *= gain;
  }
  return sum / total;
}

// Cellular noise: distance to the nearest and second-nearest feature point (in cells) and the
// nearest one's cell hash.
struct Cell {
  float f1, f2;
  std::uint32_t id;
};
Cell worley(float u, float v, int period, std::uint32_t seed) {
  const float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
  const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
  Cell c{1e9f, 1e9f, 0};
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      const int gx = cx + i, gy = cy + j;
      // The hash takes the wrapped cell but the point's position below uses the unwrapped one. A
      // feature across the tile's edge is thus measured at its true distance and keeps the same id
      // on both sides.
      const std::uint32_t h =
          hash(static_cast<std::uint32_t>(wrap(gx, period)), static_cast<std::uint32_t>(wrap(gy, period)), seed);
      // The second coordinate rescrambles h instead of hashing again; using unit(h) for both would
      // line the points up on the cells' diagonals.
      const float px = static_cast<float>(gx) + unit(h), py = static_cast<float>(gy) + unit(h * 7919u + 13u);
      const float d = std::hypot(px - x, py - y);
      if (d < c.f1) {
        // The old nearest has to move to second place before it is overwritten, so f1 never
        // exceeds f2.
        c.f2 = c.f1;
        c.f1 = d;
        c.id = h;
      } else if (d < c.f2) {
        c.f2 = d;
      }
    }
  return c;
}

struct Rgb {
  float r, g, b;
};
Rgb mix(Rgb a, Rgb b, float t) { return {mixf(a.r, b.r, t), mixf(a.g, b.g, t), mixf(a.b, b.b, t)}; }
// Results may pass 1 here; byte() clamps when the pixel is stored.
Rgb scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

// What a material gives for one pixel (u, v in [0, 1)).
struct Sample {
  Rgb color;
  float height;  // 0..1, any scale; the normal's strength is the material's
  float rough, metal, occlusion = 1;
};
using Shader = std::function<Sample(float u, float v)>;

struct Recipe {
  const char* name;
  float bump;  // height units to slope: larger is rougher relief
  Shader shade;
};

Sample concrete(float u, float v) {
  const float n = fbm(u, v, 4, 6, 11);
  const float fine = fbm(u, v, 64, 2, 12);
  const Cell pits = worley(u, v, 48, 13);
  // 1 at a feature point, falling to 0 at 0.12 of a cell away, so pits are small separate dots.
  const float pit = 1 - smoothstep(0.0f, 0.12f, pits.f1);
  const float stain = smoothstep(0.55f, 0.8f, fbm(u, v, 2, 4, 14));
  Rgb c = mix({0.50f, 0.49f, 0.46f}, {0.62f, 0.61f, 0.58f}, n);
  c = scale(c, 0.92f + 0.12f * fine);
  c = mix(c, {0.36f, 0.35f, 0.32f}, stain * 0.5f);
  c = mix(c, {0.28f, 0.28f, 0.27f}, pit * 0.7f);
  // Can fall below 0 in a pit, which does no harm: makeMaterial uses only differences between
  // neighbouring heights.
  const float h = 0.6f * n + 0.25f * fine - 0.5f * pit;
  return {c, h, 0.82f + 0.1f * fine, 0, 1 - 0.5f * pit};
}

// Running-bond bricks, 8 courses and 4 bricks a course across the tile.
Sample brick(float u, float v) {
  const float rows = 8, cols = 4;
  const float y = v * rows;
  const int row = static_cast<int>(std::floor(y));
  // Odd courses shift by half a brick. The row count must stay even for this to tile: shifted row
  // 7 then meets unshifted row 0 across the edge.
  const float x = u * cols + (row % 2 ? 0.5f : 0.0f);
  const int col = static_cast<int>(std::floor(x));
  const float fx = x - static_cast<float>(col), fy = y - static_cast<float>(row);
  // Fractions of a brick, not of the tile. A brick is 1/4 wide and 1/8 high, so 0.035 / 4 and 0.07
  // / 8 both come to 0.00875 and the joints are equally thick both ways.
  const float mortarX = 0.035f, mortarY = 0.07f;
  // Distance to the nearest side, counted in mortar widths; the blend from mortar to brick below
  // is halfway at 1.
  const float edge = std::min({fx / mortarX, (1 - fx) / mortarX, fy / mortarY, (1 - fy) / mortarY});
  const float inBrick = smoothstep(0.6f, 1.4f, edge);
  // In a shifted row x runs up to 4.5, so the half brick at the right edge is column 4. Wrapping
  // it to 0 gives it the tone of its other half at the left edge.
  const std::uint32_t id =
      hash(static_cast<std::uint32_t>(wrap(col, static_cast<int>(cols))), static_cast<std::uint32_t>(row), 21);
  const float tone = unit(id), tint = unit(id * 31u + 7u);
  const float n = fbm(u, v, 16, 4, 22);
  const float grit = fbm(u, v, 128, 1, 23);
  Rgb b = mix({0.52f, 0.22f, 0.14f}, {0.66f, 0.33f, 0.2f}, tone);
  b = mix(b, {0.42f, 0.27f, 0.2f}, tint * 0.35f);
  b = scale(b, 0.85f + 0.25f * n);
  b = scale(b, 0.93f + 0.12f * grit);
  const Rgb mortar = scale(Rgb{0.66f, 0.64f, 0.6f}, 0.85f + 0.2f * grit);
  const Rgb c = mix(mortar, b, inBrick);
  const float h = inBrick * (0.8f + 0.15f * n + 0.05f * grit) + (1 - inBrick) * 0.2f * grit;
  return {c, h, mixf(0.95f, 0.78f + 0.12f * n, inBrick), 0, mixf(0.6f, 1.0f, inBrick)};
}

// Steel painted light grey and worn: panels with seams, rivets along them, chips and scratches down to
// the metal.
Sample paintedMetal(float u, float v) {
  const float n = fbm(u, v, 4, 5, 31);
  const float wear = fbm(u, v, 8, 5, 32);
  // The finer noise added to the wear breaks up the outline of the chips.
  const float chips = smoothstep(0.76f, 0.8f, wear + 0.25f * fbm(u, v, 64, 2, 33));
  // Crossing the tile adds 18 pi along u and 66 pi along v, both whole cycles, so the lines meet
  // at the edges; changing 3, 11 or 6 must keep that. Only the crests of the sine pass the
  // threshold, which leaves thin lines, and the second factor confines them to patches.
  const float scratch =
      smoothstep(0.965f, 0.995f, std::abs(std::sin((u * 3 + v * 11) * kPi * 6 + 8 * fbm(u, v, 8, 2, 34)))) *
      smoothstep(0.5f, 0.7f, fbm(u, v, 4, 3, 35));
  // Distances are in pixels of a 256-pixel tile whatever size is drawn, so seams and rivets keep
  // their share of the tile. Both seams lie away from the edges, so the distance needs no
  // wrapping.
  const float seamDist = std::min(std::abs(v - 0.25f), std::abs(v - 0.75f)) * 256;  // pixels at 256
  const float seam = 1 - smoothstep(1.0f, 2.5f, seamDist);
  float rivet = 0;
  for (float sv : {0.25f, 0.75f}) {
    // Offset from the middle of the current eighth of the tile, giving 8 rivets a row. Dividing by
    // 8 below returns it to tile units, without which the rivets would be stretched. Rows sit 0.03
    // above and below each seam.
    const float ru = u * 8 - std::floor(u * 8) - 0.5f;
    const float d = std::hypot(ru / 8, (v - sv - 0.03f)) * 256;
    const float d2 = std::hypot(ru / 8, (v - sv + 0.03f)) * 256;
    rivet = std::max({rivet, 1 - smoothstep(2.0f, 3.5f, d), 1 - smoothstep(2.0f, 3.5f, d2)});
  }
  // Also serves as the metal value and pulls roughness towards 0.32, so colour, metal and gloss
  // change at the same outline.
  const float bare = std::max(chips, scratch);
  const Rgb paint = scale(Rgb{0.78f, 0.79f, 0.77f}, 0.9f + 0.14f * n);  // neutral: a model tints it
  const Rgb steel = scale(Rgb{0.56f, 0.56f, 0.55f}, 0.9f + 0.15f * n);
  Rgb c = mix(paint, steel, bare);
  c = mix(c, {0.16f, 0.17f, 0.17f}, seam * 0.8f);
  const float h = 0.5f - 0.25f * bare - 0.4f * seam + 0.5f * rivet + 0.05f * n;
  return {c, h, mixf(0.5f + 0.1f * n, 0.32f, bare), bare, 1 - 0.4f * seam};
}

// Brushed steel: streaks along u.
Sample bareMetal(float u, float v) {
  float streak = 0;
  // The cells go from 2 by 64 to 16 by 512, always 32 times as many along v as along u, which
  // draws the noise out into streaks. The weights 1 + 1/2 + 1/4 + 1/8 add up to the 1.875 divided
  // out below.
  for (int o = 0; o < 4; ++o)
    streak += valueNoise(u, v, 2 << o, 64 << o, 41 + static_cast<std::uint32_t>(o)) / static_cast<float>(1 << o);
  streak /= 1.875f;
  const float n = fbm(u, v, 4, 4, 42);
  const float smudge = smoothstep(0.6f, 0.85f, fbm(u, v, 4, 4, 43));
  const Rgb c = scale(Rgb{0.62f, 0.62f, 0.63f}, 0.85f + 0.15f * streak + 0.08f * n - 0.08f * smudge);
  return {c, 0.3f * streak + 0.1f * n, 0.28f + 0.12f * smudge + 0.06f * streak, 1, 1};
}

// Planks along u, four across the tile, each with its own grain and tone.
Sample wood(float u, float v) {
  const float planks = 4;
  const float y = v * planks + 0.5f;  // the gaps off the tile's edge
  // The half-plank shift lets y reach 4.5, and the remainder folds plank 4 back to 0: v = 0.95
  // gives y = 4.3 and v = 0.05 gives 0.7, two halves of one plank that joins across the edge.
  const int plank = static_cast<int>(std::floor(y)) % 4;
  const float fy = y - std::floor(y);
  const std::uint32_t id = hash(static_cast<std::uint32_t>(plank), 0, 51);
  // Used twice: as the place of the butt joint along u, measured the short way round the tile, and
  // as a shift of the ring pattern.
  const float offset = unit(id);
  const float gap = 1 - smoothstep(0.0f, 0.03f, std::min(fy, 1 - fy));
  // A butt joint across each plank at its own place.
  const float joint =
      1 - smoothstep(0.0f, 0.006f, std::abs(u - offset) < 0.5f ? std::abs(u - offset) : 1 - std::abs(u - offset));
  // A seed for each plank makes the grain break off at the gaps instead of running on into the
  // next board.
  const float warp = fbm(u, v, 4, 3, 52 + static_cast<std::uint32_t>(plank));
  const float rings = 0.5f + 0.5f * std::sin((fy * 9 + warp * 6 + offset * 20) * kPi);
  const float fine = valueNoise(u, v, 4, 128, 53);
  const float tone = unit(id * 17u + 3u);
  Rgb c = mix({0.42f, 0.26f, 0.14f}, {0.58f, 0.39f, 0.22f}, tone);
  c = mix(c, scale(c, 0.7f), rings * 0.6f);
  c = scale(c, 0.9f + 0.15f * fine);
  const float dark = std::max(gap, joint);
  c = mix(c, {0.12f, 0.08f, 0.05f}, dark);
  const float h = 0.6f + 0.1f * rings + 0.1f * fine - 0.6f * dark;
  return {c, h, 0.62f + 0.15f * rings, 0, 1 - 0.6f * dark};
}

// Asphalt: dark binder, light aggregate specks, a few cracks.
Sample asphalt(float u, float v) {
  const float n = fbm(u, v, 4, 5, 61);
  const Cell stones = worley(u, v, 96, 62);
  const float stone = 1 - smoothstep(0.15f, 0.35f, stones.f1);
  const float speck = unit(stones.id);
  const Cell cracks = worley(u, v, 3, 63);
  // f2 - f1 is 0 where two feature points are equally near, so small values trace the borders
  // between the 3 by 3 large cells. The noise factor erases stretches of them, leaving broken
  // cracks rather than a closed net.
  const float crack =
      (1 - smoothstep(0.0f, 0.025f, cracks.f2 - cracks.f1)) * smoothstep(0.45f, 0.65f, fbm(u, v, 4, 3, 64));
  Rgb c = scale(Rgb{0.15f, 0.15f, 0.16f}, 0.8f + 0.4f * n);
  c = mix(c, scale(Rgb{0.42f, 0.41f, 0.39f}, 0.7f + 0.6f * speck), stone * 0.55f);
  c = mix(c, {0.05f, 0.05f, 0.05f}, crack);
  const float h = 0.4f + 0.3f * stone + 0.1f * n - 0.5f * crack;
  return {c, h, 0.9f - 0.1f * stone, 0, 1 - 0.5f * crack};
}

// Shades the dirt set and also supplies the patches in grass().
Sample dirtAt(float u, float v) {
  const float n = fbm(u, v, 4, 6, 71);
  const Cell pebbles = worley(u, v, 24, 72);
  // The rescrambled id decides whether a cell has a pebble: up to 0.35 none, from 0.6 a full one.
  // The tone below uses the plain id, so it is not tied to that choice.
  const float pebble = (1 - smoothstep(0.12f, 0.3f, pebbles.f1)) * smoothstep(0.35f, 0.6f, unit(pebbles.id * 13u + 5u));
  const float tone = unit(pebbles.id);
  const float damp = smoothstep(0.5f, 0.75f, fbm(u, v, 2, 4, 73));
  Rgb c = mix({0.36f, 0.27f, 0.18f}, {0.5f, 0.4f, 0.28f}, n);
  c = mix(c, mix(Rgb{0.45f, 0.42f, 0.38f}, Rgb{0.6f, 0.56f, 0.5f}, tone), pebble * 0.8f);
  c = mix(c, scale(c, 0.7f), damp);
  const float h = 0.5f * n + 0.45f * pebble;
  return {c, h, 0.92f - 0.2f * damp, 0, 1 - 0.35f * (1 - pebble) * (1 - n)};
}

// Grass with patches of dirt showing through where the blend mask is low.
Sample grass(float u, float v) {
  const float n = fbm(u, v, 8, 5, 81);
  float blades = 0;
  // Three layers of equal frequency and different seeds, with cells four times as long along v as
  // along u.
  for (int o = 0; o < 3; ++o) blades += valueNoise(u, v, 128, 32, 82 + static_cast<std::uint32_t>(o));
  blades /= 3;
  const float dry = smoothstep(0.55f, 0.8f, fbm(u, v, 4, 4, 83));
  Rgb c = mix({0.16f, 0.32f, 0.09f}, {0.3f, 0.48f, 0.14f}, n);
  c = mix(c, {0.5f, 0.5f, 0.22f}, dry * 0.6f);
  c = scale(c, 0.7f + 0.5f * blades);
  const float patch = smoothstep(0.7f, 0.78f, fbm(u, v, 2, 5, 84));
  const Sample d = dirtAt(u, v);
  // All channels blend by the same patch value, so relief and roughness change together with the
  // colour. Dirt height is scaled by 0.6.
  return {mix(c, d.color, patch), mixf(0.5f * blades + 0.3f * n, d.height * 0.6f, patch), mixf(0.88f, d.rough, patch),
          0, mixf(0.75f + 0.25f * blades, d.occlusion, patch)};
}

// Woven cloth (tinted by a model's colour): a fine twill with a little fuzz.
Sample fabric(float u, float v) {
  const float k = 64;
  // 64 and 32 cycles across the tile are whole numbers, so the weave meets at the edges; an odd k
  // would break this along v.
  const float wx = std::sin((u * k + v * k * 0.5f) * 2 * kPi), wy = std::sin((v * k) * 2 * kPi);
  // Flipping the sign with wy reverses the ribs every half cycle down the cloth. The result stays
  // within 0.25..1.
  const float weave = 0.5f + 0.25f * wx * (wy > 0 ? 1.0f : -1.0f) + 0.25f * std::abs(wy);
  const float fuzz = fbm(u, v, 32, 3, 91);
  const float c = 0.82f + 0.1f * weave + 0.08f * fuzz;
  return {{c, c, c}, 0.6f * weave + 0.2f * fuzz, 0.92f, 0, 0.85f + 0.15f * weave};
}

// Moulded polymer: a fine stipple, slightly rough.
Sample polymer(float u, float v) {
  const Cell s = worley(u, v, 96, 101);
  // 0 at the feature points and rising away from them, so the points become the dimples.
  const float stipple = smoothstep(0.0f, 0.5f, s.f1);
  const float n = fbm(u, v, 8, 3, 102);
  const float c = 0.9f + 0.1f * stipple;
  return {{c, c, c}, 0.4f * stipple + 0.1f * n, 0.55f + 0.15f * stipple, 0, 1};
}

// Skin (tinted): soft mottling and pores.
Sample skin(float u, float v) {
  const float n = fbm(u, v, 8, 4, 111);
  const Cell pores = worley(u, v, 128, 112);
  const float pore = 1 - smoothstep(0.0f, 0.25f, pores.f1);
  const float c = 0.93f + 0.07f * n - 0.05f * pore;
  return {{c, c * 0.98f, c * 0.97f}, 0.3f * n - 0.2f * pore, 0.58f + 0.1f * n, 0, 1};
}

// Built on the first call and never changed afterwards, so pointers into it stay valid. The name
// is the lookup key, and the order here is the order materialNames() returns.
const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> r = {
      {"concrete", 3.0f, concrete},    {"brick", 4.0f, brick}, {"painted_metal", 2.5f, paintedMetal},
      {"bare_metal", 1.0f, bareMetal}, {"wood", 3.0f, wood},   {"asphalt", 2.5f, asphalt},
      {"grass", 3.0f, grass},          {"dirt", 4.0f, dirtAt}, {"fabric", 2.0f, fabric},
      {"polymer", 1.5f, polymer},      {"skin", 0.8f, skin},
  };
  return r;
}

// Rounds to nearest after clamping: 0.5 becomes 127.5 and is stored as 128.
std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); }

}  // namespace

const std::vector<std::string>& materialNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Recipe& r : recipes()) n.emplace_back(r.name);
    return n;
  }();
  return names;
}

bool makeMaterial(const std::string& name, int size, MaterialImages& out) {
  const Recipe* recipe = nullptr;
  for (const Recipe& r : recipes())
    if (name == r.name) recipe = &r;
  // Checked before out is touched, so a refused call leaves it as it was. The lower limit also
  // rules out zero and negative sizes; the bit test is 0 only for powers of two, as 16 & 15 = 0
  // but 24 & 23 = 16.
  if (!recipe || size < 16 || (size & (size - 1))) return false;
  const auto n = static_cast<std::size_t>(size);
  std::vector<float> height(n * n);
  out.size = size;
  // Filling with 255 sets the alpha, which the loops below never write. Images from an earlier
  // call are replaced.
  out.basecolor.assign(n * n * 4, 255);
  out.normal.assign(n * n * 4, 255);
  out.orm.assign(n * n * 4, 255);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Samples pixel centres, so the step from the last pixel across the edge to the first equals
      // the step between neighbours.
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size),
                  v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
      const Sample s = recipe->shade(u, v);
      const std::size_t i = static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x);
      // Kept for a second pass, since a normal needs neighbours that are not drawn yet, including
      // those across the edges.
      height[i] = s.height;
      // The colours above are sRGB values, as the texture holds them.
      out.basecolor[i * 4 + 0] = byte(s.color.r);
      out.basecolor[i * 4 + 1] = byte(s.color.g);
      out.basecolor[i * 4 + 2] = byte(s.color.b);
      out.orm[i * 4 + 0] = byte(s.occlusion);
      out.orm[i * 4 + 1] = byte(s.rough);
      out.orm[i * 4 + 2] = byte(s.metal);
    }
  // Normals from the height field's slopes, wrapping at the edges (rows run along +v).
  const float k = recipe->bump * static_cast<float>(size) / 256.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      auto h = [&](int px, int py) {
        return height[static_cast<std::size_t>(wrap(py, size)) * n + static_cast<std::size_t>(wrap(px, size))];
      };
      const float dx = (h(x + 1, y) - h(x - 1, y)) * 0.5f * k, dy = (h(x, y + 1) - h(x, y - 1)) * 0.5f * k;
      const float len = std::sqrt(dx * dx + dy * dy + 1);
      const std::size_t i = static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x);
      // Stores (-dx, -dy, 1) / len, moved from -1..1 to 0..1. Flat ground gives 128, 128, 255; dx
      // = 1 with dy = 0 gives len 1.414 and 37, 128, 218.
      out.normal[i * 4 + 0] = byte(0.5f - 0.5f * dx / len);
      out.normal[i * 4 + 1] = byte(0.5f - 0.5f * dy / len);
      out.normal[i * 4 + 2] = byte(0.5f + 0.5f / len);
    }
  return true;
}

// The same size and seed give the same mask. Unlike makeMaterial, it does not ask for a power of
// two.
std::vector<std::uint8_t> makeBlendMask(int size, std::uint32_t seed) {
  const auto n = static_cast<std::size_t>(size);
  std::vector<std::uint8_t> m(n * n * 4, 255);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size),
                  v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
      // The narrow range pushes much of the mask to full black or white with soft borders between;
      // noise of 0.52 is the midpoint and gives 0.5.
      const float t = smoothstep(0.42f, 0.62f, fbm(u, v, 2, 5, seed));
      const std::size_t i = (static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)) * 4;
      m[i] = m[i + 1] = m[i + 2] = byte(t);
    }
  return m;
}

}  // namespace gen
