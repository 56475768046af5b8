// Reading glTF 2.0 files with tinygltf into the engine's model: nodes, primitives with base
// colour and texture, skins and clips, mirrored across X into the engine's left-handed axes.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <glm/gtc/type_ptr.hpp>
#include <limits>

#include <tiny_gltf.h>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/model.h"
#include "platform/web.h"

namespace ql {

namespace {

// The file's right-handed axes to the engine's: x -> -x. A rotation (x, y, z, w) becomes
// (x, -y, -z, w) and a matrix M becomes S M S with S = diag(-1, 1, 1).
glm::vec3 mirror(glm::vec3 v) { return {-v.x, v.y, v.z}; }
// glm's constructor takes w first. A turn about X keeps its sense under the mirroring, while a
// turn of 90 degrees about Y becomes one of -90.
glm::quat mirror(glm::quat q) { return glm::quat(q.w, q.x, -q.y, -q.z); }
glm::mat4 mirror(const glm::mat4& m) {
  const glm::mat4 s =
      glm::mat4(glm::vec4(-1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1));
  // S stands on both sides because the points going in are mirrored as well as those coming out. A
  // translation of (3, 0, 0) becomes (-3, 0, 0), while a uniform scale is unchanged.
  return s * m * s;
}

// Converts one parsed tinygltf model, borrowed by reference, so g has to outlive the reader.
// read() walks the file in dependency order, and its accessor data goes through floats(), where
// sizes and budgets are checked. A problem that makes the file unusable ends in fail().
struct Reader {
  const tinygltf::Model& g;
  std::string file;
  ModelLimits limits;
  // Mutable because the const readers add to it. It counts reads, not accessors: one accessor used
  // by two primitives is charged twice.
  mutable std::size_t valuesRead = 0;  // against limits.maxValues

  // Throws through all of read(), whose half-built model is a local and goes with it; load() turns
  // the exception into the caller's error text. The file name is already in the message.
  [[noreturn]] void fail(const std::string& what) const { throw std::runtime_error(fmt::format("{}: {}", file, what)); }

  // The byte range [offset, offset + length) of a buffer view, checked against its buffer.
  const tinygltf::BufferView& view(int index, const char* what, int owner) const {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (index < 0 || static_cast<std::size_t>(index) >= g.bufferViews.size())
      fail(fmt::format("{} {}: buffer view {} missing", what, owner, index));
    const tinygltf::BufferView& v = g.bufferViews[static_cast<std::size_t>(index)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= g.buffers.size())
      fail(fmt::format("buffer view {}: buffer {} missing", index, v.buffer));
    const std::size_t size = g.buffers[static_cast<std::size_t>(v.buffer)].data.size();
    // Written as a subtraction because byteOffset + byteLength could wrap around and seem to fit.
    // The first test guarantees that size - byteOffset does not go below zero.
    if (v.byteOffset > size || v.byteLength > size - v.byteOffset)
      fail(fmt::format("buffer view {} ({} bytes from {}) runs past its buffer of {} bytes", index, v.byteLength,
                       v.byteOffset, size));
    return v;
  }

