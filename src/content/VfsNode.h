// A virtual folder of the content tree: child folders by lower-case name and the archives mounted here.
#pragma once

#include "content/ArchiveFile.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv::content {

class VfsNode {
public:
    VfsNode() = default;
    VfsNode(const VfsNode&) = delete;
    VfsNode& operator=(const VfsNode&) = delete;
    // Children go first, then the archives in mount order.
    ~VfsNode() {
        Children.clear();
        for (auto& archive : Archives) archive.reset();
    }

    std::unordered_map<std::string, std::unique_ptr<VfsNode>> Children;
    // Searched in mount order: the archive mounted first wins.
    std::vector<std::unique_ptr<ArchiveFile>> Archives;
};

} // namespace kv::content
