// GPU objects whose owners died: queued on the main thread and freed by the window at the
// next frame (owners may die when no GL context is current).
#pragma once

#include <vector>

namespace ql::detail {
void freeMeshBuffers(unsigned vao, unsigned vbo, unsigned ebo);
void freeTexture(unsigned id);
struct GpuGarbage {
  std::vector<unsigned> vaos, buffers, textures;
};
// Takes everything queued so far.
GpuGarbage takeGpuGarbage();
}  // namespace ql::detail