  // Reads accessor `index` as floats, `comps` a element (normalised integers become 0..1).
  // Every size is checked before anything is allocated, without a product that could wrap.
  std::vector<float> floats(int index, int comps) const {
    if (index < 0 || index >= static_cast<int>(g.accessors.size())) fail(fmt::format("accessor {} missing", index));
    const tinygltf::Accessor& a = g.accessors[static_cast<std::size_t>(index)];
    const int n = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    // Callers index the result in steps of comps, so an accessor of another shape would be read
    // out of line.
    if (n != comps) fail(fmt::format("accessor {} has {} components, {} expected", index, n, comps));
    if (a.count > limits.maxAccessorCount)
      fail(fmt::format("accessor {} has {} elements, more than {}", index, a.count, limits.maxAccessorCount));
    const std::size_t values = a.count * static_cast<std::size_t>(comps);  // at most 2^22 * 16
    // The subtraction cannot wrap, since valuesRead grows only after this test has passed and so
    // stays within maxValues.
    if (values > limits.maxValues - valuesRead)
      fail(fmt::format("more than {} values in all accessors", limits.maxValues));
    const int csize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    if (csize <= 0) fail(fmt::format("accessor {} has a bad component type", index));
    const std::size_t elem = static_cast<std::size_t>(csize * comps);
    const unsigned char* base = nullptr;
    std::size_t step = elem;
    if (a.bufferView >= 0) {
      const tinygltf::BufferView& v = view(a.bufferView, "accessor", index);
      // A stride of 0 means tightly packed elements, which keeps step at the element's own size.
      // Interleaved attributes give the distance from one vertex to the next.
      if (v.byteStride) step = v.byteStride;
      // Room for count elements: offset + step * (count - 1) + elem <= the view's length.
      const std::size_t room = v.byteLength;
      // Example: 3 elements of 12 bytes, stride 16, offset 4, in a view of 48 bytes. (48 - 4 - 12)
      // / 16 = 2, which equals count - 1, so they fit; the last one ends at 4 + 32 + 12 = 48. A
      // fourth element would be refused. An empty accessor skips the test and leaves base null.
      if (a.count > 0 &&
          (a.byteOffset > room || elem > room - a.byteOffset || (a.count - 1) > (room - a.byteOffset - elem) / step))
        fail(fmt::format("accessor {} runs past its buffer view", index));
      if (a.count > 0) base = g.buffers[static_cast<std::size_t>(v.buffer)].data.data() + v.byteOffset + a.byteOffset;
    }
    // Charged once the checks have passed and before the allocation, so the budget also covers
    // accessors that turn out to be all zero.
    valuesRead += values;
    std::vector<float> out(values, 0.0f);
    if (!base) return out;  // no buffer view: all zero
    for (std::size_t i = 0; i < a.count; ++i) {
      const unsigned char* p = base + step * i;
      for (int c = 0; c < comps; ++c) {
        const unsigned char* q = p + c * csize;
        float f = 0;
        switch (a.componentType) {
          // memcpy, because the file's offsets need not be aligned for the type being read.
          case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&f, q, 4); break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: f = a.normalized ? *q / 255.0f : *q; break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, q, 2);
            f = a.normalized ? s / 65535.0f : s;
            break;
          }
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t s;
            std::memcpy(&s, q, 4);
            f = static_cast<float>(s);
            break;
          }
          case TINYGLTF_COMPONENT_TYPE_BYTE: {
            std::int8_t s;
            std::memcpy(&s, q, 1);
            // Signed bytes reach from -128 to 127, so -128 / 127 falls just below -1 and is cut to
            // it. The 16-bit case does the same for -32768.
            f = a.normalized ? std::max(s / 127.0f, -1.0f) : s;
            break;
          }
          case TINYGLTF_COMPONENT_TYPE_SHORT: {
            std::int16_t s;
            std::memcpy(&s, q, 2);
            f = a.normalized ? std::max(s / 32767.0f, -1.0f) : s;
            break;
          }
          default: fail(fmt::format("accessor {} has an unsupported component type", index));
        }
        out[i * static_cast<std::size_t>(comps) + static_cast<std::size_t>(c)] = f;
      }
    }
    return out;
  }

  // Whole numbers in [0, limit] (indices, joints); anything else names the accessor.
  static bool wholeIn(float f, float limit) { return f >= 0 && f <= limit && f == std::floor(f); }

  std::vector<std::uint32_t> indices(int index) const {
    // Indices pass through float, which is exact up to 2^24. With the default limits a mesh has at
    // most 2^22 vertices, so each index that can name a vertex survives unchanged; larger ones may
    // be rounded but still fail the range check in read().
    const std::vector<float> f = floats(index, 1);
    std::vector<std::uint32_t> out(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      // A float above 2^32 - 256 or a NaN has no uint32_t; such an index names no vertex anyway.
      if (!wholeIn(f[i], 4294967040.0f)) fail(fmt::format("accessor {}: {} is not a vertex index", index, f[i]));
      out[i] = static_cast<std::uint32_t>(f[i]);
    }
    return out;
  }

  // Returns null for a missing texture or a picture of unexpected shape, and the material then
  // goes without it. The cache is keyed by texture index, so materials naming the same texture
  // share one object.
  TexturePtr texture(int index, std::vector<TexturePtr>& cache) const {
    if (index < 0 || index >= static_cast<int>(g.textures.size())) return nullptr;
    TexturePtr& t = cache[static_cast<std::size_t>(index)];
    if (t) return t;
    const int source = g.textures[static_cast<std::size_t>(index)].source;
    if (source < 0 || source >= static_cast<int>(g.images.size())) return nullptr;
    const tinygltf::Image& im = g.images[static_cast<std::size_t>(source)];
    if (im.width <= 0 || im.height <= 0 || im.component != 4 || (im.bits != 8 && im.bits != 16)) return nullptr;
    // Widened before multiplying, because the product of two int sizes could overflow. Despite its
    // name this counts channel values, four per pixel.
    const std::size_t pixels = static_cast<std::size_t>(im.width) * static_cast<std::size_t>(im.height) * 4;
    // Both copies below rely on this exact size: one byte per channel at 8 bits, two at 16.
    if (im.image.size() != pixels * static_cast<std::size_t>(im.bits / 8)) return nullptr;
    Image img;
    img.width = im.width;
    img.height = im.height;
    if (im.bits == 8) {
      img.rgba = im.image;
    } else {
      // 16-bit channels keep their high byte (stored little-endian by the decoder).
      img.rgba.resize(pixels);
      for (std::size_t i = 0; i < pixels; ++i) img.rgba[i] = im.image[i * 2 + 1];
    }
    t = Texture::fromImage(std::move(img));
    t->name = im.name;
    return t;
  }

  // glTF's metal/roughness material. Its colour factors are linear; the engine's colours are
  // authored as seen (sRGB), so they are converted on the way in.
  void readMaterial(const tinygltf::Material& mat, Material& out, std::vector<TexturePtr>& textures) const {
    // The sRGB transfer curve, with its straight segment near black. A linear 0.5 comes out at
    // about 0.735, while 0 and 1 stay where they are.
    const auto seen = [](double linear) {
      const float c = std::clamp(static_cast<float>(linear), 0.0f, 1.0f);
      return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    };
    const tinygltf::PbrMetallicRoughness& pbr = mat.pbrMetallicRoughness;
    const auto& f = pbr.baseColorFactor;
    // Alpha is a coverage, not a colour, so it is clamped but not put through the curve.
    if (f.size() == 4)
      out.color = Color(seen(f[0]), seen(f[1]), seen(f[2]), static_cast<float>(std::clamp(f[3], 0.0, 1.0)));
    out.texture = texture(pbr.baseColorTexture.index, textures);
    out.metallic = static_cast<float>(std::clamp(pbr.metallicFactor, 0.0, 1.0));
    out.roughness = static_cast<float>(std::clamp(pbr.roughnessFactor, 0.0, 1.0));
    out.metallicRoughnessTexture = texture(pbr.metallicRoughnessTexture.index, textures);
    out.normalTexture = texture(mat.normalTexture.index, textures);
    out.normalScale = static_cast<float>(mat.normalTexture.scale);
    out.occlusionTexture = texture(mat.occlusionTexture.index, textures);
    out.occlusionStrength = static_cast<float>(std::clamp(mat.occlusionTexture.strength, 0.0, 1.0));
    out.emissiveTexture = texture(mat.emissiveTexture.index, textures);
    float strength = 1.0f;
    if (auto it = mat.extensions.find("KHR_materials_emissive_strength"); it != mat.extensions.end()) {
      const tinygltf::Value& v = it->second.Get("emissiveStrength");
      // Without a numeric emissiveStrength the multiplier stays 1. The upper bound of 1000 keeps a
      // file from sending extreme brightness into rendering.
      if (v.IsNumber()) strength = static_cast<float>(std::clamp(v.GetNumberAsDouble(), 0.0, 1000.0));
    }
    if (mat.emissiveFactor.size() == 3) {
      // The factor's brightness above 1 (emissive strength) is kept as a multiplier of the seen colour.
      out.emission = Color(seen(mat.emissiveFactor[0]) * strength, seen(mat.emissiveFactor[1]) * strength,
                           seen(mat.emissiveFactor[2]) * strength, 1.0f);
    }
    if (mat.extensions.count("KHR_materials_unlit")) out.unlit = true;
  }

  Model read() const {
    Model m;
    m.name = std::filesystem::path(file).stem().string();
    // ---- nodes
    if (g.nodes.size() > limits.maxNodes) fail(fmt::format("{} nodes, more than {}", g.nodes.size(), limits.maxNodes));
    m.nodes.resize(g.nodes.size());
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
      const tinygltf::Node& n = g.nodes[i];
      ModelNode& out = m.nodes[i];
      // Nodes are looked up by name, and clips refer to them that way, so an unnamed one gets a
      // name from its index, such as "node7".
      out.name = n.name.empty() ? fmt::format("node{}", i) : n.name;
      out.mesh = n.mesh;
      out.skin = n.skin;
      if (n.extras.IsObject() && n.extras.Has("lodError") && n.extras.Get("lodError").IsNumber())
        out.lodError = static_cast<float>(n.extras.Get("lodError").GetNumberAsDouble());
      // A node gives either a matrix or separate translation, rotation and scale. The matrix is
      // mirrored first and then taken apart: the last column is the position, the column lengths
      // are the scale, and the columns divided by those lengths form the rotation.
      if (n.matrix.size() == 16) {
        glm::mat4 mat;
        for (int k = 0; k < 16; ++k) glm::value_ptr(mat)[k] = static_cast<float>(n.matrix[static_cast<std::size_t>(k)]);
        mat = mirror(mat);
        out.pose.position = glm::vec3(mat[3]);
        out.pose.scale = {glm::length(glm::vec3(mat[0])), glm::length(glm::vec3(mat[1])),
                          glm::length(glm::vec3(mat[2]))};
        out.pose.rotation =
            glm::quat_cast(glm::mat3(glm::vec3(mat[0]) / out.pose.scale.x, glm::vec3(mat[1]) / out.pose.scale.y,
                                     glm::vec3(mat[2]) / out.pose.scale.z));
      } else {
        if (n.translation.size() == 3)
          out.pose.position = mirror(glm::vec3(n.translation[0], n.translation[1], n.translation[2]));
        // glTF stores x, y, z, w while glm's constructor wants w first, hence index 3 in front.
        if (n.rotation.size() == 4)
          out.pose.rotation =
              glm::normalize(mirror(glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                              static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2]))));
        // Scale is left unmirrored: a diagonal matrix comes out of S M S unchanged.
        if (n.scale.size() == 3) out.pose.scale = glm::vec3(n.scale[0], n.scale[1], n.scale[2]);
      }
      for (int c : n.children) {
        // Later steps use the children as indices without looking again, so they are checked here.
        if (c < 0 || c >= static_cast<int>(g.nodes.size())) fail(fmt::format("node {} has a bad child {}", i, c));
        out.children.push_back(c);
      }
    }
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
      for (int c : m.nodes[i].children) {
        // Also catches a node listed twice among the children of the same parent, since the first
        // mention has already set parent.
        if (m.nodes[static_cast<std::size_t>(c)].parent >= 0) fail(fmt::format("node {} has two parents", c));
        m.nodes[static_cast<std::size_t>(c)].parent = static_cast<int>(i);
      }
    // Roots follow from the parent links; the file's own scene lists are not consulted.
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
      if (m.nodes[i].parent < 0) m.roots.push_back(static_cast<int>(i));
    // With one parent each, a node no root reaches is in (or under) a cycle of children: its own
    // ancestor. Such a node would never be made, and a mesh or joint on it would name nothing.
    {
      std::vector<char> reached(m.nodes.size(), 0);
      // An explicit stack instead of recursion, so a deeply nested file cannot exhaust the call
      // stack.
      std::vector<std::pair<int, int>> stack;  // node, depth
      for (int r : m.roots) stack.emplace_back(r, 0);
      while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        // Roots have depth 0, so with maxDepth 256 a chain of 256 nodes passes and the 257th, at
        // depth 256, is refused.
        if (depth >= limits.maxDepth)
          fail(fmt::format("nodes nest more than {} deep (node {})", limits.maxDepth, index));
        reached[static_cast<std::size_t>(index)] = 1;
        for (int c : m.nodes[static_cast<std::size_t>(index)].children) stack.emplace_back(c, depth + 1);
      }
      for (std::size_t i = 0; i < m.nodes.size(); ++i)
        if (!reached[i]) fail(fmt::format("node {} is its own ancestor (a cycle of children)", i));
    }
    // ---- skins
    for (const tinygltf::Skin& s : g.skins) {
      ModelSkin out;
      out.joints = s.joints;
      for (int j : out.joints)
        if (j < 0 || j >= static_cast<int>(m.nodes.size())) fail(fmt::format("skin joint {} missing", j));
      if (s.inverseBindMatrices >= 0) {
        const std::vector<float> f = floats(s.inverseBindMatrices, 16);
        // Matrix k belongs to joint k, so the two lists have to be equally long.
        if (f.size() / 16 != out.joints.size()) fail("inverse bind matrices do not match the joints");
        for (std::size_t k = 0; k < out.joints.size(); ++k)
          out.inverseBind.push_back(mirror(glm::make_mat4(f.data() + k * 16)));
      } else {
        // glTF takes missing inverse bind matrices as identity.
        out.inverseBind.assign(out.joints.size(), glm::mat4(1.0f));
      }
      m.skins.push_back(std::move(out));
    }
    // ---- meshes
    std::vector<TexturePtr> textures(g.textures.size());
    for (const tinygltf::Mesh& gm : g.meshes) {
      std::vector<ModelPrimitive> prims;
      for (const tinygltf::Primitive& p : gm.primitives) {
        // Points, lines, strips and fans are left out; -1 is tinygltf's value for an unset mode,
        // which glTF defines as triangles. A mesh left with no primitives still takes its place in
        // m.meshes, so the nodes' mesh indices stay right.
        if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) continue;
        // Gives the accessor index of an attribute, or -1 when the primitive lacks it.
        auto attr = [&](const char* key) {
          auto it = p.attributes.find(key);
          return it == p.attributes.end() ? -1 : it->second;
        };
        if (attr("POSITION") < 0) fail(fmt::format("mesh {} has a primitive without positions", gm.name));
        auto mesh = std::make_shared<Mesh>();
        mesh->name = gm.name;
        const std::vector<float> pos = floats(attr("POSITION"), 3);
        const std::size_t n = pos.size() / 3;
        std::vector<float> nor, uv;
        if (attr("NORMAL") >= 0) nor = floats(attr("NORMAL"), 3);
        if (attr("TEXCOORD_0") >= 0) uv = floats(attr("TEXCOORD_0"), 2);
        // Attributes are read side by side with the vertex number as index, so a shorter one would
        // be read past its end.
        if ((!nor.empty() && nor.size() != n * 3) || (!uv.empty() && uv.size() != n * 2))
          fail(fmt::format("mesh {}: attributes of different lengths", gm.name));
        mesh->vertices.resize(n);
        for (std::size_t v = 0; v < n; ++v) {
          mesh->vertices[v].position = mirror(glm::vec3(pos[v * 3], pos[v * 3 + 1], pos[v * 3 + 2]));
          if (!nor.empty()) mesh->vertices[v].normal = mirror(glm::vec3(nor[v * 3], nor[v * 3 + 1], nor[v * 3 + 2]));
          if (!uv.empty()) mesh->vertices[v].uv = {uv[v * 2], uv[v * 2 + 1]};
        }
        if (p.indices >= 0) {
          mesh->indices = indices(p.indices);
        } else {
          // Without indices the vertices are taken in order, three to a triangle.
          for (std::uint32_t v = 0; v < n; ++v) mesh->indices.push_back(v);
        }
        // This and the range check below come before the winding swap and the normals, which both
        // trust the index list.
        if (mesh->indices.size() % 3) fail(fmt::format("mesh {}: index count not a multiple of three", gm.name));
        for (std::uint32_t idx : mesh->indices)
          if (idx >= n) fail(fmt::format("mesh {}: index {} past its {} vertices", gm.name, idx, n));
        // Mirroring turns the winding around.
        for (std::size_t t = 0; t + 2 < mesh->indices.size(); t += 3)
          std::swap(mesh->indices[t + 1], mesh->indices[t + 2]);
        // Comes after the swap, so the normals are worked out from the final triangles.
        if (nor.empty()) mesh->recalculateNormals();
        ModelPrimitive prim;
        prim.mesh = mesh;
        // A primitive without a material keeps the defaults of Material.
        if (p.material >= 0 && p.material < static_cast<int>(g.materials.size())) {
          const tinygltf::Material& mat = g.materials[static_cast<std::size_t>(p.material)];
          readMaterial(mat, prim.material, textures);
          mesh->doubleSided = mat.doubleSided;
        }
        // Skinning needs both attributes; with one of them alone the primitive stays rigid.
        // inverseBind is left empty here, as the matrices belong to the skin, which the node
        // picks, and not to the mesh.
        if (attr("JOINTS_0") >= 0 && attr("WEIGHTS_0") >= 0) {
          auto skin = std::make_shared<SkinWeights>();
          const std::vector<float> j = floats(attr("JOINTS_0"), 4);
          const std::vector<float> w = floats(attr("WEIGHTS_0"), 4);
          if (j.size() != n * 4 || w.size() != n * 4)
            fail(fmt::format("mesh {}: skin attributes of different lengths", gm.name));
          skin->joints.resize(n);
          skin->weights.resize(n);
          for (std::size_t v = 0; v < n; ++v) {
            glm::vec4 wt(w[v * 4], w[v * 4 + 1], w[v * 4 + 2], w[v * 4 + 3]);
            const float sum = wt.x + wt.y + wt.z + wt.w;
            // Scales the weights to a sum of 1, so (2, 1, 1, 0) becomes (0.5, 0.25, 0.25, 0). A
            // vertex with no weight at all follows its first joint entirely instead of dividing by
            // zero.
            wt = sum > 0 ? wt / sum : glm::vec4(1, 0, 0, 0);
            for (int k = 0; k < 4; ++k)
              if (!wholeIn(j[v * 4 + static_cast<std::size_t>(k)], 65535.0f))
                fail(fmt::format("mesh {}: vertex {} has a bad joint {}", gm.name, v,
                                 j[v * 4 + static_cast<std::size_t>(k)]));
            // The check above makes this narrowing to 16 bits exact. The numbers are positions in
            // the skin's joint list, not node indices.
            skin->joints[v] = glm::u16vec4(j[v * 4], j[v * 4 + 1], j[v * 4 + 2], j[v * 4 + 3]);
            skin->weights[v] = wt;
          }
          prim.skin = skin;
        }
        prims.push_back(std::move(prim));
      }
      m.meshes.push_back(std::move(prims));
    }
    // ---- clips
    for (const tinygltf::Animation& a : g.animations) {
      auto clip = std::make_shared<AnimationClip>();
      clip->name = a.name;
      for (const tinygltf::AnimationChannel& c : a.channels) {
        // A channel without a usable target node is skipped, while a bad sampler refuses the file.
        if (c.target_node < 0 || c.target_node >= static_cast<int>(m.nodes.size())) continue;
        if (c.sampler < 0 || c.sampler >= static_cast<int>(a.samplers.size()))
          fail(fmt::format("clip {}: bad sampler", a.name));
        const tinygltf::AnimationSampler& s = a.samplers[static_cast<std::size_t>(c.sampler)];
        ClipChannel ch;
        // Channels are tied to nodes by name, including the names made up for unnamed nodes.
        ch.bone = m.nodes[static_cast<std::size_t>(c.target_node)].name;
        // Cubic splines are played as linear: only the key values are kept, not their tangents.
        ch.interpolation = s.interpolation == "STEP" ? Interpolation::Step : Interpolation::Linear;
        int comps = 3;
        if (c.target_path == "translation") ch.path = ClipChannel::Path::Translation;
        else if (c.target_path == "rotation") ch.path = ClipChannel::Path::Rotation, comps = 4;
        else if (c.target_path == "scale") ch.path = ClipChannel::Path::Scale;
        else continue;  // morph weights are not used
        ch.times = floats(s.input, 1);
        const std::vector<float> v = floats(s.output, comps);
        const bool cubic = s.interpolation == "CUBICSPLINE";
        const std::size_t per = cubic ? 3 : 1;  // cubic keys hold in-tangent, value, out-tangent
        // One time must match one value, or three in a cubic clip, before the loop reads through
        // the raw pointer.
        if (v.size() / static_cast<std::size_t>(comps) != ch.times.size() * per)
          fail(fmt::format("clip {}: {} times but {} values", a.name, ch.times.size(),
                           v.size() / static_cast<std::size_t>(comps)));
        for (std::size_t k = 0; k < ch.times.size(); ++k) {
          // For cubic keys the middle one of each three is taken: key 2 of a translation starts at
          // (2 * 3 + 1) * 3 = float 21.
          const float* p = v.data() + (k * per + (cubic ? 1 : 0)) * static_cast<std::size_t>(comps);
          glm::vec4 val(p[0], p[1], p[2], comps == 4 ? p[3] : 0.0f);
          // The same mirroring as for the node poses; a channel left as stored would move its bone
          // to the wrong side.
          if (ch.path == ClipChannel::Path::Translation) val.x = -val.x;
          if (ch.path == ClipChannel::Path::Rotation) val.y = -val.y, val.z = -val.z;
          ch.values.push_back(val);
          // Equal neighbouring times are allowed. Since times do not go back, the last one is the
          // largest, which the duration below relies on.
          if (k > 0 && ch.times[k] < ch.times[k - 1]) fail(fmt::format("clip {}: key times go back", a.name));
        }
        if (!ch.times.empty()) clip->duration = std::max(clip->duration, ch.times.back());
        clip->channels.push_back(std::move(ch));
      }
      m.clips.push_back(std::move(clip));
    }
    return m;
  }
};

}  // namespace

