/*
 * Keeps entities in two dense lists without owning them, and reports which entity a removal
 * shifted so that the caller can correct the location it stores.
 */
#include "engine/EntityGroup.h"


namespace kv::engine {

std::string EntityLocation::ToString() const {
    return std::string("EntityLocation { Bucket = ") + (Bucket == EntityBucket::Active ? "Active" : "Inactive") +
           ", Index = " + std::to_string(Index) + " }";
}

EntityLocation EntityGroupBase::Add(Entity* entity, EntityBucket bucket) {
    auto& list = List(bucket);
    list.Add(entity);
    return {bucket, static_cast<std::uint32_t>(list.Count() - 1)};
}

// Removing index 1 from [a, b, c, d] leaves [a, d, c] and returns d with index 1; removing index 3
// moves nothing.
EntityGroupBase::Displaced EntityGroupBase::Remove(EntityLocation location) {
    auto& list = List(location.Bucket);
    auto i = static_cast<std::int32_t>(location.Index);
    bool last = i + 1 == list.Count();
    list.SwapRemove(i);  // raises on an index past the end
    if (last) return {};
    return {list[i], location};
}

EntityGroupBase::MoveResult EntityGroupBase::Move(EntityLocation location, EntityBucket bucket) {
    if (location.Bucket == bucket) return {location, {}};
    // Read before Remove, which may put another entity into this slot.
    Entity* entity = At(location);
    Displaced displaced = Remove(location);
    return {Add(entity, bucket), displaced};
}

void EntityGroupBase::Clear() {
    for (auto& l : lists_) l = ArrayBuilder<Entity*>(4);
}

} // namespace kv::engine
