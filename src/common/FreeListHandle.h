// Versioned handles into a FreeList: the slot index and the slot's version when the handle was issued.
// Versions start at 1, so the default handle (0, 0) is never issued and a cleared handle is always stale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kv {

namespace detail {
// Index x -1521134295 + Version with 32-bit wrap-around.
constexpr std::int32_t FreeListHandleHash(std::uint32_t index, std::uint32_t version) noexcept {
    return static_cast<std::int32_t>(index * static_cast<std::uint32_t>(-1521134295) + version);
}

inline std::string FreeListHandleText(const char* typeName, std::uint32_t index, std::uint32_t version) {
    return std::string(typeName) + " { Index = " + std::to_string(index) + ", Version = " + std::to_string(version) + " }";
}
} // namespace detail

struct FreeListHandle {
    std::uint32_t Index = 0;
    std::uint32_t Version = 0;

    // The 64-bit form: version in the high 32 bits, index in the low 32 bits.
    constexpr std::uint64_t Packed() const noexcept { return (std::uint64_t{Version} << 32) | Index; }
    static constexpr FreeListHandle FromPacked(std::uint64_t packed) noexcept {
        return {static_cast<std::uint32_t>(packed), static_cast<std::uint32_t>(packed >> 32)};
    }

    constexpr std::int32_t HashCode() const noexcept { return detail::FreeListHandleHash(Index, Version); }
    std::string ToString() const { return detail::FreeListHandleText("FreeListHandle", Index, Version); }

    friend constexpr bool operator==(const FreeListHandle&, const FreeListHandle&) = default;
};

// The same two fields as a distinct type, for holders that must not be mixed up with owning handles.
struct WeakFreeListHandle {
    std::uint32_t Index = 0;
    std::uint32_t Version = 0;

    constexpr std::int32_t HashCode() const noexcept { return detail::FreeListHandleHash(Index, Version); }
    std::string ToString() const { return detail::FreeListHandleText("WeakFreeListHandle", Index, Version); }

    friend constexpr bool operator==(const WeakFreeListHandle&, const WeakFreeListHandle&) = default;
};

} // namespace kv

template <>
struct std::hash<kv::FreeListHandle> {
    std::size_t operator()(const kv::FreeListHandle& h) const noexcept { return static_cast<std::size_t>(h.HashCode()); }
};

template <>
struct std::hash<kv::WeakFreeListHandle> {
    std::size_t operator()(const kv::WeakFreeListHandle& h) const noexcept {
        return static_cast<std::size_t>(h.HashCode());
    }
};
