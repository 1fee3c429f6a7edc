#include "engine/World.h"

#include "common/Errors.h"
#include "graphics/RenderItem.h"

namespace kv::engine {

namespace {

// The '/'-separated parts of a text; a trailing '/' gives no empty last part.
std::vector<std::string_view> SplitParts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) slash = text.size();
        parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

bool HasWildcard(std::string_view text) {
    for (auto part : SplitParts(text))
        if (!part.empty() && part.back() == '*') return true;
    return false;
}

// '@' only at the root and no wildcard: a text that names one entity.
bool IsPlainPath(std::string_view text) {
    auto parts = SplitParts(text);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty()) return false;
        if (i > 0 && parts[i].front() == '@') return false;
        if (parts[i].back() == '*') return false;
    }
    return true;
}

// A '@' part below the root is compared literally.
bool PartMatches(std::string_view queryPart, std::string_view part) {
    if (queryPart == "*") return true;
    if (!queryPart.empty() && queryPart.back() == '*') return part.starts_with(queryPart.substr(0, queryPart.size() - 1));
    return queryPart == part;
}

bool PathMatches(const std::vector<std::string_view>& query, std::string_view path) {
    auto parts = SplitParts(path);
    if (parts.size() != query.size()) return false;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!PartMatches(query[i], parts[i])) return false;
    return true;
}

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

} // namespace

World::World() { entities_.Reserve(512); }

World::~World() {
    try {
        Dispose();
    } catch (...) {
        // An owner that did not dispose the World loses nothing more by a failed disposal at destruction.
    }
}

EntityId World::ResolvePath(std::uint32_t context, std::string_view path) const {
    if (!path.empty() && path.front() == '@') return ResolveAlias(path);
    return EntityId(std::string(path), context);
}

EntityId World::ResolveAlias(std::string_view path) const {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        const EntityId* id = aliases_.Find(std::string(path));
        return id ? *id : EntityId();
    }
    EntityId parent = ResolveAlias(path.substr(0, slash));
    if (parent.IsDefault()) return {};
    return EntityId(parent.Path() + std::string(path.substr(slash)), parent.Context());
}

Entity* World::Get(const EntityId& id) const {
    if (id.IsDefault()) return nullptr;
    const EntityRec* rec = entities_.Find(id);
    return rec ? rec->Owned.get() : nullptr;
}

std::optional<World::CreateTarget> World::ResolveForCreate(std::uint32_t context, std::string_view path) const {
    EntityId id = ResolvePath(context, path);
    if (id.IsDefault()) return std::nullopt;
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return CreateTarget{nullptr, context, std::move(id)};
    Entity* parent = GetByPath(context, path.substr(0, slash));
    if (!parent) return std::nullopt;
    return CreateTarget{parent, parent->Id().Context(), std::move(id)};
}

void World::AddEntity(std::unique_ptr<Entity> entity, EntityGroupBase& group, bool active) {
    const EntityId id = entity->Id();
    if (entities_.Contains(id)) Destroy(id);
    if (Entity* parent = entity->Parent()) parent->AddChild(entity.get());
    EntityLocation location = group.Add(entity.get(), EntityBucket::Inactive);
    entities_.Set(id, EntityRec{std::move(entity), &group, location});
    if (active) pendingMoves_.emplace_back(id, EntityBucket::Active);
    EntityContext* set = contexts_.Find(id.Context());
    if (!set) {
        set = &contexts_.Set(id.Context(), EntityContext{});
        set->Reserve(16);
    }
    set->Set(id, true);
}

void World::UpdateDisplaced(const EntityGroupBase::Displaced& displaced) {
    if (!displaced.Moved) return;
    EntityRec* moved = entities_.Find(displaced.Moved->Id());
    if (!moved) throw KeyNotFoundException();
    moved->Location = displaced.MovedTo;
}

