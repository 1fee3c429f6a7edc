/*
 * Checks and splits the address of one entity. TryParse walks the parts once, rejects the first
 * bad one, and records where the last part starts and whether anything stands before it. Parent
 * and ParentPath then cut the stored text at that offset without splitting it again. Parse turns
 * the error codes into exceptions.
 */
#include "script/primitives/EntityPath.h"

#include "common/Errors.h"
#include "script/primitives/PathPartEnumerator.h"

#include <functional>

namespace kv::script {

EntityPath::ParseResult EntityPath::TryParse(std::string_view text) {
    ParseResult result;
    PathPartEnumerator parts(text);
    bool first = true;
    while (parts.MoveNext()) {
        std::string_view part = parts.CurrentText();
        // Checked explicitly: the next tests read the part's first and last characters.
        if (part.empty()) throw IndexOutOfRangeException();
        // This test comes before the wildcard test, so a lower part like "@b*" is reported as
        // AliasBelowRoot.
        if (part.front() == '@' && !first) {
            result.Error = EntityPathError::AliasBelowRoot;
            return result;
        }
        if (part.back() == '*') {
            result.Error = EntityPathError::Wildcard;
            return result;
        }
        // For "a/b" the last part starts at 2 and is not the first, so the name is "b" and there
        // is a parent.
        if (parts.Current().IsLast) {
            result.Path.nameStart_ = parts.Current().Start;
            result.Path.hasParent_ = !first;
        }
        first = false;
    }
    // Set only after every part has passed; on an error return the path's value is still empty.
    result.Path.value_ = std::string(text);
    return result;
}

EntityPath EntityPath::Parse(std::string_view text) {
    ParseResult result = TryParse(text);
    switch (result.Error) {
    case EntityPathError::None: break;
    case EntityPathError::Wildcard: ThrowWildcardError();
    case EntityPathError::AliasBelowRoot: ThrowAliasBelowRootError();
    }
    return std::move(result.Path);
}

void EntityPath::ThrowWildcardError() {
    throw ArgumentException("An EntityPath, unlike a regularEntityQuery, cannot contain wildcard characters.");
}

void EntityPath::ThrowAliasBelowRootError() {
    throw ArgumentException("Only the root of an EntityPathmay refer to an alias.");
}

std::optional<std::string_view> EntityPath::Parent() const noexcept {
    if (!hasParent_) return std::nullopt;
    // Subtracting 1 drops the separator: in "a/b/c" the name starts at 4, and the first 3
    // characters give "a/b". The view refers to this path's own text.
    return std::string_view(value_).substr(0, static_cast<std::size_t>(nameStart_ - 1));
}

std::optional<EntityPath> EntityPath::ParentPath() const {
    auto parent = Parent();
    if (!parent) return std::nullopt;
    // Every part of the parent already passed the checks, so this cannot fail.
    return TryParse(*parent).Path;
}

std::int32_t EntityPath::GetHashCode() const noexcept {
    std::string_view text = value_;
    // Equality still compares the '@', so paths differing only in it share a hash without being
    // equal.
    if (!text.empty() && text.front() == '@') text.remove_prefix(1);
    std::size_t h = std::hash<std::string_view>{}(text);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(h) ^ static_cast<std::uint32_t>(h >> 32));
}

} // namespace kv::script
