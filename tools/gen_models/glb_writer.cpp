// Writing a ModelDesc as .glb: one buffer, accessors per attribute, a material per part, one
// skin over the model's joints and the clips, all mirrored across X into glTF's axes.
#include "glb_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <stb_image_write.h>
#include <tiny_gltf.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace gen {

// Returns the new node's index, which is how parents, joints and channels refer to it. An index
// survives later additions, whereas a reference into nodes may not, since push_back can move the
// elements.
int ModelDesc::addNode(std::string name, int parent, glm::vec3 t, glm::quat r) {
  NodeDesc n;
  n.name = std::move(name);
  n.parent = parent;
  n.translation = t;
  n.rotation = r;
  nodes.push_back(std::move(n));
  return static_cast<int>(nodes.size()) - 1;
}

// Linear search; with duplicate names the first node added wins. The -1 for a missing name is also
// what addNode takes as "no parent", so check it before passing it on.
int ModelDesc::find(const std::string& name) const {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].name == name) return static_cast<int>(i);
  return -1;
}

// Walks from the node up to its root, putting each local transform in front of the product, so the
// root's ends up leftmost. A child at y 0.5 under a parent at y 1 comes out at y 1.5. The parent
// chain must end in a negative index; a cycle would never finish.
glm::mat4 ModelDesc::worldMatrix(int node) const {
  glm::mat4 m(1.0f);
  for (int n = node; n >= 0; n = nodes[static_cast<std::size_t>(n)].parent) {
    const NodeDesc& d = nodes[static_cast<std::size_t>(n)];
    m = glm::translate(glm::mat4(1.0f), d.translation) * glm::mat4_cast(d.rotation) * m;
  }
  return m;
}

void tidyInfluences(glm::u16vec4& joints, glm::vec4& weights) {
  // Merge repeats, drop empty slots, heaviest first.
  std::pair<float, std::uint16_t> slot[4];
  // Slots below this index hold distinct joints with their summed weights.
  int used = 0;
  // Joints {3, 5, 3, 0} with weights {0.25, 0.5, 0.25, 0} give two slots of 0.5 each. The tie puts
  // joint 3 first, so the result is joints {3, 5, 0, 0} and weights {0.5, 0.5, 0, 0}.
  for (int i = 0; i < 4; ++i) {
    if (weights[i] <= 0.0f) continue;
    int k = 0;
    while (k < used && slot[k].second != joints[i]) ++k;
    // A new joint opens its slot at weight 0, so the addition below serves new and repeated joints
    // alike.
    if (k == used) slot[used++] = {0.0f, joints[i]};
    slot[k].first += weights[i];
  }
  // Heaviest first, then by joint (an insertion sort: at most four slots).
  const auto before = [](const auto& a, const auto& b) {
    // The joint number breaks ties, so two equal weights come out in the same order whichever
    // slots they arrived in.
    return a.first > b.first || (a.first == b.first && a.second < b.second);
  };
  for (int i = 1; i < used; ++i)
    for (int j = i; j > 0 && before(slot[j], slot[j - 1]); --j) std::swap(slot[j], slot[j - 1]);
  float total = 0;
  for (int i = 0; i < used; ++i) total += slot[i].first;
  // With no positive weight the vertex hangs wholly on joint 0, which also keeps the division
  // below away from a zero total.
  if (used == 0) slot[used++] = {1.0f, 0}, total = 1.0f;
  for (int i = used; i < 4; ++i) slot[i] = {0.0f, 0};  // unused: joint 0, weight 0
  for (int i = 0; i < 4; ++i) {
    joints[i] = slot[i].second;
    // Scales to a sum of 1: summed weights of 6 and 2 become 0.75 and 0.25.
    weights[i] = i < used ? slot[i].first / total : 0.0f;
  }
  // The sum in float can miss 1 by a rounding step: the heaviest slot takes the rest.
  weights[0] = 1.0f - (weights[1] + weights[2] + weights[3]);
}

