#include "engine/EntityGroup.h"

#include "common/Errors.h"

namespace kv::engine {

EntityLocation EntityGroupBase::Add(Entity* entity, EntityBucket bucket) {
    auto& list = List(bucket);
    list.push_back(entity);
    return {bucket, static_cast<std::uint32_t>(list.size() - 1)};
}

EntityGroupBase::Displaced EntityGroupBase::Remove(EntityLocation location) {
    auto& list = List(location.Bucket);
    std::size_t i = location.Index;
    if (i >= list.size()) throw IndexOutOfRangeException();
    if (i + 1 == list.size()) {
        list.pop_back();
        return {};
    }
    list[i] = list.back();
    list.pop_back();
    return {list[i], location};
}

EntityGroupBase::MoveResult EntityGroupBase::Move(EntityLocation location, EntityBucket bucket) {
    if (location.Bucket == bucket) return {location, {}};
    Entity* entity = At(location);
    Displaced displaced = Remove(location);
    return {Add(entity, bucket), displaced};
}

void EntityGroupBase::Clear() {
    for (auto& l : lists_) l.clear();
}

} // namespace kv::engine
