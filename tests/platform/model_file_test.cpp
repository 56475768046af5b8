// Model files as outside input: sizes, offsets, counts and node graphs that would overflow,
// read out of bounds, allocate gigabytes, loop or dereference nothing are refused with one line
// naming the file and the problem; buffer files must be regular files in the model's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/model.h"
#include "support/engine_fixture.h"
#include "support/picture_bomb.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One triangle (36 bytes of positions), then three joint and weight sets for a skin.
std::string triangleBytes() {
  // Three corners of a right triangle in the z = 0 plane, tightly packed: 3 vertices x 3 floats x
  // 4 bytes = 36 bytes.
  const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::uint16_t joints[12] = {};
  // Each vertex gives its whole weight to its first joint slot, and all joint indices are 0, so
  // the triangle follows the skin's first joint alone.
  const float weights[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::string b(reinterpret_cast<const char*>(pos), sizeof pos);
  b.append(reinterpret_cast<const char*>(joints), sizeof joints);
  b.append(reinterpret_cast<const char*>(weights), sizeof weights);
  return b;  // 36 + 24 + 48 = 108 bytes
}

// A model with one mesh on node 0, its buffer in "tri.bin" beside it.
json triangleModel() {
  // The three views cut the 108 bytes without gaps: positions at 0, joints at 36, weights at 60
  // (60 + 48 = 108). Accessor n reads view n. Mesh 0 has positions only; mesh 1 adds the skin
  // attributes and stays unused until a case points a node at it. The numbers must stay in step
  // with triangleBytes(), or the cases below would fail for the wrong reason.
  return json{
      {"asset", {{"version", "2.0"}}},
      {"buffers", json::array({{{"byteLength", 108}, {"uri", "tri.bin"}}})},
      {"bufferViews", json::array({{{"buffer", 0}, {"byteLength", 36}},
                                   {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 24}},
                                   {{"buffer", 0}, {"byteOffset", 60}, {"byteLength", 48}}})},
      {"accessors", json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
                                 {{"bufferView", 1}, {"componentType", 5123}, {"count", 3}, {"type", "VEC4"}},
                                 {{"bufferView", 2}, {"componentType", 5126}, {"count", 3}, {"type", "VEC4"}}})},
      {"meshes",
       json::array(
           {{{"primitives", json::array({{{"attributes", {{"POSITION", 0}}}}})}},
            {{"primitives", json::array({{{"attributes", {{"POSITION", 0}, {"JOINTS_0", 1}, {"WEIGHTS_0", 2}}}}})}}})},
      {"nodes", json::array({{{"mesh", 0}}})},
  };
}

// Node i has node i + 1 as its one child and the last node carries mesh 0, so n nodes nest n deep:
// chain(3) gives children [1], children [2], mesh 0.
json chain(std::size_t n) {
  json nodes = json::array();
  for (std::size_t i = 0; i < n; ++i) nodes.push_back(i + 1 < n ? json{{"children", {i + 1}}} : json{{"mesh", 0}});
  return nodes;
}

