// A texture rented from a pool; disposing it (or letting it go) returns the texture, once.
#pragma once

#include "graphics/core/ResourcePool.h"
#include "platform/gpu/GpuResources.h"

#include <utility>

namespace kv::graphics {

// Both pointers are borrowed: the pool owns the texture, so it has to outlive this handle.
// Declaring the moves removes copying, which keeps two handles from returning the same rental.
class PooledTexture {
public:
    PooledTexture() = default;
    PooledTexture(ResourcePool<platform::Texture>& pool, platform::Texture& texture) : pool_(&pool), texture_(&texture) {}
    PooledTexture(PooledTexture&& other) noexcept
        : pool_(std::exchange(other.pool_, nullptr)), texture_(std::exchange(other.texture_, nullptr)) {}
    // Gives back the texture held so far before taking the other's. Without the self check, a
    // self-move would return the texture and leave the handle empty.
    PooledTexture& operator=(PooledTexture&& other) noexcept {
        if (this != &other) {
            Dispose();
            pool_ = std::exchange(other.pool_, nullptr);
            texture_ = std::exchange(other.texture_, nullptr);
        }
        return *this;
    }
    ~PooledTexture() { Dispose(); }

    static PooledTexture Rent(ResourcePool<platform::Texture>& pool) { return {pool, pool.Rent()}; }

    // Null once disposed.
    platform::Texture* Texture() const { return texture_; }
    // Nulling both pointers turns a second call, or the destructor after it, into a no-op.
    void Dispose() {
        if (pool_ && texture_) pool_->Return(*texture_);
        pool_ = nullptr;
        texture_ = nullptr;
    }

private:
    ResourcePool<platform::Texture>* pool_ = nullptr;
    platform::Texture* texture_ = nullptr;
};

} // namespace kv::graphics
