// The typed member lists of a World: each group keeps its entities in an Active and an Inactive dense list with
// swap-removal; every World record keeps its location, so removal needs no search.
#pragma once

#include "common/ArrayBuilder.h"
#include "common/TypeName.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv::engine {

class Entity;

enum class EntityBucket : std::uint32_t { Inactive = 0, Active = 1 };

struct EntityLocation {
    EntityBucket Bucket = EntityBucket::Inactive;
    std::uint32_t Index = 0;
    friend bool operator==(const EntityLocation&, const EntityLocation&) = default;
    // "EntityLocation { Bucket = Active, Index = 3 }"
    std::string ToString() const;
};

class EntityGroupBase {
public:
    // A member that swap-removal moved, and where it now sits (Moved is null when nothing moved).
    struct Displaced {
        Entity* Moved = nullptr;
        EntityLocation MovedTo;
    };
    struct MoveResult {
        EntityLocation NewLocation;
        Displaced Displacement;
    };

    virtual ~EntityGroupBase() = default;
    // The group's type name, for text forms.
    virtual std::string Name() const = 0;

    EntityLocation Add(Entity* entity, EntityBucket bucket);
    Displaced Remove(EntityLocation location);
    MoveResult Move(EntityLocation location, EntityBucket bucket);
    Entity* At(EntityLocation location) const { return List(location.Bucket)[static_cast<std::int32_t>(location.Index)]; }
    std::size_t Count(EntityBucket bucket) const { return static_cast<std::size_t>(List(bucket).Count()); }
    void Clear();

protected:
    EntityGroupBase() = default;
    ArrayBuilder<Entity*>& List(EntityBucket b) { return lists_[static_cast<std::size_t>(b) & 1]; }
    const ArrayBuilder<Entity*>& List(EntityBucket b) const { return lists_[static_cast<std::size_t>(b) & 1]; }

private:
    ArrayBuilder<Entity*> lists_[2]{ArrayBuilder<Entity*>(4), ArrayBuilder<Entity*>(4)};
};

// Members are stored as entities and handed out as T; T need only be complete where members are read.
template <typename T>
class EntityGroup : public EntityGroupBase {
public:
    std::string Name() const override { return "EntityGroup<" + std::string(TypeName<T>()) + ">"; }
    std::size_t ActiveCount() const { return Count(EntityBucket::Active); }
    std::size_t InactiveCount() const { return Count(EntityBucket::Inactive); }
    T* Active(std::size_t i) const { return static_cast<T*>(At({EntityBucket::Active, static_cast<std::uint32_t>(i)})); }
    T* Inactive(std::size_t i) const {
        return static_cast<T*>(At({EntityBucket::Inactive, static_cast<std::uint32_t>(i)}));
    }

    // The Active members, then the Inactive ones, each in list order.
    std::vector<T*> Snapshot() const {
        std::vector<T*> all;
        all.reserve(ActiveCount() + InactiveCount());
        for (std::size_t i = 0; i < ActiveCount(); ++i) all.push_back(Active(i));
        for (std::size_t i = 0; i < InactiveCount(); ++i) all.push_back(Inactive(i));
        return all;
    }
    std::vector<T*> InactiveMembers() const {
        std::vector<T*> all;
        for (std::size_t i = 0; i < InactiveCount(); ++i) all.push_back(Inactive(i));
        return all;
    }
};

// A group whose Active members are re-sorted every frame into a reused buffer, by T's own order (`<`).
template <typename T>
class SortableEntityGroup : public EntityGroup<T> {
public:
    std::span<T* const> SortedActive() {
        const std::size_t count = this->ActiveCount();
        if (buffer_.size() < count) {
            std::size_t len = buffer_.size();
            buffer_.resize((count + len - 1) / len * len, nullptr);
        } else {
            std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(count), buffer_.end(), nullptr);
        }
        for (std::size_t i = 0; i < count; ++i) buffer_[i] = this->Active(i);
        // A strict order (priority, then id), stable for equal keys of the same item.
        std::stable_sort(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count),
                         [](const T* a, const T* b) { return *a < *b; });
        return std::span<T* const>(buffer_.data(), count);
    }
    std::size_t BufferLength() const { return buffer_.size(); }
    void ClearBuffer() { buffer_.assign(4, nullptr); }

private:
    std::vector<T*> buffer_ = std::vector<T*>(4, nullptr);
};

} // namespace kv::engine
