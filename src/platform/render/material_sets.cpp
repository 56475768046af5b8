// Material sets of the build's content (three pictures per name) and world-scaled texture
// coordinates for level geometry. Nothing here touches the GPU: headless runs load them too.
#include <cmath>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "platform/render.h"
#include "platform/web.h"

namespace ql {

namespace {
// A set's name becomes part of a path: letters, digits, '_' and '-' only, so a level file
// cannot point outside the textures folder.
bool validSetName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

TexturePtr loadPicture(const std::string& path, std::string* error) {
  std::string bytes, why;
  constexpr std::size_t kMaxBytes = 64u << 20;
  if (!readFile(path, bytes, &why, kMaxBytes)) {
    if (error) *error = fmt::format("{}: cannot read ({})", path, why);
    return nullptr;
  }
  TexturePtr t = Texture::fromBytes(bytes, &why);
  if (!t) {
    if (error) *error = fmt::format("{}: {}", path, why);
    return nullptr;
  }
  t->name = path;
  return t;
}
}  // namespace

std::shared_ptr<const Material> materialSet(const std::string& name, std::string* error) {
  if (!validSetName(name)) {
    if (error) *error = fmt::format("material \"{}\": names are letters, digits, '_' and '-'", name);
    return nullptr;
  }
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const Material>> cache;
  const std::string base = contentPath() + "/textures/" + name;
  std::lock_guard lock(mutex);
  if (auto it = cache.find(base); it != cache.end()) return it->second;
  auto m = std::make_shared<Material>();
  m->texture = loadPicture(base + "_basecolor.png", error);
  if (!m->texture) return nullptr;
  m->normalTexture = loadPicture(base + "_normal.png", error);
  if (!m->normalTexture) return nullptr;
  m->metallicRoughnessTexture = loadPicture(base + "_orm.png", error);
  if (!m->metallicRoughnessTexture) return nullptr;
  m->occlusionTexture = m->metallicRoughnessTexture;
  m->metallic = 1.0f;
  m->roughness = 1.0f;
  cache.emplace(base, m);
  return m;
}

std::shared_ptr<Mesh> withWorldUvs(const Mesh& mesh, glm::vec3 scale, float metresPerRepeat) {
  const float k = metresPerRepeat > 0 ? 1.0f / metresPerRepeat : 1.0f;
  const auto project = [&](const Mesh& from) {
    auto m = std::make_shared<Mesh>();
    m->name = from.name;
    m->indices = from.indices;
    m->vertices = from.vertices;
    m->doubleSided = from.doubleSided;
    m->lodError = from.lodError;
    for (Vertex& v : m->vertices) {
      const glm::vec3 p = v.position * scale * k;
      const glm::vec3 n = glm::abs(v.normal * glm::sign(scale));
      // u runs along the face's horizontal axis, v upwards (or along Z on floors), so a
      // brick course stays level on every wall.
      if (n.y >= n.x && n.y >= n.z) {
        v.uv = {p.x, p.z};
      } else if (n.x >= n.z) {
        v.uv = {p.z * (v.normal.x < 0 ? -1.0f : 1.0f), -p.y};
      } else {
        v.uv = {p.x * (v.normal.z > 0 ? -1.0f : 1.0f), -p.y};
      }
    }
    return m;
  };
  std::shared_ptr<Mesh> out = project(mesh);
  if (mesh.lodVersion == mesh.version) {
    for (const MeshPtr& level : mesh.lods) out->lods.push_back(project(*level));
    out->lodVersion = out->version;
  }
  return out;
}

}  // namespace ql
