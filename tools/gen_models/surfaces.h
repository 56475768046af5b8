// The material sets of tools/gen_textures embedded in a model: a part wears one by name, its
// colour factor tinting the set's base colour.
#pragma once

#include <string>

#include "glb_writer.h"

namespace gen {

// Gives `part` the set's base colour, normal and ORM textures (added to the model once per
// name, at size x size) with the given factors; the part needs texture coordinates.
void wear(ModelDesc& model, MeshPart& part, const std::string& set, int size = 128);

}  // namespace gen
