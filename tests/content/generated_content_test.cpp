// The generators' output as other programs read it: the characters' skins as the file holds
// them (each joint once per vertex, weights summing to 1, unused slots joint 0), the torso's
// weights a function of height alone (so overlapping pieces bend together at the waist), the
// material textures at their size and tiling without a seam.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <stb_image.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include "platform/model.h"
#include "platform/web.h"

namespace ql {
namespace {

struct Influences {
  std::vector<glm::vec3> positions;
  std::vector<glm::u16vec4> joints;
  std::vector<glm::vec4> weights;
};

template <typename T>
std::vector<T> read(const tinygltf::Model& g, int accessor) {
  const tinygltf::Accessor& a = g.accessors[static_cast<std::size_t>(accessor)];
  const tinygltf::BufferView& v = g.bufferViews[static_cast<std::size_t>(a.bufferView)];
  const unsigned char* p = g.buffers[static_cast<std::size_t>(v.buffer)].data.data() + v.byteOffset + a.byteOffset;
  std::vector<T> out(a.count);
  std::memcpy(out.data(), p, a.count * sizeof(T));
  return out;
}

// Every skinned primitive of the first-detail body by material name.
std::map<std::string, Influences> body(const std::string& name, tinygltf::Model& g) {
  tinygltf::TinyGLTF loader;
  std::string err, warn;
  EXPECT_TRUE(loader.LoadBinaryFromFile(&g, &err, &warn, modelPath(name))) << err;
  std::map<std::string, Influences> parts;
  for (const tinygltf::Node& n : g.nodes) {
    if (n.name != "Body" || n.mesh < 0) continue;
    for (const tinygltf::Primitive& p : g.meshes[static_cast<std::size_t>(n.mesh)].primitives) {
      Influences& in = parts[g.materials[static_cast<std::size_t>(p.material)].name];
      in.positions = read<glm::vec3>(g, p.attributes.at("POSITION"));
      in.joints = read<glm::u16vec4>(g, p.attributes.at("JOINTS_0"));
      in.weights = read<glm::vec4>(g, p.attributes.at("WEIGHTS_0"));
    }
  }
  return parts;
}

class GeneratedCharacter : public ::testing::TestWithParam<const char*> {};

TEST_P(GeneratedCharacter, EachVertexNamesAJointOnceWithWeightsSummingToOne) {
  tinygltf::Model g;
  const auto parts = body(GetParam(), g);
  ASSERT_FALSE(parts.empty());
  for (const auto& [material, in] : parts) {
    ASSERT_EQ(in.joints.size(), in.positions.size()) << material;
    int bad = 0;
    for (std::size_t v = 0; v < in.joints.size(); ++v) {
      const glm::u16vec4 j = in.joints[v];
      const glm::vec4 w = in.weights[v];
      bool ok = std::abs(w.x + w.y + w.z + w.w - 1.0f) < 1e-5f;
      for (int a = 0; a < 4; ++a) {
        if (w[a] < 0) ok = false;
        if (w[a] == 0 && j[a] != 0) ok = false;  // an unused slot names joint 0
        for (int b = a + 1; b < 4; ++b)
          if (w[a] > 0 && w[b] > 0 && j[a] == j[b]) ok = false;  // no joint twice
      }
      if (!ok && bad++ < 3)
        ADD_FAILURE() << material << " vertex " << v << " joints " << j.x << "," << j.y << "," << j.z << "," << j.w
                      << " weights " << w.x << "," << w.y << "," << w.z << "," << w.w;
    }
    EXPECT_EQ(bad, 0) << material;
  }
}

// The waist: every torso vertex at the same height carries the same weights, whichever piece
// (trousers, shirt, vest) it belongs to, so turning the spine turns them alike and no gap
// opens between them.
TEST_P(GeneratedCharacter, TorsoWeightsDependOnHeightAlone) {
  tinygltf::Model g;
  const auto parts = body(GetParam(), g);
  const tinygltf::Skin& skin = g.skins.at(0);
  auto jointNamed = [&](const std::string& bone) {
    for (std::size_t i = 0; i < skin.joints.size(); ++i)
      if (g.nodes[static_cast<std::size_t>(skin.joints[i])].name == bone) return static_cast<int>(i);
    return -1;
  };
  const int spine = jointNamed("Spine"), hips = jointNamed("Hips");
  ASSERT_GE(spine, 0);
  struct Sample {
    float y, spine;
    std::string material;
  };
  std::vector<Sample> samples;
  for (const auto& [material, in] : parts)
    for (std::size_t v = 0; v < in.positions.size(); ++v) {
      const glm::vec3 p = in.positions[v];
      // The front and back of the trunk between the thighs' tops and the chest (clear of the
      // arms and of the thighs' rounded tops inside the pelvis).
      if (p.y < 1.03f || p.y > 1.24f || std::abs(p.x) > 0.17f) continue;
      if (std::hypot(std::abs(p.x) - 0.10f, p.z) < 0.095f) continue;  // a thigh's top, 10 cm out
      float ws = 0, wh = 0;
      for (int a = 0; a < 4; ++a) {
        if (in.joints[v][a] == spine) ws += in.weights[v][a];
        if (in.joints[v][a] == hips) wh += in.weights[v][a];
      }
      if (ws + wh < 0.999f) continue;  // an arm's or a leg's vertex
      samples.push_back({p.y, ws, material});
    }
  ASSERT_GT(samples.size(), 20u);
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.y < b.y; });
  // Up the trunk the spine's share only grows, whichever piece a vertex belongs to: a piece
  // weighted apart from the others at the same height would break the order.
  bool sawBlend = false;
  std::set<std::string> overlapping;
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
    const Sample &a = samples[i], &b = samples[i + 1];
    if (a.spine > 0.1f && a.spine < 0.9f) sawBlend = true;
    overlapping.insert(a.material);
    EXPECT_GE(b.spine, a.spine - 0.02f) << a.material << " at " << a.y << " and " << b.material << " at " << b.y;
  }
  EXPECT_TRUE(sawBlend) << "the waist bends smoothly, not at one ring";
  EXPECT_GE(overlapping.size(), 2u) << "the order holds across the pieces that meet at the waist";
}

