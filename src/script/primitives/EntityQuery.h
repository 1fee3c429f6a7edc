// An entity address pattern: path parts that may end in the wildcard '*', matched level by level.
#pragma once

#include "script/primitives/PathPartEnumerator.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::script {

// One part of a query: a slice of the query's text, its end offset and last flag.
struct EntityQueryPart {
    std::int32_t Start = 0;
    std::int32_t Length = 0;
    std::int32_t End = 0;
    bool IsLast = false;
    // The part begins with '@' (an alias reference).
    bool IsAlias = false;
    // The part ends with '*'.
    bool IsWildcard = false;

    friend bool operator==(const EntityQueryPart&, const EntityQueryPart&) = default;
};

class EntityQuery {
public:
    EntityQuery() = default;

    // Every part of the text, in order; nothing is rejected.
    static EntityQuery Parse(std::string_view text);

    const std::string& Text() const noexcept { return text_; }
    std::span<const EntityQueryPart> Parts() const noexcept;
    std::string_view PartText(const EntityQueryPart& part) const noexcept;
    // True when some part ends with '*'.
    bool HasWildcard() const noexcept;

    // One part against one entity name: "*" matches anything, "x*" a name beginning with x, else exact (ordinal).
    static bool PartMatches(std::string_view queryPart, std::string_view name) noexcept;
    // Pairwise from the root; matches only when path and query run out together (no multi-level wildcard).
    bool Matches(std::string_view path) const noexcept;

    friend bool operator==(const EntityQuery& a, const EntityQuery& b) noexcept { return a.text_ == b.text_; }

private:
    void Append(const EntityQueryPart& part);

    std::string text_;
    // Two parts inline; a longer query moves them all to the heap.
    std::array<EntityQueryPart, 2> inline_{};
    std::vector<EntityQueryPart> heap_;
    std::uint32_t count_ = 0;
};

} // namespace kv::script
