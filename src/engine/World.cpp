/*
 * Owns the entities and keeps several indexes to them in step: the record map, the typed groups,
 * the aliases and the id sets per context. Entities enter through AddEntity and leave through
 * Destroy, which updates all four; activation and queued destructions wait for
 * FlushEntityCommands. Lookups turn a path or alias into an EntityId and then find its record, and
 * Query adds pattern matching on top. A stored location stays correct only if UpdateDisplaced
 * follows each removal or move in a group.
 */
#include "engine/World.h"

#include "common/Errors.h"
#include "graphics/RenderItem.h"

namespace kv::engine {

namespace {

// The search resumes after the replaced part, so inserted text is not searched again. An empty
// `what` returns the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t hit = what.empty() ? std::string_view::npos : text.find(what, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos)).append(with);
        pos = hit + what.size();
    }
    out.append(text.substr(pos));
    return out;
}

// A text that names one entity (no wildcard, '@' only at the root), or none.
std::optional<script::EntityPath> AsPlainPath(std::string_view text) {
    try {
        auto result = script::EntityPath::TryParse(text);
        if (result.Error == script::EntityPathError::None) return std::move(result.Path);
    } catch (const IndexOutOfRangeException&) {
        // An empty part: not a plain path; the query route matches it against nothing.
    }
    return std::nullopt;
}

} // namespace

std::string World::EntityRec::ToString() const {
    return "EntityRec { Entity = " + (Owned ? Owned->Id().Path() : std::string()) + ", Group = " +
           (Group ? Group->Name() : std::string()) + ", Location = " + Location.ToString() +
           ", IsEnabled = " + (IsEnabled() ? "True" : "False") + " }";
}

World::World() { entities_.Reserve(512); }

World::~World() {
    try {
        Dispose();
    } catch (...) {
        // An owner that did not dispose the World loses nothing more by a failed disposal at destruction.
    }
}

// For an alias path the context comes from the alias target and the argument is ignored; an
// unknown alias gives a default id.
EntityId World::ResolvePath(std::uint32_t context, const script::EntityPath& path) const {
    if (path.IsAlias()) return ResolveAlias(path);
    return EntityId(path.Value(), path.NameStart(), context);
}

// Recurses up to the root part, looks that up as an alias, then appends the remaining parts on the
// way back.
EntityId World::ResolveAlias(const script::EntityPath& path) const {
    auto parentText = path.Parent();
    if (!parentText) {
        const EntityId* id = aliases_.Find(path.Value());
        return id ? *id : EntityId();
    }
    EntityId parent = ResolveAlias(*path.ParentPath());
    if (parent.IsDefault()) return {};
    // The rest still begins with the separator, hence the + 1 below: a resolved parent path of 10
    // characters puts the name at index 11.
    std::string_view rest = std::string_view(path.Value()).substr(parentText->size());
    auto nameStart = static_cast<std::int32_t>(parent.Path().size() + 1);
    return EntityId(parent.Path() + std::string(rest), nameStart, parent.Context());
}

Entity* World::Get(const EntityId& id) const {
    if (id.IsDefault()) return nullptr;
    const EntityRec* rec = entities_.Find(id);
    return rec ? rec->Owned.get() : nullptr;
}

// A path with a parent needs that parent to exist already. The new entity takes the parent's
// context, which can differ from the caller's when the path goes through an alias.
std::optional<World::CreateTarget> World::ResolveForCreate(std::uint32_t context,
                                                           const script::EntityPath& path) const {
    EntityId id = ResolvePath(context, path);
    if (id.IsDefault()) return std::nullopt;
    auto parentPath = path.ParentPath();
    if (!parentPath) return CreateTarget{nullptr, context, std::move(id)};
    Entity* parent = GetByPath(context, *parentPath);
    if (!parent) return std::nullopt;
    return CreateTarget{parent, parent->Id().Context(), std::move(id)};
}

