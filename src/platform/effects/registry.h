// The lists of live effect components the renderer walks (internal to effects/).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/effects.h"

namespace ql::detail {

// Every enabled component of type T on an active object; added in onEnable, removed in
// onDisable by swapping with the last, so both are O(1).
template <class T>
struct EffectRegistry {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static std::vector<T*>& list() {
    static std::vector<T*> r;
    return r;
  }
  static void add(T* self) {
    if (self->slot_ != kNone) return;
    self->slot_ = list().size();
    list().push_back(self);
  }
  static void remove(T* self) {
    if (self->slot_ == kNone) return;
    auto& r = list();
    r[self->slot_] = r.back();
    r[self->slot_]->slot_ = self->slot_;
    r.pop_back();
    self->slot_ = kNone;
  }
};

}  // namespace ql::detail
