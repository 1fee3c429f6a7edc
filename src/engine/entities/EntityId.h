// The identity of an entity: its resolved path and the script context that created it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::engine {

class EntityId {
public:
    // The default id: no path; means "none".
    EntityId() = default;
    // `path` is a resolved path (never an alias); `nameStart` is where its last part begins.
    EntityId(std::string path, std::int32_t nameStart, std::uint32_t context);
    // The name start is taken from the last '/'.
    EntityId(std::string path, std::uint32_t context);

    bool IsDefault() const { return !hasPath_; }
    const std::string& Path() const { return path_; }
    // The path's hash combined with the context; per process, never stored. For a fixed path the combination is
    // one-to-one in the context, so ids of different contexts never share a hash.
    std::int32_t Hash() const { return hash_; }
    std::int32_t NameStart() const { return nameStart_; }
    std::uint32_t Context() const { return context_; }
    // The entity's own name: the last part of the path.
    std::string_view Name() const { return std::string_view(path_).substr(static_cast<std::size_t>(nameStart_)); }
    const std::string& ToString() const { return path_; }

    friend bool operator==(const EntityId& a, const EntityId& b) {
        return a.hash_ == b.hash_ && a.hasPath_ == b.hasPath_ && a.context_ == b.context_ && a.path_ == b.path_;
    }

    // The per-process string hash and the context mix behind Hash; exposed for tests of their properties.
    static std::uint32_t HashText(std::string_view text);
    static std::uint32_t MixContext(std::uint32_t context);

private:
    std::string path_;
    std::int32_t hash_ = 0;
    std::int32_t nameStart_ = 0;
    std::uint32_t context_ = 0;
    bool hasPath_ = false;
};

struct EntityIdHash {
    std::size_t operator()(const EntityId& id) const noexcept { return static_cast<std::uint32_t>(id.Hash()); }
};

} // namespace kv::engine