void World::AddEntity(std::unique_ptr<Entity> entity, EntityGroupBase& group, bool active) {
    const EntityId id = entity->Id();
    // An entity with the same id is replaced: the old one goes first, together with its children,
    // so its cleanup cannot touch the new one's entries.
    if (entities_.Contains(id)) Destroy(id);
    if (Entity* parent = entity->Parent()) parent->AddChild(entity.get());
    // Each entity starts Inactive, and an active one only joins the other list at the next
    // ApplyPendingMoves. The raw pointer is handed out here, before ownership moves into the
    // record.
    EntityLocation location = group.Add(entity.get(), EntityBucket::Inactive);
    entities_.Set(id, EntityRec{std::move(entity), &group, location});
    if (active) pendingMoves_.emplace_back(id, EntityBucket::Active);
    EntityContext* set = contexts_.Find(id.Context());
    if (!set) {
        set = &contexts_.Set(id.Context(), EntityContext{});
        set->Reserve(16);
    }
    // The map serves as an ordered set; the value carries no meaning.
    set->Set(id, true);
}

void World::UpdateDisplaced(const EntityGroupBase::Displaced& displaced) {
    if (!displaced.Moved) return;
    EntityRec* moved = entities_.Find(displaced.Moved->Id());
    if (!moved) throw KeyNotFoundException();
    // Without this the shifted entity's record would keep its old index, and a later removal would
    // hit the wrong slot or run past the end.
    moved->Location = displaced.MovedTo;
}

// Unlinks the entity from group and parent, destroys its children, drops its alias and record, and
// disposes it last. An unknown id is ignored. Since `id` is still read after the record is erased,
// it must not refer to a key inside the map; the callers here pass copies.
void World::Destroy(const EntityId& id) {
    EntityRec* rec = entities_.Find(id);
    if (!rec) return;
    Entity* entity = rec->Owned.get();
    UpdateDisplaced(rec->Group->Remove(rec->Location));
    if (Entity* parent = entity->Parent()) parent->RemoveChild(entity);

    // The ids are copied because each child's own Destroy calls RemoveChild on this entity,
    // changing the list being walked. Those calls also erase map entries, so `rec` must not be
    // used from here on, whereas `entity` stays valid.
    std::vector<EntityId> children;
    for (Entity* child : entity->Children()) children.push_back(child->Id());
    for (const EntityId& child : children) Destroy(child);
    entity->ClearChildren();

    // The alias may have moved on to another entity since; only this entity's own entry goes.
    if (!entity->Alias().Empty()) {
        const EntityId* owner = aliases_.Find(entity->Alias().Value());
        if (owner && *owner == id) aliases_.Erase(entity->Alias().Value());
    }

    // Takes ownership out of the map before Dispose runs: lookups from there no longer find the
    // entity, yet it lives until this function returns.
    std::optional<EntityRec> removed = entities_.Erase(id);
    // A survivor of DestroyContext has no context set any more; that is not an error.
    if (EntityContext* set = contexts_.Find(id.Context())) set->Erase(id);
    removed->Owned->Dispose();
}

void World::DestroyContext(std::uint32_t context) {
    const EntityContext* set = contexts_.Find(context);
    if (!set) return;
    // Keys gives a copy, which is needed because Destroy erases from this very set. An id may
    // already be gone when its parent came earlier, hence the null check.
    for (const EntityId& id : set->Keys()) {
        Entity* e = Get(id);
        if (e && e->IsIdle() && !e->IsLocked) Destroy(id);
    }
    // Busy or locked entities stay in the World but are no longer listed under the context, so a
    // repeated call does not reach them.
    contexts_.Erase(context);
}

void World::ApplyPendingMoves() {
    // The queue is taken over first, so a move queued while these are applied would wait for the
    // next call. Moves run in order, so the last one for an id decides.
    auto moves = std::move(pendingMoves_);
    pendingMoves_.clear();
    for (const auto& [id, bucket] : moves) SetBucket(id, bucket);
}

void World::FlushEntityCommands() {
    ApplyPendingMoves();

    // Busy entities go to a separate list, as putting them straight back would keep this loop from
    // ending. With A idle and B busy, the queue [A, B, A] destroys A, sets B aside, skips the
    // second A and ends as [B].
    while (!pendingDestroys_.empty()) {
        EntityId id = std::move(pendingDestroys_.front());
        pendingDestroys_.pop_front();
        Entity* e = Get(id);
        if (!e) continue;
        if (e->IsIdle()) Destroy(id);
        else retryDestroys_.push_back(std::move(id));
    }
    for (auto& id : retryDestroys_) pendingDestroys_.push_back(std::move(id));
    retryDestroys_.clear();
}

