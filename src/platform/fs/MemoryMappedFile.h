// Read-only memory-mapped files. A view holds the mapping through shared ownership, so a view stream handed out
// by an archive stays valid after the archive lets go of the file.
#pragma once

#include "platform/fs/Stream.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace kv::platform {

class MemoryMappedFile;

// A window of a mapping; copies share the mapping.
class MappedView {
public:
    MappedView() = default;
    std::span<const std::byte> Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

private:
    friend class MemoryMappedFile;
    MappedView(std::shared_ptr<const MemoryMappedFile> file, std::span<const std::byte> bytes)
        : file_(std::move(file)), bytes_(bytes) {}

    std::shared_ptr<const MemoryMappedFile> file_;
    std::span<const std::byte> bytes_;
};

// A read-only stream over a view.
class ViewStream final : public Stream {
public:
    explicit ViewStream(MappedView view) : view_(std::move(view)) {}
    std::size_t Read(std::span<std::byte> buffer) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Position() const override { return position_; }
    std::int64_t Length() const override { return static_cast<std::int64_t>(view_.Size()); }
    const MappedView& View() const { return view_; }

private:
    MappedView view_;
    std::int64_t position_ = 0;
};

class MemoryMappedFile : public std::enable_shared_from_this<MemoryMappedFile> {
public:
    // Maps a whole existing file read-only; throws FileNotFoundException when it does not exist and IOException when
    // it cannot be read. An empty file is not mapped (mmap refuses length 0); its views are empty.
    static std::shared_ptr<MemoryMappedFile> Open(const std::filesystem::path& path);

    ~MemoryMappedFile();
    MemoryMappedFile(const MemoryMappedFile&) = delete;
    MemoryMappedFile& operator=(const MemoryMappedFile&) = delete;

    std::uint64_t Size() const { return size_; }
    const std::filesystem::path& Path() const { return path_; }

    // A view of [offset, offset + length); a length of 0 means to the end. Out of range is ArgumentOutOfRangeException.
    MappedView CreateView(std::uint64_t offset = 0, std::uint64_t length = 0) const;
    std::unique_ptr<ViewStream> CreateViewStream(std::uint64_t offset = 0, std::uint64_t length = 0) const;

private:
    struct Token {};

public:
    MemoryMappedFile(Token, std::filesystem::path path, const std::byte* data, std::uint64_t size)
        : path_(std::move(path)), data_(data), size_(size) {}

private:
    std::filesystem::path path_;
    const std::byte* data_ = nullptr;
    std::uint64_t size_ = 0;
};

} // namespace kv::platform
