// The address of one entity: '/'-separated parts whose root may be an alias ('@'); no part ends in a wildcard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::script {

enum class EntityPathError : std::int32_t { None = 0, Wildcard = 1, AliasBelowRoot = 2 };

class EntityPath {
public:
    // The empty path: no parent, name start 0.
    EntityPath() = default;

    struct ParseResult;

    // Cuts the text into parts. An empty part (a leading '/' or two in a row) raises an index-out-of-range error;
    // a part ending in '*' gives Wildcard, a part below the root beginning with '@' gives AliasBelowRoot.
    // A text ending in '/' flags its last part as the last: "a/" has no parent and name start 0.
    static ParseResult TryParse(std::string_view text);
    // TryParse, raising the argument error of each failure.
    static EntityPath Parse(std::string_view text);

    [[noreturn]] static void ThrowWildcardError();
    [[noreturn]] static void ThrowAliasBelowRootError();

    const std::string& Value() const noexcept { return value_; }
    // The text before the last part's separator; none for a single part.
    std::optional<std::string_view> Parent() const noexcept;
    // The parent text as a path of its own.
    std::optional<EntityPath> ParentPath() const;
    std::int32_t NameStart() const noexcept { return nameStart_; }
    // The value from the name start on.
    std::string_view Name() const noexcept { return std::string_view(value_).substr(static_cast<std::size_t>(nameStart_)); }
    bool IsAlias() const noexcept { return !value_.empty() && value_.front() == '@'; }
    bool Empty() const noexcept { return value_.empty(); }

    const std::string& ToString() const noexcept { return value_; }
    // Hash of the value's characters without a leading '@', so "@box/text" and "box/text" agree.
    std::int32_t GetHashCode() const noexcept;

    friend bool operator==(const EntityPath&, const EntityPath&) = default;

private:
    std::string value_;
    std::int32_t nameStart_ = 0;
    bool hasParent_ = false;
};

struct EntityPath::ParseResult {
    EntityPath Path;
    EntityPathError Error = EntityPathError::None;
};

} // namespace kv::script

template <>
struct std::hash<kv::script::EntityPath> {
    std::size_t operator()(const kv::script::EntityPath& p) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(p.GetHashCode()));
    }
};
