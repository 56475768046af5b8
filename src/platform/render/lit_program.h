// LitProgram: one linked variant of the lit shader and its uniform locations, shared by the
// scene's meshes and the skinned meshes.
#pragma once

#include <GL/glcorearb.h>

#include <string>

namespace ql::detail {

struct LitProgram {
  GLuint id = 0;
  GLint viewProj = -1, lightViewProj = -1, lightDir = -1, lightColor = -1, ambient = -1, fogColor = -1,
        fogRange = -1, cameraPos = -1, shadowParams = -1;
};

// Links a lit variant into p, finds its uniforms and puts its samplers uTex and uShadow on
// texture units 0 and 1, leaving the program in use; false and *error on failure.
bool linkLitProgram(LitProgram& p, const char* vs, const char* fs, const std::string& defines, std::string* error);

}  // namespace ql::detail
