// A file stream: read-only for content, or created for writing (saves, tools).
#pragma once

#include "platform/fs/Stream.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace kv::platform {

class FileStream final : public Stream {
public:
    // Opens an existing file for reading; FileNotFoundException when it does not exist.
    static std::unique_ptr<FileStream> OpenRead(const std::filesystem::path& path);
    // Opens an existing regular file for reading: a FIFO, a device or a folder (also behind a link) is refused with
    // an IO error, without waiting for a writer.
    static std::unique_ptr<FileStream> OpenRegular(const std::filesystem::path& path);
    // Creates or truncates a file for writing (and reading).
    static std::unique_ptr<FileStream> Create(const std::filesystem::path& path);
    // Creates a file that must not exist yet, following no link at its name.
    static std::unique_ptr<FileStream> CreateNew(const std::filesystem::path& path);

    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::size_t Read(std::span<std::byte> buffer) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Position() const override { return position_; }
    std::int64_t Length() const override;

    // Writes all bytes at the position; NotSupportedException on a stream opened for reading.
    void Write(std::span<const std::byte> bytes);
    bool CanWrite() const { return writable_; }
    // Waits until what was written is on the disk.
    void Sync();

private:
    FileStream(int fd, bool writable, std::filesystem::path path) : fd_(fd), writable_(writable), path_(std::move(path)) {}

    int fd_;
    bool writable_;
    std::filesystem::path path_;
    std::int64_t position_ = 0;
};

// Reads a whole file into memory.
std::vector<std::byte> ReadAllBytes(const std::filesystem::path& path);

// Reads a whole regular file (OpenRegular) of at most `maxBytes`; a larger one is refused before it is read.
std::vector<std::byte> ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

} // namespace kv::platform
