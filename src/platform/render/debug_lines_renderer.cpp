// Drawing of the physics debug view: one GL_LINES draw of every collider outline, contact
// normal and navigation mesh edge.
#include "platform/render/debug_lines_renderer.h"

#include <glm/gtc/type_ptr.hpp>

#include "platform/navigation.h"
#include "platform/render/renderer.h"

namespace ql::detail {

namespace {
// Lines from physics and navigation are flattened into one vertex array and drawn in a single call
// with the depth test on. init comes first and needs a current GL context; then collect gathers a
// frame's lines, and draw can be called once per view with the same data. The vertex buffer is
// kept between frames and grows only when the lines outgrow it.
const char* const kVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aColor;
uniform mat4 uViewProj;
out vec3 vColor;
void main() {
  gl_Position = uViewProj * vec4(aPos, 1.0);
  gl_Position.z -= 0.0005 * gl_Position.w;  // over the surfaces they outline
  vColor = aColor;
}
)";
const char* const kFragment = R"(
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";
}  // namespace

bool DebugLinesRenderer::init(std::string* error) {
  program_ = linkProgram(kVertex, kFragment, "", error);
  if (!program_) return false;
  uViewProj_ = glGetUniformLocation(program_, "uViewProj");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  // Each vertex is six floats, position then colour, matching the order in which collect writes
  // them.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  return true;
}

void DebugLinesRenderer::shutdown() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
  // Zeroed names make a second shutdown do nothing and make draw return early.
  vbo_ = vao_ = program_ = 0;
  // The capacity goes with the buffer, so the first draw after another init allocates storage
  // again.
  capacity_ = 0;
}

void DebugLinesRenderer::collect() {
  lines_.clear();
  if (!Engine::exists()) return;
  Engine& engine = Engine::current();
  PhysicsWorld::of(engine).debugLines(lines_);
  NavigationSystem::of(engine).debugLines(lines_);
  upload_.clear();
  // Two end points of six floats each make 12 floats a line.
  upload_.reserve(lines_.size() * 12);
  for (const DebugLine& l : lines_)
    for (const glm::vec3& p : {l.a, l.b})
      upload_.insert(upload_.end(), {p.x, p.y, p.z, l.color.r, l.color.g, l.color.b});
}

void DebugLinesRenderer::draw(const glm::mat4& viewProj) {
  if (upload_.empty() || !program_) return;
  const std::size_t bytes = upload_.size() * sizeof(float);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  if (bytes > capacity_) {
    // At least doubling keeps slowly growing line counts from reallocating each time: from 1000
    // bytes, a need of 1200 allocates 2000.
    capacity_ = std::max(bytes, capacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), upload_.data());
  glUseProgram(program_);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Lines leave the depth buffer as it was, so they do not hide what is drawn later; writing is
  // switched back on at the end.
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glBindVertexArray(vao_);
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(upload_.size() / 6));
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
}

}  // namespace ql::detail