namespace {

// Flips handedness by negating X; applying it twice gives the vector back.
glm::vec3 mirror(glm::vec3 v) { return {-v.x, v.y, v.z}; }

// The sRGB decoding curve: a straight line near black and a power above it, so 0.5 becomes about
// 0.214.
float linear(float srgb) { return srgb <= 0.04045f ? srgb / 12.92f : std::pow((srgb + 0.055f) / 1.055f, 2.4f); }
glm::vec3 linear(glm::vec3 c) { return {linear(c.r), linear(c.g), linear(c.b)}; }
// The same reflection for a rotation: turns about X stay, turns about Y and Z reverse. A quarter
// turn about Y that took +Z to +X now takes +Z to -X, matching mirrored positions. The constructor
// takes w first.
glm::quat mirror(glm::quat q) { return glm::quat(q.w, q.x, -q.y, -q.z); }

// Collects the glTF model while its binary data grows in buffer 0. That buffer must exist before
// data() or accessor() is called, so writeGlb adds it first.
struct Builder {
  tinygltf::Model g;
  std::vector<unsigned char>& data() { return g.buffers[0].data; }

  // Appends raw bytes as a buffer view (aligned to 4) and an accessor over it.
  int accessor(const void* bytes, std::size_t size, std::size_t count, int componentType, int type, int target,
               bool normalized = false, const std::vector<double>& mn = {}, const std::vector<double>& mx = {}) {
    while (data().size() % 4) data().push_back(0);
    tinygltf::BufferView v;
    v.buffer = 0;
    // Taken after the padding and before the append, so it is where these bytes begin. With 10
    // bytes already in the buffer, two zeros are added and the view starts at 12.
    v.byteOffset = data().size();
    v.byteLength = size;
    // Zero means no target: matrices and animation keys are neither vertex nor index data.
    if (target) v.target = target;
    const auto* p = static_cast<const unsigned char*>(bytes);
    data().insert(data().end(), p, p + size);
    g.bufferViews.push_back(v);
    tinygltf::Accessor a;
    a.bufferView = static_cast<int>(g.bufferViews.size()) - 1;
    a.componentType = componentType;
    // Elements, not bytes: ten vec3s are 120 bytes but a count of 10.
    a.count = count;
    a.type = type;
    a.normalized = normalized;
    a.minValues = mn;
    a.maxValues = mx;
    g.accessors.push_back(a);
    return static_cast<int>(g.accessors.size()) - 1;
  }

  // Flattens the vectors to packed floats. Bounds are gathered after mirroring because they must
  // describe the stored values: an X range of 1 to 2 is written as -2 to -1.
  int vec3s(const std::vector<glm::vec3>& v, bool mirrored, bool bounds) {
    std::vector<float> f;
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (glm::vec3 p : v) {
      if (mirrored) p = mirror(p);
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
      f.insert(f.end(), {p.x, p.y, p.z});
    }
    std::vector<double> mn, mx;
    // glTF demands min and max for positions; normals go without.
    if (bounds) mn = {lo.x, lo.y, lo.z}, mx = {hi.x, hi.y, hi.z};
    return accessor(f.data(), f.size() * 4, v.size(), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                    TINYGLTF_TARGET_ARRAY_BUFFER, false, mn, mx);
  }
};

// Per-vertex tangents (xyz, handedness in w) of a part as the file sees it (mirrored positions,
// normals and turned winding), from its texture coordinates: each triangle's direction of
// growing u, summed per vertex and made square to the normal.
std::vector<glm::vec4> tangents(const MeshPart& p, const std::vector<std::uint32_t>& idx) {
  const std::size_t n = p.positions.size();
  std::vector<glm::vec3> tu(n, glm::vec3(0)), tv(n, glm::vec3(0));
  for (std::size_t k = 0; k + 2 < idx.size(); k += 3) {
    const std::uint32_t a = idx[k], b = idx[k + 1], c = idx[k + 2];
    // The edges use mirrored positions because idx already has the turned winding.
    const glm::vec3 e1 = mirror(p.positions[b]) - mirror(p.positions[a]),
                    e2 = mirror(p.positions[c]) - mirror(p.positions[a]);
    const glm::vec2 d1 = p.uvs[b] - p.uvs[a], d2 = p.uvs[c] - p.uvs[a];
    // Twice the triangle's signed area in texture space. Near zero, the coordinates give no
    // direction and the division below would blow up, so the triangle is skipped.
    const float det = d1.x * d2.y - d2.x * d1.y;
    if (std::abs(det) < 1e-12f) continue;
    // Solves e1 = u*d1.x + v*d1.y and e2 = u*d2.x + v*d2.y. With e1 = (2,0,0), d1 = (1,0), e2 =
    // (0,3,0) and d2 = (0,1), det is 1, u is (2,0,0) and v is (0,3,0).
    const glm::vec3 u = (e1 * d2.y - e2 * d1.y) / det, v = (e2 * d1.x - e1 * d2.x) / det;
    for (std::uint32_t i : {a, b, c}) tu[i] += u, tv[i] += v;
  }
  std::vector<glm::vec4> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec3 nn = mirror(p.normals[i]);
    // Removes the part along the normal, leaving the tangent in the surface's plane.
    glm::vec3 t = tu[i] - nn * glm::dot(nn, tu[i]);
    if (glm::dot(t, t) < 1e-12f) {  // no direction from the triangles: any one across the normal
      // The X axis serves unless the normal nearly lies along it, where the cross product would
      // shrink toward zero; then Y is used.
      t = std::abs(nn.x) < 0.9f ? glm::cross(nn, glm::vec3(1, 0, 0)) : glm::cross(nn, glm::vec3(0, 1, 0));
    }
    t = glm::normalize(t);
    // Records whether cross(normal, tangent) runs with growing v or against it, as it does where
    // the texture is laid on mirrored.
    const float w = glm::dot(glm::cross(nn, t), tv[i]) < 0 ? -1.0f : 1.0f;
    out[i] = glm::vec4(t, w);
  }
  return out;
}

}  // namespace

