/*
 * Links an entity to its parent and children, and turns the parent into a choice when a child
 * bears one of the state names. ChoiceAncestor uses the same name test to find the choice from
 * below a state child. Children are plain pointers, so removing one unlinks it without destroying
 * it.
 */
#include "engine/entities/Entity.h"

#include "engine/World.h"
#include "graphics/items/Choice.h"
#include "graphics/items/UiElement.h"

#include <algorithm>

namespace kv::engine {

Entity::Entity(EntityId id, Entity* parent) : parent_(parent), id_(std::move(id)) {
    if (parent_ && IsChoiceStateChild(this)) parent_->EnsureChoice();
}

Entity::~Entity() = default;

// Asks through the virtual getter, so a derived class that supplies its own element does not get a
// choice as well.
void Entity::EnsureChoice() {
    if (!GetUiElement()) uiElement_ = std::make_unique<graphics::Choice>(id_);
}

Entity* Entity::ChoiceAncestor() const {
    return parent_ && IsChoiceStateChild(parent_) ? parent_->parent_ : nullptr;
}

bool Entity::IsChoiceStateChild(const Entity* entity) {
    if (!entity) return false;
    std::string_view name = entity->id_.Name();
    return std::ranges::find(ChoiceStateNames, name) != ChoiceStateNames.end();
}

void Entity::RemoveChild(const Entity* child) {
    // Keeps the order of the others.
    auto items = children_.AsSpan();
    auto it = std::ranges::find(items, child);
    if (it == items.end()) return;
    // Removing B from A, B, C shifts to A, C, C; the stale last slot is then cleared and cut off.
    std::move(it + 1, items.end(), it);
    children_.FromEnd(1) = nullptr;
    children_.Truncate(static_cast<std::uint32_t>(children_.Count() - 1));
}

EntitySaveData Entity::ToSaveData(const World& world) const {
    EntitySaveData data;
    data.IsEnabled = world.IsEnabled(id_);
    data.IsLocked = IsLocked;
    data.Id = id_;
    if (parent_) data.Parent = parent_->id_;
    if (auto* element = GetUiElement()) data.FocusData = element->FocusData().Neighbours;
    return data;
}

} // namespace kv::engine
