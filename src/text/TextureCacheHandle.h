// The handle of one bitmap in the renderer's texture cache: a free-list handle, valid when its version is not 0.
#pragma once

#include "common/FreeListHandle.h"

namespace kv::text {

struct TextureCacheHandle {
    FreeListHandle Value;

    constexpr bool IsValid() const noexcept { return Value.Version != 0; }
    friend constexpr bool operator==(const TextureCacheHandle&, const TextureCacheHandle&) = default;
};

} // namespace kv::text
