// Writing a ModelDesc as .glb: one buffer, accessors per attribute, a material per part, one
// skin over the model's joints and the clips, all mirrored across X into glTF's axes.
#include "glb_writer.h"

#include <cstdio>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <tiny_gltf.h>

namespace gen {

int ModelDesc::addNode(std::string name, int parent, glm::vec3 t, glm::quat r) {
  NodeDesc n;
  n.name = std::move(name);
  n.parent = parent;
  n.translation = t;
  n.rotation = r;
  nodes.push_back(std::move(n));
  return static_cast<int>(nodes.size()) - 1;
}

int ModelDesc::find(const std::string& name) const {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].name == name) return static_cast<int>(i);
  return -1;
}

glm::mat4 ModelDesc::worldMatrix(int node) const {
  glm::mat4 m(1.0f);
  for (int n = node; n >= 0; n = nodes[static_cast<std::size_t>(n)].parent) {
    const NodeDesc& d = nodes[static_cast<std::size_t>(n)];
    m = glm::translate(glm::mat4(1.0f), d.translation) * glm::mat4_cast(d.rotation) * m;
  }
  return m;
}

namespace {

glm::vec3 mirror(glm::vec3 v) { return {-v.x, v.y, v.z}; }
glm::quat mirror(glm::quat q) { return glm::quat(q.w, q.x, -q.y, -q.z); }

struct Builder {
  tinygltf::Model g;
  std::vector<unsigned char>& data() { return g.buffers[0].data; }

  // Appends raw bytes as a buffer view (aligned to 4) and an accessor over it.
  int accessor(const void* bytes, std::size_t size, std::size_t count, int componentType, int type, int target,
               bool normalized = false, const std::vector<double>& mn = {}, const std::vector<double>& mx = {}) {
    while (data().size() % 4) data().push_back(0);
    tinygltf::BufferView v;
    v.buffer = 0;
    v.byteOffset = data().size();
    v.byteLength = size;
    if (target) v.target = target;
    const auto* p = static_cast<const unsigned char*>(bytes);
    data().insert(data().end(), p, p + size);
    g.bufferViews.push_back(v);
    tinygltf::Accessor a;
    a.bufferView = static_cast<int>(g.bufferViews.size()) - 1;
    a.componentType = componentType;
    a.count = count;
    a.type = type;
    a.normalized = normalized;
    a.minValues = mn;
    a.maxValues = mx;
    g.accessors.push_back(a);
    return static_cast<int>(g.accessors.size()) - 1;
  }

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
    if (bounds) mn = {lo.x, lo.y, lo.z}, mx = {hi.x, hi.y, hi.z};
    return accessor(f.data(), f.size() * 4, v.size(), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                    TINYGLTF_TARGET_ARRAY_BUFFER, false, mn, mx);
  }
};

}  // namespace

