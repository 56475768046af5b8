// GPU objects whose owners died: queued on the main thread and freed by the window at the
// next frame (owners may die when no GL context is current).
#pragma once

#include <vector>

#include <cstdint>

namespace ql::detail {
// Each GL context gets a new number; handles made in another context are stale.
std::uint64_t contextGeneration();
// Starts a new generation and forgets what was queued for the old context.
std::uint64_t newContextGeneration();
// Queue handles made in context generation `context` (stale ones are dropped).
void freeMeshBuffers(unsigned vao, unsigned vbo, unsigned ebo, std::uint64_t context);
void freeTexture(unsigned id, std::uint64_t context);
struct GpuGarbage {
  std::vector<unsigned> vaos, buffers, textures;
};
// Takes everything queued so far.
GpuGarbage takeGpuGarbage();
}  // namespace ql::detail
