// Slot allocators handing out versioned handles. FreeList<T> stores a value per slot; FreeList<> (the plain list)
// allocates indices only, for users that keep their data in parallel arrays. Freed slots are reused last-freed-first.
// Neither is thread-safe.
#pragma once

#include "common/ArrayBuilder.h"
#include "common/Errors.h"
#include "common/FreeListHandle.h"
#include "common/RefOption.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace kv {

namespace detail {
inline constexpr std::uint32_t NoFreeSlot = 0xFFFFFFFFu;

// Freeing a slot bumps its version; 0 is skipped on wrap so the cleared handle (0, 0) never becomes live.
constexpr std::uint32_t NextVersion(std::uint32_t version) noexcept { return version == 0xFFFFFFFFu ? 1u : version + 1u; }
} // namespace detail

template <typename T = void>
class FreeList {
public:
    struct Slot {
        std::uint32_t NextFree = detail::NoFreeSlot; // next free slot; none for occupied slots and the chain's end
        std::uint32_t Version = 1;
        T Value{};
    };

    // What Set did: replaced a live slot's value (OldValue) or inserted into a new slot (NewHandle).
    struct SetResult {
        std::optional<T> OldValue;
        std::optional<FreeListHandle> NewHandle;
    };

    // Starts with one free slot of version 1.
    FreeList() : slots_(1) { slots_.Add(Slot{}); }

    std::int32_t Count() const noexcept { return slots_.Count(); }
    const ArrayBuilder<Slot>& Slots() const noexcept { return slots_; }
    std::uint32_t FirstFree() const noexcept { return firstFree_; }

    FreeListHandle Insert(T value) {
        if (firstFree_ == detail::NoFreeSlot) {
            auto index = static_cast<std::uint32_t>(slots_.Count());
            slots_.Add(Slot{detail::NoFreeSlot, 1, std::move(value)});
            return {index, 1};
        }
        std::uint32_t index = firstFree_;
        Slot& slot = slots_[static_cast<std::int32_t>(index)];
        firstFree_ = slot.NextFree;
        slot.NextFree = detail::NoFreeSlot;
        slot.Value = std::move(value);
        return {index, slot.Version};
    }

    // Empty for a stale or out-of-range handle; never throws.
    RefOption<T> Get(FreeListHandle handle) noexcept {
        Slot* slot = Find(handle);
        return slot ? RefOption<T>::Some(slot->Value) : RefOption<T>::None();
    }
    RefOption<const T> Get(FreeListHandle handle) const noexcept {
        const Slot* slot = const_cast<FreeList*>(this)->Find(handle);
        return slot ? RefOption<const T>::Some(slot->Value) : RefOption<const T>::None();
    }

    // Replaces the value of a live handle, or inserts the value when the handle is stale.
    SetResult Set(FreeListHandle handle, T value) {
        Slot& slot = SlotAt(handle.Index);
        if (slot.Version == handle.Version) return {std::exchange(slot.Value, std::move(value)), std::nullopt};
        return {std::nullopt, Insert(std::move(value))};
    }

    // Frees the handle's slot and returns its value. A stale handle is rejected: freeing a free slot again would
    // link it into the free chain twice and let two later inserts share one slot.
    T Remove(FreeListHandle handle) {
        Slot& slot = SlotAt(handle.Index);
        if (slot.Version != handle.Version) throw InvalidHandleException();
        slot.NextFree = firstFree_;
        slot.Version = detail::NextVersion(slot.Version);
        firstFree_ = handle.Index;
        return std::exchange(slot.Value, T{});
    }

private:
    Slot* Find(FreeListHandle handle) noexcept {
        if (handle.Index >= static_cast<std::uint32_t>(slots_.Count())) return nullptr;
        Slot& slot = slots_[static_cast<std::int32_t>(handle.Index)];
        return slot.Version == handle.Version ? &slot : nullptr;
    }

    Slot& SlotAt(std::uint32_t index) {
        if (index >= static_cast<std::uint32_t>(slots_.Count())) throw IndexOutOfRangeException();
        return slots_[static_cast<std::int32_t>(index)];
    }

    ArrayBuilder<Slot> slots_;
    std::uint32_t firstFree_ = 0;
};

// The plain list: indices and versions only.
template <>
class FreeList<void> {
public:
    struct Slot {
        std::uint32_t NextFree = detail::NoFreeSlot;
        std::uint32_t Version = 1;
    };

    FreeList();

    std::int32_t Count() const noexcept { return slots_.Count(); }
    const ArrayBuilder<Slot>& Slots() const noexcept { return slots_; }
    std::uint32_t FirstFree() const noexcept { return firstFree_; }

    FreeListHandle Insert();
    // The handle's index; InvalidHandleException when the handle is stale or out of range.
    std::uint32_t Get(FreeListHandle handle) const;
    bool Contains(FreeListHandle handle) const noexcept;
    // Frees the handle's slot (validated as Get does) and clears the caller's handle to (0, 0).
    void Remove(FreeListHandle& handle);

private:
    ArrayBuilder<Slot> slots_;
    std::uint32_t firstFree_ = 0;
};

} // namespace kv
