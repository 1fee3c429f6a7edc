/*
 * Keeps an index from lower-cased names to the ".kvx" files of a folder and serves module bytes
 * through it. Refresh fills the index by walking the folder, and Open brings the requested name to
 * the same form before looking it up. Open does not search the disk, so a module added after the
 * last Refresh is not found until the next one.
 */
#include "script/vm/KvxModuleLocator.h"

#include "common/AsciiCase.h"
#include "common/Errors.h"
#include "script/vm/ModuleName.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace kv::script {
namespace {

[[noreturn]] void NotFound(std::string_view name) {
    throw FileNotFoundException("Could not find module '" + std::string(name) + "'.", std::string(name));
}

} // namespace

std::vector<std::uint8_t> ReadAllBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw FileNotFoundException("Could not find file '" + path.string() + "'.", path.string());
    const auto size = static_cast<std::streamoff>(in.tellg());
    // tellg gives -1 on failure; the clamp makes that an empty buffer instead of a huge size.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Keeps only the bytes really read, so a file that shrank after it was measured leaves no
    // zeros at the end.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

FileSystemKvxModuleLocator::FileSystemKvxModuleLocator(std::filesystem::path folder) : folder_(std::move(folder)) { Refresh(); }

void FileSystemKvxModuleLocator::Refresh() {
    index_.clear();
    std::error_code ec;
    // Without the folder the index stays empty, and Open reports every name as not found.
    if (!std::filesystem::is_directory(folder_, ec)) return;
    const auto root = std::filesystem::weakly_canonical(folder_, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(folder_, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto& path = it->path();
        std::string ext = ToLowerAscii(path.extension().string());
        if (ext != ".kvx") continue;
        // Folder links are not followed; a file link must point into the folder.
        if (it->is_symlink(ec)) {
            const auto canonical = std::filesystem::weakly_canonical(path, ec);
            if (ec) continue;
            const auto rel = canonical.lexically_relative(root);
            if (rel.empty() || *rel.begin() == "..") continue;
        }
        std::string name = std::filesystem::relative(path, folder_, ec).replace_extension().generic_string();
        // The increment overwrites ec, so a failure here drops one file and the walk goes on.
        if (ec) continue;
        // On a case-sensitive file system "A.kvx" and "a.kvx" share a key; the one met first
        // stays.
        index_.try_emplace(ToLowerAscii(std::move(name)), path);
    }
}

std::vector<std::uint8_t> FileSystemKvxModuleLocator::Open(std::string_view moduleName) {
    auto normal = NormalizeModuleName(moduleName);
    if (!normal) NotFound(moduleName);
    auto it = index_.find(ToLowerAscii(*normal));
    if (it == index_.end()) NotFound(moduleName);
    return ReadAllBytes(it->second);
}

} // namespace kv::script
