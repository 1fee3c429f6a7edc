/*
 * Keeps free slots as a chain through NextFree, headed by firstFree_: Insert pops the head, or
 * appends a slot when the chain is empty, and Remove pushes the slot back under a new version so
 * that older handles stop matching.
 */
#include "common/FreeList.h"

namespace kv {

// firstFree_ starts at 0, so slot 0 must exist before the first Insert, which returns (0, 1).
FreeList<void>::FreeList() : slots_(1) { slots_.Add(Slot{}); }

FreeListHandle FreeList<void>::Insert() {
    if (firstFree_ == detail::NoFreeSlot) {
        auto index = static_cast<std::uint32_t>(slots_.Count());
        slots_.Add(Slot{});
        return {index, 1};
    }
    std::uint32_t index = firstFree_;
    Slot& slot = slots_[static_cast<std::int32_t>(index)];
    firstFree_ = slot.NextFree;
    slot.NextFree = detail::NoFreeSlot;
    return {index, slot.Version};
}

bool FreeList<void>::Contains(FreeListHandle handle) const noexcept {
    return handle.Index < static_cast<std::uint32_t>(slots_.Count()) &&
           slots_[static_cast<std::int32_t>(handle.Index)].Version == handle.Version;
}

std::uint32_t FreeList<void>::Get(FreeListHandle handle) const {
    if (!Contains(handle)) throw InvalidHandleException();
    return handle.Index;
}

void FreeList<void>::Remove(FreeListHandle& handle) {
    Slot& slot = slots_[static_cast<std::int32_t>(Get(handle))];
    slot.NextFree = firstFree_;
    // Bumped on removal, not on reuse, so other copies of the handle go stale at once.
    slot.Version = detail::NextVersion(slot.Version);
    firstFree_ = handle.Index;
    handle = {};
}

} // namespace kv