INSTANTIATE_TEST_SUITE_P(Shipped, GeneratedCharacter,
                         ::testing::Values("mannequin", "enemy", "brute", "thrower", "pilot"));

// Each material set: three maps at one size, bluish normals, and tiling: the step across the
// wrap (last row to first, last column to first) is no larger than the steps inside the image.
class MaterialSet : public ::testing::TestWithParam<const char*> {};

TEST_P(MaterialSet, MapsTileWithoutASeam) {
  for (const char* map : {"basecolor", "normal", "orm"}) {
    const std::string path = contentPath() + "/textures/" + GetParam() + "_" + map + ".png";
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_TRUE(pixels) << path;
    EXPECT_EQ(w, 256) << path;
    EXPECT_EQ(h, 256) << path;
    auto at = [&](int x, int y, int c) { return static_cast<double>(pixels[(y * w + x) * 3 + c]); };
    // Sums over one line of steps: down the image (row to row) and across it (column to column).
    double down = 0, across = 0, wrapRows = 0, wrapCols = 0;
    for (int i = 0; i < w; ++i)
      for (int c = 0; c < 3; ++c) {
        wrapRows += std::abs(at(i, h - 1, c) - at(i, 0, c));
        wrapCols += std::abs(at(w - 1, i, c) - at(0, i, c));
        for (int k = 0; k + 1 < h; ++k)
          down += std::abs(at(i, k + 1, c) - at(i, k, c)), across += std::abs(at(k + 1, i, c) - at(k, i, c));
      }
    down /= h - 1;
    across /= w - 1;
    EXPECT_LE(wrapRows, down * 1.5 + w) << path;
    EXPECT_LE(wrapCols, across * 1.5 + w) << path;
    if (std::string(map) == "normal") {
      double z = 0;
      for (int i = 0; i < w * h; ++i) z += pixels[i * 3 + 2];
      EXPECT_GT(z / (w * h), 200) << path << ": normals point out of the surface";
    }
    stbi_image_free(pixels);
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, MaterialSet,
                         ::testing::Values("concrete", "brick", "painted_metal", "bare_metal", "wood", "asphalt",
                                           "grass", "dirt", "fabric", "polymer", "skin"));

}  // namespace
}  // namespace ql
