// Finds the bytes of a compiled module by name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::script {

class KvxModuleLocator {
public:
    virtual ~KvxModuleLocator() = default;
    // The whole module file; a module that does not exist raises a file-not-found error.
    virtual std::vector<std::uint8_t> Open(std::string_view moduleName) = 0;
};

// Modules under one folder. Names resolve only through an index of the ".kvx" files found there, matched without
// regard to case, so a name can never reach outside the folder.
class FileSystemKvxModuleLocator final : public KvxModuleLocator {
public:
    explicit FileSystemKvxModuleLocator(std::filesystem::path folder);
    std::vector<std::uint8_t> Open(std::string_view moduleName) override;
    // Rebuilds the index (after a compile wrote new modules).
    void Refresh();

    const std::filesystem::path& Folder() const noexcept { return folder_; }

private:
    std::filesystem::path folder_;
    std::unordered_map<std::string, std::filesystem::path> index_; // lower-cased name without ".kvx" -> file
};

// Reads a whole file; a missing one raises a file-not-found error.
std::vector<std::uint8_t> ReadAllBytes(const std::filesystem::path& path);

} // namespace kv::script
