// gen-textures OUTDIR [SIZE]: writes every material set as OUTDIR/NAME_basecolor.png (sRGB),
// NAME_normal.png (tangent space, +Y along the image's rows) and NAME_orm.png (R occlusion,
// G roughness, B metal), and blend_mask.png, a tileable mask for mixing two sets.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "materials.h"

namespace {

bool writeRgb(const std::string& path, int size, const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(rgba.size() / 4 * 3);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  if (!stbi_write_png(path.c_str(), size, size, 3, rgb.data(), size * 3)) {
    std::fprintf(stderr, "gen-textures: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: gen-textures OUTDIR [SIZE]\n");
    return 2;
  }
  const std::string out = argv[1];
  const int size = argc == 3 ? std::atoi(argv[2]) : 256;
  if (size < 16 || size > 4096 || (size & (size - 1))) {
    std::fprintf(stderr, "gen-textures: SIZE must be a power of two from 16 to 4096\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  for (const std::string& name : gen::materialNames()) {
    gen::MaterialImages m;
    gen::makeMaterial(name, size, m);
    if (!writeRgb(out + "/" + name + "_basecolor.png", size, m.basecolor) ||
        !writeRgb(out + "/" + name + "_normal.png", size, m.normal) ||
        !writeRgb(out + "/" + name + "_orm.png", size, m.orm))
      return 1;
  }
  return writeRgb(out + "/blend_mask.png", size, gen::makeBlendMask(size, 7)) ? 0 : 1;
}
