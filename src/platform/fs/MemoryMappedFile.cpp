/*
 * Maps a whole file once and hands out bounded windows into it. The mapping is released when the
 * last shared owner of the MemoryMappedFile goes, and each view from CreateView is such an owner,
 * as is a ViewStream through its view. File bytes are copied only in ViewStream::Read.
 */
#include "platform/fs/MemoryMappedFile.h"

#include "common/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {

namespace {

// Closes the descriptor on every way out of Open, throws included. A mapping stays valid after its
// descriptor is closed, so success needs no special case.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

std::shared_ptr<MemoryMappedFile> MemoryMappedFile::Open(const std::filesystem::path& path) {
    Fd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw FileNotFoundException("Could not find file '" + path.string() + "'.", path.string());
        throw IOException("Could not open file '" + path.string() + "': " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) throw IOException("Could not read file '" + path.string() + "': " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw IOException("Could not map '" + path.string() + "': not a regular file.");
    auto size = static_cast<std::uint64_t>(st.st_size);
    const std::byte* data = nullptr;
    if (size > 0) {
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.fd, 0);
        if (p == MAP_FAILED) throw IOException("Could not map file '" + path.string() + "': " + std::strerror(errno));
        data = static_cast<const std::byte*>(p);
    }
    // The object has to live in a shared_ptr, because CreateView calls shared_from_this.
    return std::make_shared<MemoryMappedFile>(Token{}, path, data, size);
}

MemoryMappedFile::~MemoryMappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<std::byte*>(data_), size_);
}

MappedView MemoryMappedFile::CreateView(std::uint64_t offset, std::uint64_t length) const {
    if (offset > size_) throw ArgumentOutOfRangeException("offset");
    if (length == 0) length = size_ - offset;
    // Compared by subtraction, since offset + length could wrap around. With size 100 and offset
    // 40, length 0 becomes 60 and length 61 throws; offset 100 with length 0 gives an empty view.
    if (length > size_ - offset) throw ArgumentOutOfRangeException("length");
    std::span<const std::byte> bytes = data_ == nullptr ? std::span<const std::byte>() : std::span(data_ + offset, length);
    return MappedView(shared_from_this(), bytes);
}

std::unique_ptr<ViewStream> MemoryMappedFile::CreateViewStream(std::uint64_t offset, std::uint64_t length) const {
    return std::make_unique<ViewStream>(CreateView(offset, length));
}

std::size_t ViewStream::Read(std::span<std::byte> buffer) {
    auto size = static_cast<std::int64_t>(view_.Size());
    // Seek may leave the position past the end. Returning here keeps size - position_ from going
    // negative and becoming a huge count in the cast below.
    if (position_ >= size) return 0;
    std::size_t n = std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(size - position_));
    std::memcpy(buffer.data(), view_.Bytes().data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

std::int64_t ViewStream::Seek(std::int64_t offset, SeekOrigin origin) {
    position_ = ResolveSeek(position_, Length(), offset, origin);
    return position_;
}

} // namespace kv::platform
