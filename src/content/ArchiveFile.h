// A game archive mounted in the virtual file system. Member names are lower-case with '/' between folders.
#pragma once

#include "platform/fs/Stream.h"

#include <memory>
#include <string_view>

namespace kv::content {

class ArchiveFile {
public:
    virtual ~ArchiveFile() = default;
    // A read-only stream over one member; FileNotFoundException when the member is missing.
    virtual std::unique_ptr<platform::Stream> OpenStream(std::string_view memberName) = 0;
    virtual bool Contains(std::string_view memberName) const = 0;
};

} // namespace kv::content
