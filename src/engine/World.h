// The entities of one game process: by identity, alias and creating script context, and in the typed groups that
// the frame loop walks; with the bucket moves and removals that built-ins request, applied once per frame.
#pragma once

#include "common/SmallList.h"
#include "engine/EntityGroup.h"
#include "engine/OrderedMap.h"
#include "engine/entities/Entity.h"
#include "engine/entities/EntityId.h"
#include "script/primitives/EntityPath.h"
#include "script/primitives/EntityQuery.h"

#include <concepts>
#include <cstdint>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::graphics {
class RenderItem;
class ColorSource;
class Image;
}

namespace kv::engine {

class VmThread;
struct GameLoadingContext;
class GameSavingContext;
struct WorldSaveData;
class Sound;

class World {
public:
    struct EntityRec {
        std::unique_ptr<Entity> Owned;
        EntityGroupBase* Group = nullptr;
        EntityLocation Location;
        bool IsEnabled() const { return Location.Bucket == EntityBucket::Active; }
        // "EntityRec { Entity = <path>, Group = <group>, Location = <location>, IsEnabled = True }"
        std::string ToString() const;
    };

    // What a creation needs: the parent (or null), the context and the new id.
    struct CreateTarget {
        Entity* Parent = nullptr;
        std::uint32_t Context = 0;
        EntityId Id;
    };

    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The id a path names in a script context; the default id when an alias in it is unknown.
    EntityId ResolvePath(std::uint32_t context, const script::EntityPath& path) const;
    Entity* Get(const EntityId& id) const;
    Entity* GetByPath(std::uint32_t context, const script::EntityPath& path) const {
        return Get(ResolvePath(context, path));
    }
    // Fails when the path does not resolve or names a parent that does not exist.
    std::optional<CreateTarget> ResolveForCreate(std::uint32_t context, const script::EntityPath& path) const;
    // The same from path texts, which are parsed first (raising the path errors).
    EntityId ResolvePath(std::uint32_t context, std::string_view path) const {
        return ResolvePath(context, script::EntityPath::Parse(path));
    }
    Entity* GetByPath(std::uint32_t context, std::string_view path) const {
        return GetByPath(context, script::EntityPath::Parse(path));
    }
    std::optional<CreateTarget> ResolveForCreate(std::uint32_t context, std::string_view path) const {
        return ResolveForCreate(context, script::EntityPath::Parse(path));
    }

    // Takes ownership; an entity already under the id is destroyed first. The entity starts Inactive; when
    // `active`, it becomes Active at the next flush.
    template <typename T, typename G>
        requires std::derived_from<T, G>
    T* Add(std::unique_ptr<T> entity, EntityGroup<G>& group, bool active) {
        T* raw = entity.get();
        AddEntity(std::unique_ptr<Entity>(std::move(entity)), group, active);
        return raw;
    }

    // Destroys the entity and its subtree (children first) and disposes each.
    void Destroy(const EntityId& id);
    // Destroys the idle, unlocked entities of a script context that ended; the others survive it.
    void DestroyContext(std::uint32_t context);

    void RequestMove(const EntityId& id, EntityBucket bucket) { pendingMoves_.emplace_back(id, bucket); }
    // Once per entity: one that never becomes idle stays queued, and repeated requests must not pile up.
    void RequestDestroy(const EntityId& id) {
        if (std::find(pendingDestroys_.begin(), pendingDestroys_.end(), id) == pendingDestroys_.end())
            pendingDestroys_.push_back(id);
    }
    // Once per frame: apply the moves, destroy the requested entities that are idle, retry the others next time.
    void FlushEntityCommands();
    // Only the moves of a flush: a save taken before the frame's flush records the buckets the flush would give.
    void ApplyPendingMoves();
    void SetBucket(const EntityId& id, EntityBucket bucket);

    // Gives the alias (an '@' is prefixed when missing) to the entity; false when it does not exist.
    bool SetAlias(const EntityId& id, const script::EntityPath& alias);
    bool SetAlias(const EntityId& id, std::string_view alias) { return SetAlias(id, script::EntityPath::Parse(alias)); }