// Images go first, then nodes with their meshes, the skin and the clips. Images and nodes keep
// their order, so the description's indices serve unchanged in the file. Nothing reaches the disk
// until the last step, so a failed image writes no file.
bool writeGlb(const ModelDesc& model, const std::string& path) {
  Builder b;
  b.g.asset.version = "2.0";
  b.g.asset.generator = "quillon gen-models";
  b.g.buffers.emplace_back();
  // ---- images (PNG in the binary buffer) and textures
  for (const ImageDesc& im : model.images) {
    std::vector<unsigned char> png;
    stbi_write_png_compression_level = 9;
    // Appends because the encoder may deliver the PNG in several pieces. It captures nothing so
    // that it converts to a plain function pointer; the vector arrives through context.
    const auto sink = [](void* context, void* bytes, int size) {
      auto* out = static_cast<std::vector<unsigned char>*>(context);
      out->insert(out->end(), static_cast<unsigned char*>(bytes), static_cast<unsigned char*>(bytes) + size);
    };
    // Four channels with rows of width * 4 bytes, so rgba must hold width * height * 4 bytes.
    if (!stbi_write_png_to_func(sink, &png, im.width, im.height, 4, im.rgba.data(), im.width * 4)) {
      std::fprintf(stderr, "gen-models: cannot encode image %s\n", im.name.c_str());
      return false;
    }
    while (b.data().size() % 4) b.data().push_back(0);
    // An image points straight at its buffer view, so no accessor is made.
    tinygltf::BufferView v;
    v.buffer = 0;
    v.byteOffset = b.data().size();
    v.byteLength = png.size();
    b.data().insert(b.data().end(), png.begin(), png.end());
    b.g.bufferViews.push_back(v);
    tinygltf::Image gi;
    gi.name = im.name;
    gi.mimeType = "image/png";
    gi.bufferView = static_cast<int>(b.g.bufferViews.size()) - 1;
    b.g.images.push_back(gi);
    tinygltf::Texture t;
    // One texture per image in the same order, which lets the materials below use an image index
    // as a texture index.
    t.source = static_cast<int>(b.g.images.size()) - 1;
    // Refers to the single sampler added after this loop.
    t.sampler = 0;
    b.g.textures.push_back(t);
  }
  if (!model.images.empty()) {
    tinygltf::Sampler s;  // repeat both ways, trilinear
    s.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    s.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    b.g.samplers.push_back(s);
  }
  // ---- nodes and meshes
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const NodeDesc& n = model.nodes[i];
    tinygltf::Node gn;
    gn.name = n.name;
    const glm::vec3 t = mirror(n.translation);
    const glm::quat r = mirror(n.rotation);
    // Identity values are glTF's defaults and are left out. Mirroring can turn 0 into -0, which
    // still compares equal.
    if (t != glm::vec3(0.0f)) gn.translation = {t.x, t.y, t.z};
    if (r != glm::quat(1, 0, 0, 0)) gn.rotation = {r.x, r.y, r.z, r.w};
    // Zero is a valid error and gets written; only a negative value means the node carries none.
    if (n.lodError >= 0) {
      tinygltf::Value::Object extras;
      extras["lodError"] = tinygltf::Value(static_cast<double>(n.lodError));
      gn.extras = tinygltf::Value(extras);
    }
    if (!n.parts.empty()) {
      tinygltf::Mesh gm;
      gm.name = n.name;
      for (const MeshPart& p : n.parts) {
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.attributes["POSITION"] = b.vec3s(p.positions, true, true);
        prim.attributes["NORMAL"] = b.vec3s(p.normals, true, false);
        if (!p.uvs.empty())
          prim.attributes["TEXCOORD_0"] =
              b.accessor(p.uvs.data(), p.uvs.size() * 8, p.uvs.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                         TINYGLTF_TYPE_VEC2, TINYGLTF_TARGET_ARRAY_BUFFER);
        if (n.skinned) {
          // Copies, because the model is const and tidyInfluences edits in place. Both lists need
          // one entry per vertex.
          std::vector<glm::u16vec4> joints = p.joints;
          std::vector<glm::vec4> weights = p.weights;
          for (std::size_t k = 0; k < joints.size(); ++k) tidyInfluences(joints[k], weights[k]);
          prim.attributes["JOINTS_0"] =
              b.accessor(joints.data(), joints.size() * 8, joints.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                         TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
          prim.attributes["WEIGHTS_0"] =
              b.accessor(weights.data(), weights.size() * 16, weights.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                         TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
        }
        // Mirroring turns the winding around.
        std::vector<std::uint32_t> idx = p.indices;
        for (std::size_t k = 0; k + 2 < idx.size(); k += 3) std::swap(idx[k + 1], idx[k + 2]);
        // Only a normal map needs tangents. They are computed from the turned idx, not p.indices,
        // and need a texture coordinate and a normal for each position.
        if (p.normalImage >= 0 && !p.uvs.empty()) {
          const std::vector<glm::vec4> t = tangents(p, idx);
          prim.attributes["TANGENT"] = b.accessor(t.data(), t.size() * 16, t.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                  TINYGLTF_TYPE_VEC4, TINYGLTF_TARGET_ARRAY_BUFFER);
        }
        prim.indices = b.accessor(idx.data(), idx.size() * 4, idx.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                  TINYGLTF_TYPE_SCALAR, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        tinygltf::Material mat;
        // The count is read before this primitive is added, so an unnamed first part of node
        // "Mesh" becomes "Mesh_0".
        mat.name = p.material.empty() ? n.name + "_" + std::to_string(gm.primitives.size()) : p.material;
        // The generator's colours are sRGB values; glTF's factors are linear.
        const glm::vec3 base = linear(glm::vec3(p.color)), glow = linear(p.emission);
        mat.pbrMetallicRoughness.baseColorFactor = {base.r, base.g, base.b, p.color.a};
        mat.pbrMetallicRoughness.metallicFactor = p.metallic;
        mat.pbrMetallicRoughness.roughnessFactor = p.roughness;
        // Without texture coordinates the image indices are ignored and the plain factors stand.
        const bool textured = !p.uvs.empty();
        if (textured && p.image >= 0) mat.pbrMetallicRoughness.baseColorTexture.index = p.image;
        if (textured && p.normalImage >= 0) mat.normalTexture.index = p.normalImage;
        if (textured && p.ormImage >= 0) {
          mat.pbrMetallicRoughness.metallicRoughnessTexture.index = p.ormImage;
          mat.occlusionTexture.index = p.ormImage;
        }
        // glTF multiplies the emissive texture by the factor, whose default is black, so a part
        // with no emission of its own gets white to let the image show.
        if (textured && p.emissiveImage >= 0) {
          mat.emissiveTexture.index = p.emissiveImage;
          if (p.emission == glm::vec3(0.0f)) mat.emissiveFactor = {1, 1, 1};
        }
        if (p.emission != glm::vec3(0.0f)) mat.emissiveFactor = {glow.r, glow.g, glow.b};
        mat.doubleSided = p.doubleSided;
        if (p.alphaBlend) mat.alphaMode = "BLEND";
        b.g.materials.push_back(mat);
        prim.material = static_cast<int>(b.g.materials.size()) - 1;
        gm.primitives.push_back(prim);
      }
      b.g.meshes.push_back(gm);
      gn.mesh = static_cast<int>(b.g.meshes.size()) - 1;
      // The model has one skin, added further down, so a skinned node needs model.joints filled.
      if (n.skinned) gn.skin = 0;
    }
    b.g.nodes.push_back(gn);
  }
  tinygltf::Scene scene;
  // glTF lists children on the parent, the reverse of NodeDesc. A second pass, once all nodes
  // exist, lets a child stand before its parent in the list.
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const int parent = model.nodes[i].parent;
    if (parent < 0) scene.nodes.push_back(static_cast<int>(i));
    else b.g.nodes[static_cast<std::size_t>(parent)].children.push_back(static_cast<int>(i));
  }
  b.g.scenes.push_back(scene);
  b.g.defaultScene = 0;
  // ---- the skin: inverse bind matrices of the joints as the file's axes see them
  if (!model.joints.empty()) {
    tinygltf::Skin skin;
    skin.joints = model.joints;
    const glm::mat4 s = glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1));
    std::vector<float> mats;
    for (int j : model.joints) {
      // The mirrored world matrix is s * W * s, and s is its own inverse, so its inverse is s *
      // inverse(W) * s. For a joint at (0.2, 1, 0) this moves the mirrored point (-0.2, 1, 0) to
      // the origin. The nodes' current transforms thus define the bind pose.
      const glm::mat4 inv = s * glm::inverse(model.worldMatrix(j)) * s;
      mats.insert(mats.end(), glm::value_ptr(inv), glm::value_ptr(inv) + 16);
    }
    skin.inverseBindMatrices = b.accessor(mats.data(), mats.size() * 4, model.joints.size(),
                                          TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, 0);
    b.g.skins.push_back(skin);
  }
  // ---- clips
  for (const ClipDesc& c : model.clips) {
    tinygltf::Animation a;
    a.name = c.name;
    for (const ChannelDesc& ch : c.channels) {
      tinygltf::AnimationSampler s;
      // First and last serve as the bounds glTF wants for key times, so times must be non-empty
      // and ascending.
      float tmin = ch.times.front(), tmax = ch.times.back();
      s.input = b.accessor(ch.times.data(), ch.times.size() * 4, ch.times.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                           TINYGLTF_TYPE_SCALAR, 0, false, {tmin}, {tmax});
      std::vector<float> out;
      // The flag picks which list is read; that list needs one value per key time.
      if (ch.translation) {
        for (glm::vec3 p : ch.positions) {
          p = mirror(p);
          out.insert(out.end(), {p.x, p.y, p.z});
        }
        s.output = b.accessor(out.data(), out.size() * 4, ch.positions.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                              TINYGLTF_TYPE_VEC3, 0);
      } else {
        for (glm::quat q : ch.rotations) {
          q = mirror(q);
          // glTF stores w last, unlike the quaternion constructor.
          out.insert(out.end(), {q.x, q.y, q.z, q.w});
        }
        s.output = b.accessor(out.data(), out.size() * 4, ch.rotations.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                              TINYGLTF_TYPE_VEC4, 0);
      }
      s.interpolation = ch.step ? "STEP" : "LINEAR";
      a.samplers.push_back(s);
      tinygltf::AnimationChannel gc;
      // Counts within this clip's own samplers, not across the model.
      gc.sampler = static_cast<int>(a.samplers.size()) - 1;
      gc.target_node = ch.node;
      gc.target_path = ch.translation ? "translation" : "rotation";
      a.channels.push_back(gc);
    }
    b.g.animations.push_back(a);
  }
  tinygltf::TinyGLTF writer;
  // The flags embed images and buffers, turn off pretty printing and choose the binary form,
  // giving one self-contained file.
  if (!writer.WriteGltfSceneToFile(&b.g, path, true, true, false, true)) {
    std::fprintf(stderr, "gen-models: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace gen
