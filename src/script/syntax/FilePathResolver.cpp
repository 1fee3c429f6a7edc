/*
 * Scans a directory tree once and then answers case-insensitive file lookups from memory. The
 * constructor normalizes the root, walks it, filters the names and fills a map keyed by
 * lower-cased path. TryResolve builds its key from the same root and doesn't touch the disk, so
 * files added later are not found.
 */
#include "script/syntax/FilePathResolver.h"

#include "common/AsciiCase.h"
#include "common/LowerCase.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kv::script {

namespace fs = std::filesystem;

namespace {

std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Matches without recursion by remembering just the latest '*'. On a mismatch that star takes one
// more character and matching resumes behind it. With "*.txt" and "a.b.txt", the star grows until
// it covers "a.b" and the rest matches.
bool GlobMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool IsInside(const fs::path& target, const fs::path& root) {
    auto rel = target.lexically_relative(root);
    // The relative path starts with ".." when the target lies above or beside the root: "/a/x"
    // against "/a/b" gives "../x". It is empty when no relative form exists.
    return !rel.empty() && *rel.begin() != "..";
}

} // namespace

FilePathResolver::FilePathResolver(std::string rootDirectory, std::string_view searchPattern)
    : root_(Slashes(std::move(rootDirectory))) {
    // A trailing separator would leave the root's own name empty.
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    if (root_.empty()) root_.push_back('.');

    std::error_code ec;
    const fs::path root(root_);
    const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    // increment(ec) reports failure through ec instead of throwing; the walk then stops and keeps
    // what it has found.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // A separate code per file, so that a failed query on one entry doesn't end the whole
        // walk.
        std::error_code fileEc;
        if (!entry.is_regular_file(fileEc)) continue;
        if (!GlobMatch(searchPattern, entry.path().filename().string())) continue;
        if (entry.is_symlink(fileEc)) {
            auto target = fs::weakly_canonical(entry.path(), fileEc);
            if (fileEc || !IsInside(target, canonicalRoot)) continue;
        }
        found.push_back(entry.path().string());
    }
    // Enumeration order is the file system's; sort it so that which of two names differing in case wins is stable.
    std::sort(found.begin(), found.end());
    // The later path replaces the earlier one. 'A' sorts before 'a', so of "A.txt" and "a.txt" the
    // lower-case file stays.
    for (auto& path : found) files_.insert_or_assign(ToLower(path), std::move(path));
}

// On failure path is left unchanged.
bool FilePathResolver::TryResolve(std::string_view name, std::string& path) const {
    fs::path joined = fs::path(root_) / fs::path(Slashes(std::string(name)));
    std::string key = Slashes(joined.string());
    auto it = files_.find(ToLower(key));
    if (it == files_.end()) return false;
    path = it->second;
    return true;
}

} // namespace kv::script
