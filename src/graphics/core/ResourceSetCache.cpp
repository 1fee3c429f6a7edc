/*
 * Finds a GPU resource set by its layout and resources, creating it on the first request and
 * stamping it with the current frame. Advancing the stamp is what triggers eviction, which goes by
 * age since creation, not by last use. Eviction, forgetting a resource and disposal all destroy
 * sets, so a returned reference must not be kept across them.
 */
#include "graphics/core/ResourceSetCache.h"

#include "common/Clock.h"

#include <functional>

namespace kv::graphics {

// Slot 0 is counted even when null; {a, b, null, c} gives 2, so c would not be bound.
std::size_t ResourceSetKey::ResourceCount() const {
    std::size_t n = 1;
    while (n < Resources.size() && Resources[n]) ++n;
    return n;
}

std::size_t ResourceSetKeyHash::operator()(const ResourceSetKey& key) const noexcept {
    std::size_t h = std::hash<const void*>{}(key.Layout);
    for (const platform::BindableResource* r : key.Resources)
        h ^= std::hash<const void*>{}(r) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

ResourceSetCache::ResourceSetCache(platform::ResourceFactory& factory) : factory_(factory) { map_.reserve(512); }

platform::ResourceSet& ResourceSetCache::GetResourceSet(const ResourceSetKey& key) {
    if (lastSet_ && key == lastKey_) return *lastSet_;
    platform::ResourceSet* set = nullptr;
    if (auto it = map_.find(key); it != map_.end()) {
        set = it->second.Set.get();
    } else {
        platform::ResourceSetDescription description;
        description.Layout = key.Layout;
        description.BoundResources.assign(key.Resources.begin(), key.Resources.begin() + key.ResourceCount());
        CacheEntry entry{factory_.CreateResourceSet(description), current_};
        // The pointer survives a rehash of the map, since the set itself is held through a
        // unique_ptr.
        set = map_.emplace(key, std::move(entry)).first->second.Set.get();
    }
    lastKey_ = key;
    lastSet_ = set;
    return *set;
}

void ResourceSetCache::SetFrameStamp(const FrameStamp& stamp) {
    current_ = stamp;
    if (current_.StopwatchTicks - lastEviction_.StopwatchTicks >= EvictionSeconds * Clock::TicksPerSecond) Evict();
}

void ResourceSetCache::Evict() {
    // With the stamp at 12 seconds the limit is 7: a set made at 7 goes, one made at 8 stays until
    // a later eviction.
    const std::int64_t limit = current_.StopwatchTicks - EvictionSeconds * Clock::TicksPerSecond;
    // Keys are copied out first, because erasing inside this loop would invalidate its iterator.
    for (const auto& [key, entry] : map_)
        if (entry.Created.StopwatchTicks <= limit) evictList_.push_back(key);
    for (const ResourceSetKey& key : evictList_) map_.erase(key);
    evictList_.clear();
    lastSet_ = nullptr;
    lastEviction_ = current_;
}

void ResourceSetCache::Forget(const platform::BindableResource& resource) {
    lastSet_ = nullptr;
    std::erase_if(map_, [&](const auto& item) {
        for (const platform::BindableResource* r : item.first.Resources)
            if (r == &resource) return true;
        return false;
    });
}

void ResourceSetCache::Dispose() {
    lastSet_ = nullptr;
    map_.clear();
    evictList_.clear();
}

} // namespace kv::graphics