bool writeGlb(const ModelDesc& model, const std::string& path) {
  Builder b;
  b.g.asset.version = "2.0";
  b.g.asset.generator = "quillon gen-models";
  b.g.buffers.emplace_back();
  // ---- images and textures
  for (const ImageDesc& im : model.images) {
    tinygltf::Image gi;
    gi.name = im.name;
    gi.width = im.width;
    gi.height = im.height;
    gi.component = 4;
    gi.bits = 8;
    gi.pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    gi.image = im.rgba;
    gi.mimeType = "image/png";
    b.g.images.push_back(gi);
    tinygltf::Texture t;
    t.source = static_cast<int>(b.g.images.size()) - 1;
    b.g.textures.push_back(t);
  }
  // ---- nodes and meshes
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const NodeDesc& n = model.nodes[i];
    tinygltf::Node gn;
    gn.name = n.name;
    const glm::vec3 t = mirror(n.translation);
    const glm::quat r = mirror(n.rotation);
    if (t != glm::vec3(0.0f)) gn.translation = {t.x, t.y, t.z};
    if (r != glm::quat(1, 0, 0, 0)) gn.rotation = {r.x, r.y, r.z, r.w};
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
          prim.attributes["TEXCOORD_0"] = b.accessor(p.uvs.data(), p.uvs.size() * 8, p.uvs.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                     TINYGLTF_TYPE_VEC2, TINYGLTF_TARGET_ARRAY_BUFFER);
        if (n.skinned) {
          prim.attributes["JOINTS_0"] = b.accessor(p.joints.data(), p.joints.size() * 8, p.joints.size(),
                                                   TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4,
                                                   TINYGLTF_TARGET_ARRAY_BUFFER);
          prim.attributes["WEIGHTS_0"] = b.accessor(p.weights.data(), p.weights.size() * 16, p.weights.size(),
                                                    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4,
                                                    TINYGLTF_TARGET_ARRAY_BUFFER);
        }
        // Mirroring turns the winding around.
        std::vector<std::uint32_t> idx = p.indices;
        for (std::size_t k = 0; k + 2 < idx.size(); k += 3) std::swap(idx[k + 1], idx[k + 2]);
        prim.indices = b.accessor(idx.data(), idx.size() * 4, idx.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                  TINYGLTF_TYPE_SCALAR, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        tinygltf::Material mat;
        mat.name = n.name + "_" + std::to_string(gm.primitives.size());
        mat.pbrMetallicRoughness.baseColorFactor = {p.color.r, p.color.g, p.color.b, p.color.a};
        mat.pbrMetallicRoughness.metallicFactor = 0.0;
        mat.pbrMetallicRoughness.roughnessFactor = 0.8;
        if (p.image >= 0) mat.pbrMetallicRoughness.baseColorTexture.index = p.image;
        if (p.emission != glm::vec3(0.0f)) mat.emissiveFactor = {p.emission.r, p.emission.g, p.emission.b};
        mat.doubleSided = p.doubleSided;
        if (p.alphaBlend) mat.alphaMode = "BLEND";
        b.g.materials.push_back(mat);
        prim.material = static_cast<int>(b.g.materials.size()) - 1;
        gm.primitives.push_back(prim);
      }
      b.g.meshes.push_back(gm);
      gn.mesh = static_cast<int>(b.g.meshes.size()) - 1;
      if (n.skinned) gn.skin = 0;
    }
    b.g.nodes.push_back(gn);
  }
  tinygltf::Scene scene;
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const int parent = model.nodes[i].parent;
    if (parent < 0)
      scene.nodes.push_back(static_cast<int>(i));
    else
      b.g.nodes[static_cast<std::size_t>(parent)].children.push_back(static_cast<int>(i));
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
      const glm::mat4 inv = s * glm::inverse(model.worldMatrix(j)) * s;
      mats.insert(mats.end(), glm::value_ptr(inv), glm::value_ptr(inv) + 16);
    }
    skin.inverseBindMatrices = b.accessor(mats.data(), mats.size() * 4, model.joints.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                                          TINYGLTF_TYPE_MAT4, 0);
    b.g.skins.push_back(skin);
  }
  // ---- clips
  for (const ClipDesc& c : model.clips) {
    tinygltf::Animation a;
    a.name = c.name;
    for (const ChannelDesc& ch : c.channels) {
      tinygltf::AnimationSampler s;
      float tmin = ch.times.front(), tmax = ch.times.back();
      s.input = b.accessor(ch.times.data(), ch.times.size() * 4, ch.times.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                           TINYGLTF_TYPE_SCALAR, 0, false, {tmin}, {tmax});
      std::vector<float> out;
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
          out.insert(out.end(), {q.x, q.y, q.z, q.w});
        }
        s.output = b.accessor(out.data(), out.size() * 4, ch.rotations.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                              TINYGLTF_TYPE_VEC4, 0);
      }
      s.interpolation = ch.step ? "STEP" : "LINEAR";
      a.samplers.push_back(s);
      tinygltf::AnimationChannel gc;
      gc.sampler = static_cast<int>(a.samplers.size()) - 1;
      gc.target_node = ch.node;
      gc.target_path = ch.translation ? "translation" : "rotation";
      a.channels.push_back(gc);
    }
    b.g.animations.push_back(a);
  }
  tinygltf::TinyGLTF writer;
  if (!writer.WriteGltfSceneToFile(&b.g, path, true, true, false, true)) {
    std::fprintf(stderr, "gen-models: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace gen
