// The base of everything a World holds: identity, parent and children, alias, interface element and lock.
#pragma once

#include "common/ArrayBuilder.h"
#include "engine/entities/EntityId.h"
#include "engine/entities/EntityKind.h"
#include "engine/entities/EntitySaveData.h"
#include "script/primitives/EntityPath.h"

#include <array>
#include <memory>
#include <string>
#include <span>
#include <string_view>

namespace kv::graphics {
class UiElement;
}

namespace kv::engine {

class World;

class Entity {
public:
    static constexpr std::array<std::string_view, 4> ChoiceStateNames{"MouseUsual", "MouseClick", "MouseOver",
                                                                       "MouseLeave"};

    // Stores the id and parent; a choice state child makes its parent a choice. The World adds the entity to its
    // parent's children.
    Entity(EntityId id, Entity* parent);
    virtual ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    virtual EntityKind Kind() const = 0;
    // True when nothing runs on the entity; waits on EntityIdle and deferred removal use it.
    virtual bool IsIdle() const = 0;
    virtual graphics::UiElement* GetUiElement() const { return uiElement_.get(); }
    // Releases the entity's resources.
    virtual void Dispose() {}

    const EntityId& Id() const { return id_; }
    Entity* Parent() const { return parent_; }
    std::span<Entity* const> Children() const { return children_.AsSpan(); }
    // The alias (beginning with '@'); empty when the entity has none.
    const script::EntityPath& Alias() const { return alias_; }
    bool IsLocked = false;

    // Makes this entity a choice unless it already has an interface element.
    void EnsureChoice();
    // The parent's parent when the parent is a choice state child; otherwise null.
    Entity* ChoiceAncestor() const;
    static bool IsChoiceStateChild(const Entity* entity);

    // The first child of type T, in order of addition.
    template <typename T>
    T* GetSingleChild() const {
        for (Entity* child : children_.AsSpan())
            if (auto* t = dynamic_cast<T*>(child)) return t;
        return nullptr;
    }

    // Every savable kind starts its record with this; a World that does not hold the entity raises key-not-found.
    EntitySaveData ToSaveData(const World& world) const;

    // Kept by the World.
    void AddChild(Entity* child) { children_.Add(child); }
    void RemoveChild(const Entity* child);
    void ClearChildren() { children_ = ArrayBuilder<Entity*>(); }
    void SetAlias(script::EntityPath alias) { alias_ = std::move(alias); }

private:
    std::unique_ptr<graphics::UiElement> uiElement_;
    Entity* parent_;
    ArrayBuilder<Entity*> children_;
    EntityId id_;
    script::EntityPath alias_;
};

// An entity with no content (names and choices); always idle.
class BasicEntity final : public Entity {
public:
    using Entity::Entity;
    EntityKind Kind() const override { return EntityKind::Basic; }
    bool IsIdle() const override { return true; }
    // Its record is the common record alone.
};

} // namespace kv::engine