namespace {

// What the file-system and picture hooks of one load share: the model's folder (empty when it
// names no files), the limits and what has been used of them.
struct LoadContext {
  const tinygltf::Model* model = nullptr;
  std::filesystem::path folder;
  ModelLimits limits;
  std::size_t externalBytes = 0;
  std::size_t imageBytes = 0;

  // The file at path, resolved through links, is inside the model's folder.
  bool inside(const std::string& path) const {
    // No folder means that no files may be read at all. A zero byte is refused because system
    // calls would end the path there and open something other than what was checked.
    if (folder.empty() || path.find('\0') != std::string::npos) return false;
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    // Compares whole path components: for the folder /m/a, /m/a/tex/x.bin gives tex/x.bin and
    // passes, while /m/ab/x.bin gives ../ab/x.bin and does not. The folder has to be canonical
    // too, which loadModel() sees to.
    const std::filesystem::path rel = real.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != ".." && rel.is_relative();
  }
};

bool fileExists(const std::string& path, void*) {
  // Whatever is there counts: the read says why a FIFO, a folder or a file elsewhere is refused.
  std::error_code ec;
  return path.find('\0') == std::string::npos && std::filesystem::exists(path, ec);
}

// Paths are used exactly as written, with no expansion of "~" or environment variables.
std::string expandFilePath(const std::string& path, void*) { return path; }

bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  LoadContext& c = *static_cast<LoadContext*>(user);
  if (!c.inside(path)) {
    if (err) *err = "outside the model's folder";
    return false;
  }
  // What remains of the shared budget. With 250 MiB of 256 used, the next file may have 6 MiB even
  // though maxFileBytes alone would allow 64.
  const std::size_t left = c.limits.maxExternalBytes - c.externalBytes;
  std::string bytes;
  FileReadError why;
  if (!readSmallFile(path, std::min(c.limits.maxFileBytes, left), bytes, &why)) {
    if (err) *err = why.reason;
    return false;
  }
  c.externalBytes += bytes.size();
  out->assign(bytes.begin(), bytes.end());
  return true;
}

