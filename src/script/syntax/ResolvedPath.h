// The full path of an existing source file as found on disk; compared ordinally.
#pragma once

#include <functional>
#include <string>

namespace kv::script {

struct ResolvedPath {
    std::string Path;

    bool operator==(const ResolvedPath&) const = default;
    const std::string& ToString() const { return Path; }
};

} // namespace kv::script

template <>
struct std::hash<kv::script::ResolvedPath> {
    std::size_t operator()(const kv::script::ResolvedPath& p) const noexcept { return std::hash<std::string>{}(p.Path); }
};