    // Entities a query names in a script context. Results observe: a caller that destroys while walking them takes
    // their ids first and looks each one up again.
    SmallList<Entity*> Query(std::uint32_t context, std::string_view query) const;
    template <typename T>
    std::vector<T*> Query(std::uint32_t context, std::string_view query) const {
        std::vector<T*> typed;
        auto all = Query(context, query);
        for (Entity* e : all.AsSpan())
            if (auto* t = dynamic_cast<T*>(e)) typed.push_back(t);
        return typed;
    }

    // The ids of a query's results, for callers that destroy as they go (a result may be freed with another).
    std::vector<EntityId> QueryIds(std::uint32_t context, std::string_view query) const {
        std::vector<EntityId> ids;
        auto all = Query(context, query);
        for (Entity* e : all.AsSpan()) ids.push_back(e->Id());
        return ids;
    }

    // Destroys every entity and empties every table; the World can be filled again afterwards.
    void Dispose();

    // The aliases and one table of records per savable kind. Entities under a parent that is not saved are left out,
    // since they could not be rebuilt.
    WorldSaveData ToSaveData(GameSavingContext& context) const;
    // A new World from saved records, parents before children; any error leaves nothing behind.
    static std::shared_ptr<World> Load(const WorldSaveData& data, GameLoadingContext& context);

    // Whether the entity's record is in the Active bucket; key-not-found when the World does not hold it.
    bool IsEnabled(const EntityId& id) const;
    const EntityRec* Record(const EntityId& id) const { return entities_.Find(id); }
    std::size_t EntityCount() const { return entities_.Size(); }
    std::vector<EntityId> EntityIds() const { return entities_.Keys(); }
    const OrderedMap<std::string, EntityId>& Aliases() const { return aliases_; }
    // The ids created under a context, or null when it has no set.
    const OrderedMap<EntityId, bool, EntityIdHash>* ContextSet(std::uint32_t context) const {
        return contexts_.Find(context);
    }
    const std::vector<std::pair<EntityId, EntityBucket>>& PendingMoves() const { return pendingMoves_; }
    const std::deque<EntityId>& PendingDestroys() const { return pendingDestroys_; }

    EntityGroup<BasicEntity>& BasicEntities() { return basicEntities_; }
    EntityGroup<VmThread>& VmThreads() { return vmThreads_; }
    SortableEntityGroup<graphics::RenderItem>& RenderItems() { return renderItems_; }
    EntityGroup<graphics::ColorSource>& ColorSources() { return colorSources_; }
    EntityGroup<graphics::Image>& Images() { return images_; }
    EntityGroup<Sound>& Sounds() { return sounds_; }

private:
    using EntityContext = OrderedMap<EntityId, bool, EntityIdHash>;

    void AddEntity(std::unique_ptr<Entity> entity, EntityGroupBase& group, bool active);
    EntityId ResolveAlias(const script::EntityPath& path) const;
    void QueryInContext(std::uint32_t context, const script::EntityQuery& query, SmallList<Entity*>& out) const;
    void UpdateDisplaced(const EntityGroupBase::Displaced& displaced);

    OrderedMap<std::uint32_t, EntityContext> contexts_;
    OrderedMap<std::string, EntityId> aliases_;
    OrderedMap<EntityId, EntityRec, EntityIdHash> entities_;
    std::vector<std::pair<EntityId, EntityBucket>> pendingMoves_;
    std::deque<EntityId> pendingDestroys_;
    std::deque<EntityId> retryDestroys_;

    EntityGroup<BasicEntity> basicEntities_;
    EntityGroup<VmThread> vmThreads_;
    SortableEntityGroup<graphics::RenderItem> renderItems_;
    EntityGroup<graphics::ColorSource> colorSources_;
    EntityGroup<graphics::Image> images_;
    EntityGroup<Sound> sounds_;
};

} // namespace kv::engine
