// The one place where a relative path from outside input (scripts, saves, archives, settings) is joined to a root.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kv::platform {

enum class PathKind { Any, RegularFile };

// Joins `root` with `relative`, or gives nothing when the result could leave the root. '\' counts as '/'. Rejected:
// an empty path, absolute paths, drive letters ("C:x"), NUL, and any ".." that climbs above the root. "." and empty
// segments are dropped. The joined path is then resolved through symbolic links and must stay under the canonical
// root; with PathKind::RegularFile it must also exist as a regular file. The result is the canonical path.
std::optional<std::filesystem::path> TryResolveUnderRoot(const std::filesystem::path& root, std::string_view relative,
                                                         PathKind kind = PathKind::Any);

// As TryResolveUnderRoot, but a refused path throws ArgumentException naming "path".
std::filesystem::path ResolveUnderRoot(const std::filesystem::path& root, std::string_view relative,
                                       PathKind kind = PathKind::Any);

// Only the lexical part: the relative path with '/' separators and no ".", "..", or empty segments; nothing when
// it would be refused.
std::optional<std::string> NormalizeRelativePath(std::string_view relative);

} // namespace kv::platform
