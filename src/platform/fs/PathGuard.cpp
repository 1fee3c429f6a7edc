/*
 * Turns a relative path from outside into a canonical path below a root, in two stages.
 * NormalizeRelativePath works on the text alone and refuses what climbs out or is absolute.
 * TryResolveUnderRoot then resolves links on disk and compares again, because a link inside the
 * root can lead elsewhere.
 */
#include "platform/fs/PathGuard.h"

#include "common/Errors.h"

#include <string>
#include <system_error>
#include <vector>

namespace kv::platform {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when `path` equals `root` or lies below it, compared component by component.
bool IsUnder(const std::filesystem::path& path, const std::filesystem::path& root) {
    // Whole components are compared, so "/database/x" is not under "/data", as a plain text prefix
    // test would have it.
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty() && std::next(r) == root.end()) break; // trailing separator of the root
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

} // namespace

std::optional<std::string> NormalizeRelativePath(std::string_view relative) {
    if (relative.empty()) return std::nullopt;
    std::string text(relative);
    for (char& c : text) {
        if (c == '\0') return std::nullopt;
        if (c == '\\') c = '/';
    }
    if (text.front() == '/') return std::nullopt;
    if (text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':') return std::nullopt;

    std::vector<std::string_view> parts;
    std::string_view rest = text;
    while (true) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        // "a/./b//../c" pushes a and b, drops b and ends as "a/c"; "a/../../b" is refused at the
        // second "..", when the list is already empty. The parts are views into text, which must
        // stay unchanged until they are joined.
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // Input such as "." or "a/.." leaves no parts and would name the root itself.
    if (parts.empty()) return std::nullopt;
    std::string out;
    for (auto part : parts) {
        if (!out.empty()) out.push_back('/');
        out.append(part);
    }
    return out;
}

std::optional<std::filesystem::path> TryResolveUnderRoot(const std::filesystem::path& root, std::string_view relative,
                                                         PathKind kind) {
    auto normalized = NormalizeRelativePath(relative);
    if (!normalized) return std::nullopt;
    std::error_code ec;
    // The root is made canonical too, or a root reached through a link would not match the
    // resolved path. weakly_canonical accepts a missing tail, so a file still to be created passes
    // with PathKind::Any.
    std::filesystem::path canonicalRoot = std::filesystem::weakly_canonical(std::filesystem::absolute(root, ec), ec);
    if (ec) return std::nullopt;
    std::filesystem::path joined = std::filesystem::weakly_canonical(canonicalRoot / *normalized, ec);
    // A link that leads back to the root passes IsUnder, so equality is refused separately.
    if (ec || !IsUnder(joined, canonicalRoot) || joined == canonicalRoot) return std::nullopt;
    if (kind == PathKind::RegularFile && !std::filesystem::is_regular_file(joined, ec)) return std::nullopt;
    return joined;
}

std::filesystem::path ResolveUnderRoot(const std::filesystem::path& root, std::string_view relative, PathKind kind) {
    auto resolved = TryResolveUnderRoot(root, relative, kind);
    if (!resolved) throw ArgumentException("The path is not a valid path inside its root.", "path");
    return *resolved;
}

} // namespace kv::platform
