/*
 * Guards content paths in two steps: the first cleans the text of a relative path and refuses one
 * that climbs out, the second checks on disk that the file, with links followed, lies under the
 * root. The text check cannot see symbolic links, so both are needed.
 */
#include "content/detail/PathGuard.h"

#include <algorithm>
#include <sys/stat.h>
#include <vector>

namespace kv::content {

namespace fs = std::filesystem;

std::optional<std::string> NormalizeRelativePath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.front() == '/') return std::nullopt;
    if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
        return std::nullopt;

    std::vector<std::string_view> pieces;
    // The pieces are views into p, which must not change until they are joined.
    std::string_view rest(p);
    while (true) {
        std::size_t slash = rest.find('/');
        std::string_view piece = rest.substr(0, slash);
        if (piece == "..") {
            // In "a/../../b" the first ".." removes "a" and the second finds nothing left, so the
            // path is refused.
            if (pieces.empty()) return std::nullopt;
            pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (pieces.empty()) return std::nullopt;
    std::string out;
    for (std::string_view piece : pieces) {
        if (!out.empty()) out.push_back('/');
        out.append(piece);
    }
    return out;
}

std::optional<fs::path> ResolveRegularFile(const fs::path& root, const fs::path& canonicalRoot, std::string_view relative) {
    std::error_code ec;
    fs::path joined = root / fs::path(std::string(relative));
    struct stat st {};
    if (::stat(joined.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // An empty root would match every target in the comparison below.
    if (canonicalRoot.empty()) return std::nullopt;
    fs::path target = fs::canonical(joined, ec);
    if (ec) return std::nullopt;
    // Compared by path component, so root /data/game does not admit /data/game2/x, as a plain
    // string prefix would. The root must be canonical too, without a trailing separator.
    auto [rootEnd, targetIt] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), target.begin(), target.end());
    if (rootEnd != canonicalRoot.end()) return std::nullopt;
    return joined;
}

} // namespace kv::content
