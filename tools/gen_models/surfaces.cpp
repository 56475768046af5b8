// Embedding the shared material sets in a model.
#include "surfaces.h"

#include <cstdio>
#include <cstdlib>

#include "materials.h"

namespace gen {

void wear(ModelDesc& model, MeshPart& part, const std::string& set, int size) {
  const std::string base = set + "_basecolor";
  int first = -1;
  for (std::size_t i = 0; i < model.images.size(); ++i)
    if (model.images[i].name == base) first = static_cast<int>(i);
  if (first < 0) {
    MaterialImages m;
    if (!makeMaterial(set, size, m)) {
      std::fprintf(stderr, "gen-models: no material set \"%s\"\n", set.c_str());
      std::exit(1);
    }
    first = static_cast<int>(model.images.size());
    model.images.push_back({base, size, size, std::move(m.basecolor)});
    model.images.push_back({set + "_normal", size, size, std::move(m.normal)});
    model.images.push_back({set + "_orm", size, size, std::move(m.orm)});
  }
  part.image = first;
  part.normalImage = first + 1;
  part.ormImage = first + 2;
  // The ORM texture holds roughness and metal and the factors multiply it: metal may show only
  // in the metal sets (a reader that skips the texture then still sees cloth and wood as such).
  part.roughness = 1.0f;
  part.metallic = set == "bare_metal" || set == "painted_metal" ? 1.0f : 0.0f;
  if (part.material.empty()) part.material = set;
}

}  // namespace gen
