// Tileable material sets: base colour (sRGB), tangent-space normal (from a height field) and
// ORM (R occlusion, G roughness, B metal), drawn from periodic noise so the edges meet. Used by
// gen-textures for the levels and by gen-models for the models' embedded textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

struct MaterialImages {
  int size = 0;
  std::vector<std::uint8_t> basecolor, normal, orm;  // RGBA, size x size each
};

// The names of every material set, in the order gen-textures writes them.
const std::vector<std::string>& materialNames();
// One set at size x size (a power of two of at least 16); false for an unknown name.
bool makeMaterial(const std::string& name, int size, MaterialImages& out);
// A low-frequency tileable mask (grey in RGB, 255 alpha) for blending two sets across a surface.
std::vector<std::uint8_t> makeBlendMask(int size, std::uint32_t seed);

}  // namespace gen