void World::SetBucket(const EntityId& id, EntityBucket bucket) {
    EntityRec* rec = entities_.Find(id);
    if (!rec) return;
    auto result = rec->Group->Move(rec->Location, bucket);
    // Both results must be stored: the entity's new place, and the place of whichever entity
    // filled its old slot.
    rec->Location = result.NewLocation;
    UpdateDisplaced(result.Displacement);
}

bool World::SetAlias(const EntityId& id, const script::EntityPath& aliasPath) {
    Entity* entity = Get(id);
    if (!entity) return false;
    // An entity holds one alias at a time, so its earlier entry is removed before the new one is
    // set.
    if (!entity->Alias().Empty()) {
        const EntityId* owner = aliases_.Find(entity->Alias().Value());
        if (owner && *owner == id) aliases_.Erase(entity->Alias().Value());
    }
    // Keys in aliases_ carry the '@', so a plain "box" is stored as "@box".
    script::EntityPath alias = aliasPath.IsAlias() ? aliasPath : script::EntityPath::Parse("@" + aliasPath.Value());
    // The former owner loses the alias, so destroying it later cannot unlink the new owner.
    if (const EntityId* former = aliases_.Find(alias.Value()); former && !(*former == id))
        if (Entity* previous = Get(*former)) previous->SetAlias({});
    aliases_.Set(alias.Value(), id);
    entity->SetAlias(std::move(alias));
    return true;
}

// Tries the text as a plain path first, which costs a lookup instead of a walk. If that finds
// nothing, the text is matched as a query, and hits come in the order the entities were added.
SmallList<Entity*> World::Query(std::uint32_t context, std::string_view text) const {
    SmallList<Entity*> out;
    if (auto plain = AsPlainPath(text)) {
        if (Entity* e = GetByPath(context, *plain)) {
            out.Add(e);
            return out;
        }
    }
    script::EntityQuery query = script::EntityQuery::Parse(text);
    auto parts = query.Parts();
    if (!parts.empty() && parts[0].IsAlias) {
        std::string_view first = query.PartText(parts[0]);
        aliases_.ForEach([&](const std::string& alias, const EntityId& target) {
            if (!script::EntityQuery::PartMatches(first, alias)) return;
            std::string replaced = ReplaceAll(text, first, target.Path());
            if (auto plainTarget = AsPlainPath(replaced)) {
                if (Entity* e = Get(ResolvePath(target.Context(), *plainTarget))) {
                    out.Add(e);
                    return;
                }
            }
            // The replaced text begins with an entity path, never an alias: the context walk applies.
            QueryInContext(target.Context(), script::EntityQuery::Parse(replaced), out);
        });
        return out;
    }
    QueryInContext(context, query, out);
    return out;
}

void World::QueryInContext(std::uint32_t context, const script::EntityQuery& query, SmallList<Entity*>& out) const {
    // Walks the entities of all contexts, so the cost grows with the whole World.
    entities_.ForEach([&](const EntityId& id, const EntityRec& rec) {
        if (id.Context() == context && query.Matches(id.Path())) out.Add(rec.Owned.get());
    });
}

void World::Dispose() {
    // The copied keys include children that went with their parent; Destroy returns at once for
    // those. Afterwards the World is empty, so the destructor's second call finds nothing to
    // destroy.
    for (const EntityId& id : entities_.Keys()) Destroy(id);
    pendingMoves_.clear();
    pendingDestroys_.clear();
    retryDestroys_.clear();
    aliases_.Clear();
    contexts_.Clear();
    basicEntities_.Clear();
    vmThreads_.Clear();
    renderItems_.Clear();
    // The sort buffer holds raw pointers from the last sort, which would otherwise outlive their
    // entities.
    renderItems_.ClearBuffer();
    colorSources_.Clear();
    images_.Clear();
    sounds_.Clear();
}

bool World::IsEnabled(const EntityId& id) const {
    const EntityRec* rec = entities_.Find(id);
    // Unlike Get, which gives null, an unknown id raises an exception here.
    if (!rec) throw KeyNotFoundException();
    return rec->IsEnabled();
}

} // namespace kv::engine