// tinygltf takes its file callbacks as a set, so the write slot is filled with one that refuses.
bool writeWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err = "models are not written";
  return false;
}

// Every picture of a model through decodeImage, with its size cap, and within the model's own
// budget of decoded bytes. A picture in a buffer view is checked against its buffer first.
bool loadImage(tinygltf::Image* image, const int index, std::string* err, std::string*, int, int,
               const unsigned char* bytes, int size, void* user) {
  LoadContext& c = *static_cast<LoadContext*>(user);
  // Appends to err, with a newline as tinygltf does, so earlier messages stay; firstLine() later
  // picks the first.
  auto fail = [&](const std::string& why) {
    if (err) *err += fmt::format("image {}: {}\n", index, why);
    return false;
  };
  if (image->bufferView >= 0) {
    const auto& views = c.model->bufferViews;
    if (static_cast<std::size_t>(image->bufferView) >= views.size()) return fail("buffer view missing");
    const tinygltf::BufferView& v = views[static_cast<std::size_t>(image->bufferView)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= c.model->buffers.size()) return fail("buffer missing");
    const std::size_t have = c.model->buffers[static_cast<std::size_t>(v.buffer)].data.size();
    if (v.byteOffset > have || v.byteLength > have - v.byteOffset) return fail("its buffer view runs past its buffer");
  }
  if (size <= 0 || !bytes) return fail("no data");
  Image decoded;
  std::string why;
  if (!decodeImage(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)), decoded, &why))
    return fail(why);
  // The budget counts decoded bytes: a 4096 by 4096 picture takes 64 MiB, so four of them fill the
  // default 256 MiB and a fifth is refused.
  if (decoded.rgba.size() > c.limits.maxImageBytes - c.imageBytes)
    return fail(fmt::format("the model's pictures come to more than {}", byteSizeText(c.limits.maxImageBytes)));
  c.imageBytes += decoded.rgba.size();
  image->width = decoded.width;
  image->height = decoded.height;
  // Four channels of 8 bits is the layout that Reader::texture() checks for.
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image = std::move(decoded.rgba);
  return true;
}

