// A list of live components that each know their slot in it: adding and removing cost O(1)
// (the last entry moves into the freed slot), so a registry of renderers or animators stays
// cheap however often they are enabled and disabled.
#pragma once

#include <cstddef>
#include <vector>

namespace ql::detail {

template <class T>
class SlotList {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // slotOf(item) is the item's own slot field.
  template <class SlotOf>
  void add(T* item, SlotOf slotOf) {
    if (slotOf(item) != kNone) return;
    slotOf(item) = items_.size();
    items_.push_back(item);
  }
  template <class SlotOf>
  void remove(T* item, SlotOf slotOf) {
    const std::size_t slot = slotOf(item);
    if (slot == kNone) return;
    items_[slot] = items_.back();
    slotOf(items_[slot]) = slot;
    items_.pop_back();
    slotOf(item) = kNone;
  }
  const std::vector<T*>& items() const { return items_; }

 private:
  std::vector<T*> items_;
};

}  // namespace ql::detail
