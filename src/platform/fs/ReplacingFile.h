// A file written beside its final name and renamed over it once it is complete and on the disk: a crash or a kill at
// any moment leaves either the old file or the new one whole, never a part of one.
#pragma once

#include "platform/fs/FileStream.h"

#include <filesystem>
#include <memory>
#include <span>

namespace kv::platform {

class ReplacingFile {
public:
    // Creates the temporary file in the folder of `path` (which must exist).
    explicit ReplacingFile(std::filesystem::path path);
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    FileStream& Stream() { return *stream_; }
    // Flushes the file to the disk and renames it over `path`; then the folder entry is flushed too.
    void Commit();

private:
    std::filesystem::path path_;
    std::filesystem::path temp_;
    std::unique_ptr<FileStream> stream_;
    bool committed_ = false;
};

// Writes `bytes` as the whole new content of `path` through a ReplacingFile.
void WriteFileReplacing(const std::filesystem::path& path, std::span<const std::byte> bytes);

} // namespace kv::platform
