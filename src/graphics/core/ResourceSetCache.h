// GPU resource sets kept by their contents (a layout and up to four resources), so each distinct combination is made
// once; sets not made in the last 5 seconds are dropped at the next eviction and made again when used.
#pragma once

#include "common/FrameStamp.h"
#include "platform/gpu/ResourceFactory.h"

#include <array>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kv::graphics {

struct ResourceSetKey {
    platform::ResourceLayout* Layout = nullptr;
    std::array<platform::BindableResource*, 6> Resources{};

    // Filled from the first: the count ends before the first absent resource (at least 1).
    std::size_t ResourceCount() const;
    friend bool operator==(const ResourceSetKey&, const ResourceSetKey&) = default;
};

struct ResourceSetKeyHash {
    std::size_t operator()(const ResourceSetKey& key) const noexcept;
};

class ResourceSetCache {
public:
    static constexpr std::int64_t EvictionSeconds = 5;

    explicit ResourceSetCache(platform::ResourceFactory& factory);
    ResourceSetCache(const ResourceSetCache&) = delete;
    ResourceSetCache& operator=(const ResourceSetCache&) = delete;

    struct CacheEntry {
        std::unique_ptr<platform::ResourceSet> Set;
        FrameStamp Created;
    };

    // A hit keeps the set's creation stamp.
    platform::ResourceSet& GetResourceSet(const ResourceSetKey& key);

    // Stores the frame's stamp; runs the eviction when 5 seconds or more have passed since the last one.
    void SetFrameStamp(const FrameStamp& stamp);
    // Drops every set made 5 seconds or more before the current stamp.
    void Evict();
    // Drops every set that holds the resource; its owner calls this before destroying it, so a later resource at the
    // same address never meets a set of the old one.
    void Forget(const platform::BindableResource& resource);
    void Dispose();

    std::size_t Count() const { return map_.size(); }
    const FrameStamp& LastEviction() const { return lastEviction_; }

private:
    platform::ResourceFactory& factory_;
    std::unordered_map<ResourceSetKey, CacheEntry, ResourceSetKeyHash> map_;
    std::vector<ResourceSetKey> evictList_;
    // The last set handed out: runs of draws share their bindings. Cleared whenever a set may be dropped.
    ResourceSetKey lastKey_;
    platform::ResourceSet* lastSet_ = nullptr;
    FrameStamp lastEviction_{0, 0};
    FrameStamp current_{0, 0};
};

} // namespace kv::graphics
