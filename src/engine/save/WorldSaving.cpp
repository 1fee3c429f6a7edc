// A World to its save records and back: tables by kind, rebuilt parents before children.
#include "common/Errors.h"
#include "engine/World.h"
#include "graphics/items/UiElement.h"
#include "engine/entities/VmThread.h"
#include "engine/process/ScriptMachine.h"
#include "engine/save/SaveContexts.h"
#include "engine/save/WorldSaveData.h"
#include "graphics/RenderItem.h"

#include <unordered_map>
#include <unordered_set>

namespace kv::engine {

namespace {

// Restored VmThread entities restart through this when the loading context names no thread factory.
class NoThreads final : public ScriptThreadFactory {
public:
    // Hands out a null handle for whatever script name it gets, so a World can be loaded without a
    // script engine behind it.
    std::shared_ptr<ScriptThreadHandle> CreateThread(const std::string&) override { return nullptr; }
};

// Has static lifetime, so the reference that Load passes to VmThread::FromSaveData stays valid
// after the load has returned.
NoThreads noThreads;

// Deeper trees are refused: destroying and drawing walk a tree recursively, and no game nests this deep.
constexpr std::size_t MaxNesting = 1024;

// Returns a reference into the hooks table, which must therefore outlive its use. A null table
// counts as one without hooks; Load uses that to raise this same error on purpose. `what` is the
// verb put into the message.
const EntityKindSaveHooks& RequireHooks(const EntitySaveHooks* hooks, EntityKind kind, const char* what) {
    const EntityKindSaveHooks* found = hooks ? hooks->Find(kind) : nullptr;
    // Find succeeds as soon as one of the three hooks is set, so callers still have to test the
    // one they are about to call.
    if (!found) throw NotSupportedException(std::string("This build cannot ") + what + " entities of kind " +
                                            std::to_string(static_cast<int>(kind)) + ".");
    return *found;
}

void SaveWithHooks(const std::vector<Entity*>& members, EntityKind kind, GameSavingContext& context,
                   EntitySaveTable& table) {
    // Stands before the hooks lookup: a World without members of this kind saves even where no
    // hooks are registered for it.
    if (members.empty()) return;
    const EntityKindSaveHooks& hooks = RequireHooks(&context.Hooks(), kind, "save");
    // Calling an empty std::function would throw std::bad_function_call, which says nothing about
    // the kind.
    if (!hooks.Save) throw NotSupportedException("This build cannot save entities of kind " +
                                                 std::to_string(static_cast<int>(kind)) + ".");
    // Records keep the order of the members, and the shared context gathers what the hooks add to
    // it along the way.
    for (Entity* e : members) table.push_back(hooks.Save(*e, context));
}

// Active members, then Inactive ones, each in list order.
std::vector<Entity*> Members(const EntityGroupBase& group) {
    std::vector<Entity*> all;
    for (EntityBucket bucket : {EntityBucket::Active, EntityBucket::Inactive})
        for (std::size_t i = 0; i < group.Count(bucket); ++i)
            all.push_back(group.At({bucket, static_cast<std::uint32_t>(i)}));
    return all;
}

// Drops records whose parent chain reaches an entity that no table holds (a sound, a scrollbar, a movie): they could
// not be rebuilt, and the load would fail on the missing parent.
void DropOrphans(WorldSaveData& data) {
    // Child id to parent id for each saved record. It is complete before the first check, since a
    // parent may sit in a later table than its child.
    std::unordered_map<EntityId, EntityId, EntityIdHash> parents;
    for (const auto& table : data.EnumerateEntityTables())
        for (const auto& record : *table.Records) parents.emplace(record->Common().Id, record->Common().Parent);
    // Verdicts already reached, shared by all tables, so a common stretch of ancestors is walked
    // only once.
    std::unordered_map<EntityId, bool, EntityIdHash> rooted;
    // Climbs from `start` until it meets a known verdict, an id without a record, or a record
    // without a parent. Example: c's parent is a sound, which has no record, so c is not rooted; d
    // under c then finds c's verdict and is dropped too. The parent links must not form a loop, as
    // the climb does not look for one.
    auto isRooted = [&](const EntityId& start) {
        std::vector<EntityId> chain;
        EntityId id = start;
        bool result = false;
        for (;;) {
            if (auto known = rooted.find(id); known != rooted.end()) {
                result = known->second;
                break;
            }
            auto it = parents.find(id);
            if (it == parents.end()) break; // not saved
            chain.push_back(id);
            if (it->second.IsDefault()) {
                result = true;
                break;
            }
            id = it->second;
        }
        // Everything passed on the way up shares the fate of the point where the climb ended.
        for (const auto& c : chain) rooted[c] = result;
        return result;
    };
    for (EntityKind kind : WorldSaveTableKinds) {
        EntitySaveTable& table = data.TableOf(kind);
        // Erasing here cannot change a later verdict, because isRooted reads the maps and not the
        // tables. The remaining records keep their order.
        std::erase_if(table, [&](const std::unique_ptr<IEntitySaveData>& r) { return !isRooted(r->Common().Id); });
    }
}

} // namespace

// Fills the tables kind by kind and prunes them at the end. Basic entities and threads write their
// own records; the other kinds go through the hooks of the context.
WorldSaveData World::ToSaveData(GameSavingContext& context) const {
    // An entity whose removal waits for it to become idle is not saved: the request is not part of the record, and
    // the entity would otherwise stay for good after a load.
    std::unordered_set<EntityId, EntityIdHash> leaving(pendingDestroys_.begin(), pendingDestroys_.end());
    leaving.insert(retryDestroys_.begin(), retryDestroys_.end());
    // Hides the free function of the same name, hence the qualified call inside; each group below
    // is thereby filtered by `leaving`.
    auto Members = [&](const EntityGroupBase& group) {
        std::vector<Entity*> kept;
        for (Entity* e : kv::engine::Members(group))
            if (!leaving.contains(e->Id())) kept.push_back(e);
        return kept;
    };
    WorldSaveData data;
    aliases_.ForEach([&](const std::string& alias, const EntityId& target) { data.Aliases.emplace_back(alias, target); });

    for (Entity* e : Members(basicEntities_))
        data.BasicEntities.push_back(std::make_unique<BasicEntitySaveData>(e->ToSaveData(context.World())));
    // The cast relies on vmThreads_ holding nothing but VmThread objects.
    for (Entity* e : Members(vmThreads_))
        data.VmThreads.push_back(
            std::make_unique<VmThreadRecord>(static_cast<const VmThread*>(e)->ToSaveData(context.World())));
    SaveWithHooks(Members(images_), EntityKind::Image, context, data.Images);
    SaveWithHooks(Members(colorSources_), EntityKind::ColorSource, context, data.ColorSources);

    // One group mixes all render items, so they are sorted into tables by Kind(). An item of a
    // kind outside the list below gets no record.
    const std::vector<Entity*> items = Members(renderItems_);
    for (EntityKind kind : {EntityKind::AlphaMask, EntityKind::DialogueBox, EntityKind::DialoguePage,
                            EntityKind::TextBlock, EntityKind::Sprite, EntityKind::Cube}) {
        std::vector<Entity*> ofKind;
        for (Entity* e : items)
            if (e->Kind() == kind) ofKind.push_back(e);
        SaveWithHooks(ofKind, kind, context, data.TableOf(kind));
    }
    // Has to wait until all tables are filled. It also removes the descendants of entities skipped
    // as leaving, whose parents have no record.
    DropOrphans(data);
    return data;
}

// Indexes all records by id, builds each entity after its ancestors, then restores focus links and
// aliases, which need the finished entities. An exception at any step disposes the partly built
// World and reaches the caller.
std::shared_ptr<World> World::Load(const WorldSaveData& data, GameLoadingContext& context) {
    auto world = std::make_shared<World>();
    try {
        // Where each id's record lies; a repeated id keeps the later location.
        std::unordered_map<EntityId, EntitySaveDataLocation, EntityIdHash> locations;
        for (const auto& table : data.EnumerateEntityTables())
            for (std::size_t i = 0; i < table.Records->size(); ++i) {
                const EntitySaveData& common = (*table.Records)[i]->Common();
                // A default id in the Parent field means "no parent", so it cannot also name an
                // entity.
                if (common.Id.IsDefault()) throw FormatException("A saved entity has no path.");
                // If id x occurs in Basic[0] and again in Sprite[2], the Sprite record wins, as
                // its table comes later. The build loop below then meets x twice but builds it
                // once, from Sprite[2].
                locations.insert_or_assign(common.Id, EntitySaveDataLocation{common.Parent, table.Kind, i});
            }

        // Turns a parent that has no record into an error naming it. The returned references stay
        // valid because the map no longer changes.
        auto locationOf = [&](const EntityId& id) -> const EntitySaveDataLocation& {
            auto it = locations.find(id);
            if (it == locations.end())
                throw KeyNotFoundException("The saved World has no entity '" + id.Path() + "' in context " +
                                           std::to_string(id.Context()) + ".");
            return it->second;
        };

        // Distance from the root of each entity built so far; roots have 0.
        std::unordered_map<EntityId, std::size_t, EntityIdHash> depths;
        // Builds one entity from its record and adds it to the World. The parent must have been
        // built before, as both the parent pointer and the depth are looked up from it.
        auto build = [&](const EntityId& id, const EntitySaveDataLocation& location) {
            const IEntitySaveData& record = *data.TableOf(location.Kind)[location.Index];
            Entity* parent = nullptr;
            std::size_t depth = 0;
            if (!location.Parent.IsDefault()) {
                parent = world->Get(location.Parent);
                if (!parent) throw KeyNotFoundException("The parent '" + location.Parent.Path() + "' of '" + id.Path() +
                                                        "' was not rebuilt.");
                depth = depths[location.Parent] + 1;
                // Roots count as level 0, so depth 1023 is the last one accepted and a chain holds
                // at most 1024 entities.
                if (depth >= MaxNesting)
                    throw FormatException("The saved entity '" + id.Path() + "' nests deeper than " +
                                          std::to_string(MaxNesting) + " levels.");
            }
            std::unique_ptr<Entity> entity;
            EntityGroupBase* group = nullptr;
            switch (location.Kind) {
            case EntityKind::Basic:
                entity = std::make_unique<BasicEntity>(id, parent);
                // The constructor takes only the id and the parent, so the lock is copied by hand;
                // the other kinds are given their whole record.
                entity->IsLocked = record.Common().IsLocked;
                group = &world->basicEntities_;
                break;
            case EntityKind::VmThread: {
                // Valid only while the VmThreads table holds VmThreadRecord objects, as ToSaveData
                // fills it.
                const VmThreadSaveData& saved = static_cast<const VmThreadRecord&>(record).Data();
                // Looks the script thread up by its saved id in the context's process; without a
                // process the handle is null.
                std::shared_ptr<ScriptThreadHandle> thread =
                    context.Process ? context.Process->FindThread(saved.ThreadId) : nullptr;
                entity = VmThread::FromSaveData(saved, parent, context.Threads ? *context.Threads : noThreads,
                                                std::move(thread));
                group = &world->vmThreads_;
                break;
            }
            case EntityKind::Image:
            case EntityKind::ColorSource:
            case EntityKind::Sprite:
            case EntityKind::AlphaMask:
            case EntityKind::Cube:
            case EntityKind::DialogueBox:
            case EntityKind::DialoguePage:
            case EntityKind::TextBlock: {
                const EntityKindSaveHooks& hooks = RequireHooks(context.Hooks, location.Kind, "restore");
                // Passing null makes RequireHooks throw, so hooks without a Build function give
                // the same message as no hooks at all.
                if (!hooks.Build) RequireHooks(nullptr, location.Kind, "restore");
                entity = hooks.Build(record, parent, context);
                const bool isItem = location.Kind != EntityKind::Image && location.Kind != EntityKind::ColorSource;
                // Checks what the hook returned. Children find their parent by id, and the group
                // is chosen from the record's kind, so another id or class would break the lookups
                // or put the entity into the wrong group.
                if (!entity || !(entity->Id() == id) || entity->Kind() != location.Kind ||
                    isItem != (dynamic_cast<graphics::RenderItem*>(entity.get()) != nullptr))
                    throw InvalidOperationException("A restored entity does not match its record '" + id.Path() + "'.");
                // The casts give the branches of the conditional one common pointer type.
                group = location.Kind == EntityKind::Image         ? static_cast<EntityGroupBase*>(&world->images_)
                        : location.Kind == EntityKind::ColorSource ? static_cast<EntityGroupBase*>(&world->colorSources_)
                                                                   : &world->renderItems_;
                break;
            }
            default: return; // no table holds the other kinds
            }
            // The World takes ownership here; the enabled state comes from the common record for
            // all kinds alike.
            world->AddEntity(std::move(entity), *group, record.Common().IsEnabled);
            depths[id] = depth;
        };

        for (const auto& table : data.EnumerateEntityTables())
            for (const auto& record : *table.Records) {
                const EntityId& id = record->Common().Id;
                if (world->Get(id)) continue; // rebuilt as someone's parent
                // The chain of ancestors not yet rebuilt, walked without recursion: saves are outside input and
                // may nest deeply or loop.
                std::vector<EntityId> chain;
                std::unordered_set<EntityId, EntityIdHash> seen;
                EntityId current = id;
                for (;;) {
                    // For records a under b and b under a, the walk visits a, b and then a again,
                    // which fails here instead of running forever.
                    if (!seen.insert(current).second)
                        throw FormatException("The saved entity '" + current.Path() + "' is its own ancestor.");
                    chain.push_back(current);
                    const EntityId& parent = locationOf(current).Parent;
                    if (parent.IsDefault() || world->Get(parent)) break;
                    current = parent;
                }
                // Runs from the topmost missing ancestor down: for c under b under a, the chain is
                // c, b, a and the build order a, b, c.
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) build(*it, locationOf(*it));
            }

        // Interface elements exist once their state children are rebuilt; they take back their focus links.
        for (const auto& table : data.EnumerateEntityTables())
            for (const auto& record : *table.Records) {
                // Where an id is repeated, the last record in table order writes last, which is
                // also the one the entity was built from.
                Entity* entity = world->Get(record->Common().Id);
                if (graphics::UiElement* element = entity ? entity->GetUiElement() : nullptr)
                    element->FocusData().Neighbours = record->Common().FocusData;
            }

        for (const auto& [text, target] : data.Aliases) {
            // Aliases come last because their targets must already exist.
            script::EntityPath alias = script::EntityPath::Parse(text);
            world->SetAlias(target, alias); // an alias whose target was not rebuilt is skipped
        }
    } catch (...) {
        // Disposes the entities added so far; the bare throw then passes on the original exception
        // with its type.
        world->Dispose();
        throw;
    }
    return world;
}

} // namespace kv::engine
