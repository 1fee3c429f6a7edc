// Read-only byte streams handed out for content files: a whole loose file, or a member of a mapped archive.
// Stand-in until the platform layer's streams are available; the content manager's callers see only this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace kv::content {

class Stream {
public:
    virtual ~Stream() = default;
    // Reads up to buffer.size() bytes; 0 at the end.
    virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
    virtual std::uint64_t Length() const = 0;
    virtual std::uint64_t Position() const = 0;
    virtual void Seek(std::uint64_t position) = 0;
};

// Reads the rest of a stream.
std::string ReadToEnd(Stream& stream);

// A read-only mapping of a whole file; views share its ownership, so the last holder unmaps.
class MappedFile {
public:
    static std::shared_ptr<MappedFile> Open(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::uint8_t> Bytes() const noexcept { return {data_, size_}; }

private:
    MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    const std::uint8_t* data_;
    std::size_t size_;
};

// A window [offset, offset + length) of a mapping; the caller checks the range against the mapping.
class MappedViewStream final : public Stream {
public:
    MappedViewStream(std::shared_ptr<const MappedFile> file, std::uint64_t offset, std::uint64_t length);
    std::size_t Read(std::span<std::uint8_t> buffer) override;
    std::uint64_t Length() const override { return bytes_.size(); }
    std::uint64_t Position() const override { return pos_; }
    void Seek(std::uint64_t position) override;
    std::span<const std::uint8_t> Bytes() const noexcept { return bytes_; }

private:
    std::shared_ptr<const MappedFile> file_;
    std::span<const std::uint8_t> bytes_;
    std::uint64_t pos_ = 0;
};

// A loose file opened for reading.
class FileStream final : public Stream {
public:
    // Throws FileNotFoundException when the file cannot be opened.
    explicit FileStream(const std::string& path);
    ~FileStream() override;
    std::size_t Read(std::span<std::uint8_t> buffer) override;
    std::uint64_t Length() const override { return length_; }
    std::uint64_t Position() const override;
    void Seek(std::uint64_t position) override;

private:
    std::FILE* file_;
    std::uint64_t length_ = 0;
};

} // namespace kv::content
