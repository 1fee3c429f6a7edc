// Maps names to the source files under a root without regard to case. The map is an allowlist of the files found
// when it was built, so a name with ".." or an absolute name can only ever reach one of those files.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace kv::script {

class FilePathResolver {
public:
    // Enumerates every file below the root (subfolders included) whose name matches the pattern ('*' and '?',
    // without regard to case). Directory links are not followed; a file link whose target lies outside the root is
    // left out.
    FilePathResolver(std::string rootDirectory, std::string_view searchPattern);

    // True with the on-disk path when the root joined with the name is a file of the map, compared without case.
    bool TryResolve(std::string_view name, std::string& path) const;

    // The root with '\' replaced by '/' and without trailing separators.
    const std::string& RootDirectory() const { return root_; }
    std::size_t Count() const { return files_.size(); }

private:
    std::string root_;
    std::unordered_map<std::string, std::string> files_; // lower-cased full path -> path as found
};

} // namespace kv::script