// A .glb: its JSON chunk and one binary chunk.
std::string glb(const json& j, std::string bin) {
  // GLB chunks must end on a 4-byte boundary; JSON is padded with spaces, which a parser ignores,
  // and binary data with zeros. Padding comes first because the lengths written below include it.
  std::string text = j.dump();
  while (text.size() % 4) text += ' ';
  while (bin.size() % 4) bin += '\0';
  std::string out = "glTF";
  // Writes the integer in the machine's own byte order, which matches GLB's little-endian fields
  // on a little-endian host.
  auto put = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  put(2);
  // The total covers the whole file: a 12-byte header, then an 8-byte length and type ahead of
  // each of the two chunks, plus their padded contents.
  put(static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
  put(static_cast<std::uint32_t>(text.size()));
  out += "JSON" + text;
  put(static_cast<std::uint32_t>(bin.size()));
  // The explicit length of 4 keeps the zero byte that ends the chunk type; built from the bare
  // literal, the string would stop before it.
  out += std::string("BIN\0", 4) + bin;
  return out;
}

// The same triangle in a .glb with a picture for its base colour.
std::string texturedGlb(const std::string& png, const std::function<void(json&)>& edit = {}) {
  json j = triangleModel();
  // No uri here: a .glb's first buffer without one means the binary chunk. The picture's bytes
  // follow the 36 bytes of positions.
  j["buffers"] = json::array({{{"byteLength", 36 + png.size()}}});
  j["bufferViews"] = json::array(
      {{{"buffer", 0}, {"byteLength", 36}}, {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", png.size()}}});
  // The joint and weight accessors go, since the views they read were just replaced.
  j["accessors"] = json::array({j["accessors"][0]});
  j["images"] = json::array({{{"bufferView", 1}, {"mimeType", "image/png"}}});
  j["textures"] = json::array({{{"source", 0}}});
  j["materials"] = json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
  j["meshes"] = json::array({{{"primitives", json::array({{{"attributes", {{"POSITION", 0}}}, {"material", 0}}})}}});
  // The edit runs last, on the finished JSON, so it can override any field; the binary chunk is
  // built apart from it and stays intact.
  if (edit) edit(j);
  return glb(j, triangleBytes().substr(0, 36) + png);
}

// Models are written into "models" beside a valid tri.bin. The copy in "elsewhere" holds the same
// bytes, so a refusal to read it can only come from where it lies, not from its contents.
class ModelFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "tri.bin", std::ios::binary) << triangleBytes();
    fs::create_directory(dir_ / "elsewhere");
    std::ofstream(dir_ / "elsewhere" / "tri.bin", std::ios::binary) << triangleBytes();
    fs::create_directory(dir_ / "models");
    std::ofstream(dir_ / "models" / "tri.bin", std::ios::binary) << triangleBytes();
  }
  // Writing the same name again replaces the file. The temporary stream closes at the end of its
  // statement, so the bytes are on disk before the path is returned.
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / "models" / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  test::TempDir dir_{"modelfile"};
};

// The control for the tests below: they break one thing in these fixtures, which proves something
// only while the untouched fixtures load.
TEST_F(ModelFileTest, TheTriangleFixtureLoadsAsGltfAndGlb) {
  std::string error;
  ModelPtr m = loadModel(write("ok.gltf", triangleModel().dump()), &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->meshes.at(0).at(0).mesh->vertices.size(), 3u);
  m = loadModel(write("ok.glb", texturedGlb(test::zeroPng(16, 8))), &error);
  ASSERT_TRUE(m) << error;
  const TexturePtr& t = m->meshes.at(0).at(0).material.texture;
  ASSERT_TRUE(t);
  EXPECT_EQ(t->width(), 16);
}

// One way to spoil the valid model, with a piece of the message the loader must give for it.
struct Hostile {
  const char* what;
  std::function<void(json&)> edit;
  const char* problem;
};

TEST_F(ModelFileTest, HostileNumbersAndGraphsAreRefusedBeforeTheyCostAnything) {
  // Several numbers are picked to slip past careless arithmetic. 6148914691236517206 elements of
  // 12 bytes wrap to 8 in 64 bits, which would seem to fit the 36-byte view. The offset
  // 18446744073709551600 is 2^64 - 16, so adding 36 wraps to 20, inside the 108-byte buffer. The
  // others overrun plainly: 4 elements need 48 bytes, and with a stride of 252 the third ends at 2
  // x 252 + 12 = 516.
  const Hostile cases[] = {
      {"a count of 4e8", [](json& j) { j["accessors"][0]["count"] = 400000000; },
       "accessor 0 has 400000000 elements, more than 4194304"},
      {"a count whose size wraps", [](json& j) { j["accessors"][0]["count"] = 6148914691236517206ull; },
       "elements, more than 4194304"},
      {"a count past the view", [](json& j) { j["accessors"][0]["count"] = 4; },
       "accessor 0 runs past its buffer view"},
      {"a view offset near 2^64", [](json& j) { j["bufferViews"][0]["byteOffset"] = 18446744073709551600ull; },
       "buffer view 0 (36 bytes from 18446744073709551600) runs past its buffer of 108 bytes"},
      {"a view longer than its buffer", [](json& j) { j["bufferViews"][0]["byteLength"] = 200; },
       "buffer view 0 (200 bytes from 0) runs past"},
      {"an accessor offset near 2^64", [](json& j) { j["accessors"][0]["byteOffset"] = 18446744073709551600ull; },
       "accessor 0 runs past its buffer view"},
      {"a stride past the view", [](json& j) { j["bufferViews"][0]["byteStride"] = 252; },
       "accessor 0 runs past its buffer view"},
      {"a missing buffer view", [](json& j) { j["accessors"][0]["bufferView"] = 7; },
       "accessor 0: buffer view 7 missing"},
      {"a node its own child", [](json& j) { j["nodes"] = json::parse(R"([{"mesh":0},{"children":[1],"mesh":0}])"); },
       "node 1 is its own ancestor (a cycle of children)"},
      {"a two-node cycle", [](json& j) { j["nodes"] = json::parse(R"([{"children":[1],"mesh":0},{"children":[0]}])"); },
       "node 0 is its own ancestor"},
      {"a detached cycle with a mesh",
       [](json& j) { j["nodes"] = json::parse(R"([{"mesh":0},{"children":[2]},{"children":[1],"mesh":0}])"); },
       "node 1 is its own ancestor"},
      {"a detached cycle holding a skin joint",
       [](json& j) {
         // Nodes 1 and 2 are each other's child, so neither is a root and a walk down from node 0
         // misses them; the skin still reaches node 1 through its joint list.
         j["nodes"] = json::parse(R"([{"mesh":1,"skin":0},{"children":[2]},{"children":[1]}])");
         j["skins"] = json::parse(R"([{"joints":[1]}])");
       },
       "node 1 is its own ancestor"},
      {"a node with two parents",
       [](json& j) { j["nodes"] = json::parse(R"([{"children":[2]},{"children":[2]},{"mesh":0}])"); },
       "node 2 has two parents"},
      {"a 300-deep chain", [](json& j) { j["nodes"] = chain(300); }, "nodes nest more than 256 deep"},
      {"a 200,000-deep chain", [](json& j) { j["nodes"] = chain(200000); }, "more than 65536 nodes"},
      {"a million nodes",
       [](json& j) {
         j["nodes"] = json::array();
         // Grows the underlying array in one step. get_ref throws unless the value already is an
         // array, hence the assignment before it.
         j["nodes"].get_ref<json::array_t&>().resize(1000000, json::object());
       },
       "more than 65536 nodes"},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model for each case, so edits do not pile up.
    json j = triangleModel();
    c.edit(j);
    const std::string path = write("hostile.gltf", j.dump());
    std::string error;
    EXPECT_FALSE(loadModel(path, &error));
    // rfind with position 0 matches only at the start, so this checks that the message begins with
    // the file's path.
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST_F(ModelFileTest, BufferFilesMustBeRegularFilesInTheModelsFolder) {
  // Opening a pipe that has no writer blocks a plain read, so a loader that opened it before
  // checking its type could hang the test.
  ASSERT_EQ(::mkfifo((dir_ / "models" / "fifo.bin").c_str(), 0600), 0);
  // The link's name lies in the model's folder but its target does not, so comparing the written
  // paths is not enough; the link has to be resolved.
  fs::create_symlink(dir_ / "elsewhere" / "tri.bin", dir_ / "models" / "link.bin");
  // An endless device that is also outside the folder once the link is followed; the expected
  // message is the one about the folder.
  fs::create_symlink("/dev/zero", dir_ / "models" / "zero.bin");
  const std::pair<std::string, const char*> cases[] = {
      {"fifo.bin", "not a regular file"},
      {"zero.bin", "outside the model's folder"},
      {"../elsewhere/tri.bin", "outside the model's folder"},
      {"link.bin", "outside the model's folder"},
      {(dir_ / "elsewhere" / "tri.bin").string(), ""},
      {"%2e%2e/elsewhere/tri.bin", ""},
  };
  for (const auto& [uri, problem] : cases) {
    SCOPED_TRACE(uri);
    json j = triangleModel();
    j["buffers"][0]["uri"] = uri;
    std::string error;
    EXPECT_FALSE(loadModel(write("named.gltf", j.dump()), &error));
    EXPECT_NE(error.find(problem), std::string::npos) << error;
  }
  // A model's own folder reached through a link still counts as its folder.
  fs::create_directory_symlink(dir_ / "models", dir_ / "linked");
  std::string error;
  // The loop left named.gltf pointing at another file, so it is written again with the plain
  // "tri.bin".
  write("named.gltf", triangleModel().dump());
  EXPECT_TRUE(loadModel((dir_ / "linked" / "named.gltf").string(), &error)) << error;
  EXPECT_FALSE(loadModelFromBytes(triangleModel().dump(), "bytes.gltf", &error));  // names no files
}

TEST_F(ModelFileTest, PicturesInsideAModelGoThroughTheSizeCap) {
  std::string error;
  // At four bytes a pixel this picture would unpack to 1 GiB, so its size has to be refused from
  // the header.
  const std::string bomb = write("bomb.glb", texturedGlb(test::zeroPng(16384, 16384)));
  EXPECT_FALSE(loadModel(bomb, &error));
  EXPECT_EQ(error, bomb + ": image 0: Cannot decode image: 16384x16384 is larger than 4096x4096");
  // View 1 holds the picture and no accessor reads it, so the accessor checks cannot catch this
  // offset; the image path needs its own bounds check.
  const std::string past = write("past.glb", texturedGlb(test::zeroPng(16, 8), [](json& j) {
                                   j["bufferViews"][1]["byteOffset"] = 18446744073709551600ull;
                                 }));
  EXPECT_FALSE(loadModel(past, &error));
  EXPECT_NE(error.find("image 0: its buffer view runs past its buffer"), std::string::npos) << error;
  ModelLimits limits;
  // A 16x8 picture takes 16 x 8 x 4 = 512 bytes once decoded, so this limit is one byte too small
  // for a file that loads under the default limits.
  limits.maxImageBytes = 16 * 8 * 4 - 1;
  EXPECT_FALSE(loadModel(write("ok.glb", texturedGlb(test::zeroPng(16, 8))), &error, limits));
  EXPECT_NE(error.find("pictures come to more than 511 bytes"), std::string::npos) << error;
}

// A model put together in code need not be a forest: instantiating one with a cycle, a node
// no root reaches and a joint on it makes what it can and dereferences nothing.
class ModelInstanceTest : public test::EngineTest {};

TEST_F(ModelInstanceTest, NodesNoRootReachesArePassedOver) {
  emptyScene();
  Model m;
  m.nodes.resize(3);
  for (int i = 0; i < 3; ++i) m.nodes[static_cast<std::size_t>(i)].name = "n" + std::to_string(i);
  // Nodes 1 and 2 form a cycle that no root leads to.
  m.nodes[1].children = {2};
  m.nodes[2].children = {1};
  m.nodes[0].mesh = 0;
  m.nodes[0].skin = 0;
  m.nodes[2].mesh = 0;
  // Node 0 is listed twice as a root, yet the check at the end expects one child: a repeated root
  // is made once.
  m.roots = {0, 0};
  auto mesh = std::make_shared<Mesh>();
  ModelPrimitive p;
  p.mesh = mesh;
  p.skin = std::make_shared<SkinWeights>();
  m.meshes.push_back({p});
  // The skin's single joint is node 1, inside the unreachable cycle, so no object exists for it
  // when node 0's skinned mesh is set up.
  m.skins.push_back(ModelSkin{{1}, {glm::mat4(1.0f)}});
  GameObject& root = engine().createObject("Root");
  instantiateModel(m, root);
  EXPECT_EQ(root.transform().childCount(), 1);
}

}  // namespace
}  // namespace ql
