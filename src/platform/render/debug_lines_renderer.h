// The window's physics debug view (internal): colliders, contact points and the navigation
// mesh as coloured lines over each camera's view (F4 switches it).
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/physics.h"

namespace ql::detail {

class DebugLinesRenderer {
 public:
  bool init(std::string* error);
  void shutdown();
  // Gathers the lines once a frame from the current engine's physics world and navigation.
  void collect();
  // Draws them over what the camera pass left (depth tested against it, not written).
  void draw(const glm::mat4& viewProj);
  std::size_t lineCount() const { return lines_.size(); }

 private:
  GLuint program_ = 0, vao_ = 0, vbo_ = 0;
  GLint uViewProj_ = -1;
  std::size_t capacity_ = 0;  // bytes
  std::vector<DebugLine> lines_;
  std::vector<float> upload_;
};

}  // namespace ql::detail
