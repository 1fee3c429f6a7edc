// Keeps content paths from outside input (scripts, markup, the profile, save files) inside the content root.
// Stand-in until the platform layer's path guard is available.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kv::content {

// '\' becomes '/', "." pieces and empty pieces go, ".." takes back one piece. No value for an empty path, an
// absolute path, a drive letter, a NUL or a ".." that would leave the root.
std::optional<std::string> NormalizeRelativePath(std::string_view path);

// The regular file that `relative` (already normalised) names under `root`, when it exists and, after every
// symlink is followed, still lies under the root. FIFOs, devices and folders give no value.
// `canonicalRoot` is the root with every symlink resolved (std::filesystem::canonical).
std::optional<std::filesystem::path> ResolveRegularFile(const std::filesystem::path& root,
                                                        const std::filesystem::path& canonicalRoot,
                                                        std::string_view relative);

} // namespace kv::content