// Counts the entries of the top-level "nodes" array without building the document, and stops
// once there are more than the cap: tinygltf would build a million nodes (600 MB) before the
// count could be checked.
struct NodeCounter : nlohmann::json_sax<nlohmann::json> {
  std::size_t cap;
  std::size_t count = 0;
  int depth = 0;
  bool atNodesKey = false;
  int nodesDepth = -1;  // the depth inside the nodes array, while in it
  explicit NodeCounter(std::size_t c) : cap(c) {}
  // A plain value uses up a pending "nodes" key, so in a file where "nodes" is a number the next
  // array is not mistaken for the node list.
  bool value() {
    atNodesKey = false;
    return element();
  }
  bool element() {
    // Counts direct entries only. In {"nodes":[{},{"children":[0]}]} the array's inside has depth
    // 2, so the two objects count while the 0, at depth 4, does not. Returning false stops the
    // parser with count at cap + 1.
    if (nodesDepth >= 0 && depth == nodesDepth) return ++count <= cap;
    return true;
  }
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    // Asked before depth grows, because the object is an entry of the level around it.
    const bool ok = element();
    atNodesKey = false;
    ++depth;
    return ok;
  }
  bool key(string_t& k) override {
    // Depth 1 is the root object; the "nodes" lists inside scenes lie deeper and are ignored.
    atNodesKey = depth == 1 && k == "nodes";
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override {
    const bool ok = element();
    if (atNodesKey) nodesDepth = depth + 1;
    atNodesKey = false;
    ++depth;
    return ok;
  }
  bool end_array() override {
    --depth;
    // depth has just been lowered, so depth + 1 is the level being closed; only the end of the
    // nodes array itself stops the counting.
    if (nodesDepth >= 0 && depth + 1 == nodesDepth) nodesDepth = -1;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// The JSON of a glTF file: the whole text, or a .glb's first chunk (empty when its header is bad).
std::string_view jsonOf(const std::string& bytes, bool binary) {
  if (!binary) return bytes;
  // A .glb begins with a 12-byte header and an 8-byte chunk header, whose first field, at offset
  // 12, is the chunk's length. The JSON therefore starts at byte 20.
  if (bytes.size() < 20) return {};
  std::uint32_t length = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  if (length > bytes.size() - 20) return {};
  // A view into bytes, valid only as long as the caller's string.
  return std::string_view(bytes).substr(20, length);
}

// tinygltf's messages end each line with a newline: the first one, as one line.
std::string firstLine(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \n\r\t");
  if (start == std::string::npos) return {};
  // Text without a final newline runs to its end.
  const std::size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Shared by both public loaders. It checks the size, counts the nodes, lets tinygltf parse with
// the hooks above, and then has Reader convert the result. Each failure returns null, with the
// reason in *error if the caller passed one.
ModelPtr load(const std::string& bytes, const std::string& name, const std::filesystem::path& folder,
              std::string* error, const ModelLimits& limits) {
  auto fail = [&](const std::string& why) -> ModelPtr {
    if (error) *error = fmt::format("{}: {}", name, why);
    return nullptr;
  };
  // tinygltf takes the length as an unsigned int, so a raised maxFileBytes still cannot go past
  // that type's range; the message names whichever cap is smaller.
  if (bytes.size() > limits.maxFileBytes || bytes.size() > std::numeric_limits<unsigned int>::max())
    return fail("larger than " +
                byteSizeText(std::min<std::size_t>(limits.maxFileBytes, std::numeric_limits<unsigned int>::max())));
  if (bytes.empty()) return fail("empty");
  tinygltf::TinyGLTF loader;
  tinygltf::Model g;
  LoadContext context;
  // loadImage() looks up buffer views in g while tinygltf is still filling it, so the context
  // points at the model instead of copying it.
  context.model = &g;
  context.folder = folder;
  context.limits = limits;
  loader.SetImageLoader(loadImage, &context);
  loader.SetFsCallbacks({fileExists, expandFilePath, readWholeFile, writeWholeFile, &context});
  std::string err, warn;
  // The content decides, not the file extension.
  const bool binary = bytes.size() >= 4 && bytes.compare(0, 4, "glTF") == 0;
  {
    const std::string_view text = jsonOf(bytes, binary);
    NodeCounter counter(limits.maxNodes);
    // The result is ignored on purpose: broken JSON simply ends the count, and tinygltf then
    // reports the error itself.
    nlohmann::json::sax_parse(text.begin(), text.end(), &counter, nlohmann::json::input_format_t::json, false);
    if (counter.count > limits.maxNodes) return fail(fmt::format("more than {} nodes", limits.maxNodes));
  }
  const std::string base = folder.string();
  const bool ok =
      binary ? loader.LoadBinaryFromMemory(&g, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<unsigned int>(bytes.size()), base)
             : loader.LoadASCIIFromString(&g, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), base);
  if (!ok) {
    const std::string why = firstLine(err);
    return fail(why.empty() ? "not a glTF file" : why);
  }
  try {
    return std::make_shared<Model>(Reader{g, name, limits}.read());
  } catch (const std::exception& e) {
    // Used as it is, since Reader::fail() has already put the name in front and fail() here would
    // repeat it.
    if (error) *error = e.what();
    return nullptr;
  }
}

}  // namespace

ModelPtr loadModel(const std::string& path, std::string* error, const ModelLimits& limits) {
  std::string bytes;
  FileReadError why;
  if (!readSmallFile(path, limits.maxFileBytes, bytes, &why)) {
    if (error) *error = fmt::format("{}: {}", path, why.reason);
    return nullptr;
  }
  std::error_code ec;
  // Made absolute first because a bare "gun.glb" has an empty parent path, and an empty folder
  // means that no files may be read.
  std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
  // Links in the folder's own path are resolved, as inside() does for each file; otherwise a model
  // reached through a link would have its own buffers refused.
  folder = std::filesystem::weakly_canonical(folder, ec);
  if (ec) {
    if (error) *error = fmt::format("{}: {}", path, ec.message());
    return nullptr;
  }
  return load(bytes, path, folder, error, limits);
}

ModelPtr loadModelFromBytes(const std::string& bytes, const std::string& name, std::string* error,
                            const ModelLimits& limits) {
  // The empty folder makes inside() refuse every external file.
  return load(bytes, name, {}, error, limits);
}

}  // namespace ql