void World::Destroy(const EntityId& id) {
    EntityRec* rec = entities_.Find(id);
    if (!rec) return;
    Entity* entity = rec->Owned.get();
    UpdateDisplaced(rec->Group->Remove(rec->Location));
    if (Entity* parent = entity->Parent()) parent->RemoveChild(entity);

    std::vector<EntityId> children;
    for (Entity* child : entity->Children()) children.push_back(child->Id());
    for (const EntityId& child : children) Destroy(child);
    entity->ClearChildren();

    // The alias may have moved on to another entity since; only this entity's own entry goes.
    if (!entity->Alias().empty()) {
        const EntityId* owner = aliases_.Find(entity->Alias());
        if (owner && *owner == id) aliases_.Erase(entity->Alias());
    }

    std::optional<EntityRec> removed = entities_.Erase(id);
    // A survivor of DestroyContext has no context set any more; that is not an error.
    if (EntityContext* set = contexts_.Find(id.Context())) set->Erase(id);
    removed->Owned->Dispose();
}

void World::DestroyContext(std::uint32_t context) {
    const EntityContext* set = contexts_.Find(context);
    if (!set) return;
    for (const EntityId& id : set->Keys()) {
        Entity* e = Get(id);
        if (e && e->IsIdle() && !e->IsLocked) Destroy(id);
    }
    contexts_.Erase(context);
}

void World::FlushEntityCommands() {
    auto moves = std::move(pendingMoves_);
    pendingMoves_.clear();
    for (const auto& [id, bucket] : moves) SetBucket(id, bucket);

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
    rec->Location = result.NewLocation;
    UpdateDisplaced(result.Displacement);
}

bool World::SetAlias(const EntityId& id, std::string_view aliasText) {
    Entity* entity = Get(id);
    if (!entity) return false;
    if (!entity->Alias().empty()) {
        const EntityId* owner = aliases_.Find(entity->Alias());
        if (owner && *owner == id) aliases_.Erase(entity->Alias());
    }
    std::string alias = !aliasText.empty() && aliasText.front() == '@' ? std::string(aliasText)
                                                                        : "@" + std::string(aliasText);
    // The former owner loses the alias, so destroying it later cannot unlink the new owner.
    if (const EntityId* former = aliases_.Find(alias); former && !(*former == id))
        if (Entity* previous = Get(*former)) previous->SetAlias({});
    aliases_.Set(alias, id);
    entity->SetAlias(std::move(alias));
    return true;
}

SmallList<Entity*> World::Query(std::uint32_t context, std::string_view query) const {
    SmallList<Entity*> out;
    if (IsPlainPath(query)) {
        if (Entity* e = GetByPath(context, query)) {
            out.Add(e);
            return out;
        }
    }
    auto parts = SplitParts(query);
    if (!parts.empty() && !parts[0].empty() && parts[0].front() == '@') {
        std::string_view first = parts[0];
        aliases_.ForEach([&](const std::string& alias, const EntityId& target) {
            if (!PartMatches(first, alias)) return;
            std::string replaced = ReplaceAll(query, first, target.Path());
            if (!HasWildcard(replaced)) {
                if (Entity* e = Get(EntityId(replaced, target.Context()))) {
                    out.Add(e);
                    return;
                }
            }
            QueryInContext(target.Context(), replaced, out);
        });
        return out;
    }
    QueryInContext(context, query, out);
    return out;
}

void World::QueryInContext(std::uint32_t context, std::string_view query, SmallList<Entity*>& out) const {
    auto parts = SplitParts(query);
    entities_.ForEach([&](const EntityId& id, const EntityRec& rec) {
        if (id.Context() == context && PathMatches(parts, id.Path())) out.Add(rec.Owned.get());
    });
}

void World::Dispose() {
    for (const EntityId& id : entities_.Keys()) Destroy(id);
    pendingMoves_.clear();
    pendingDestroys_.clear();
    retryDestroys_.clear();
    aliases_.Clear();
    contexts_.Clear();
    basicEntities_.Clear();
    vmThreads_.Clear();
    renderItems_.Clear();
    renderItems_.ClearBuffer();
    colorSources_.Clear();
    images_.Clear();
    sounds_.Clear();
}

bool World::IsEnabled(const EntityId& id) const {
    const EntityRec* rec = entities_.Find(id);
    if (!rec) throw KeyNotFoundException();
    return rec->IsEnabled();
}

} // namespace kv::engine
