/*
 * Serves content bytes in two ways: copied out of a shared memory mapping, or read through a stdio
 * handle. Both routes open the path first and then inspect the open descriptor, so the check
 * applies to the very file that is read. A path that cannot be opened and one that is not a
 * regular file raise the same exception, while a failed mapping or handle raises IOException.
 */
#include "content/detail/Stream.h"

#include "common/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::content {

// Starts at the stream's current position and stops at the first Read that gives 0: with 10000
// bytes left, a view delivers 4096, 4096, 1808 and then 0.
std::string ReadToEnd(Stream& stream) {
    std::string out;
    std::uint8_t buffer[4096];
    while (std::size_t n = stream.Read(buffer)) out.append(reinterpret_cast<const char*>(buffer), n);
    return out;
}

std::shared_ptr<MappedFile> MappedFile::Open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw FileNotFoundException("Could not find file '" + path + "'.", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileNotFoundException("Could not find file '" + path + "'.", path);
    }
    auto size = static_cast<std::size_t>(st.st_size);
    const std::uint8_t* data = nullptr;
    // mmap rejects a length of zero, so an empty file keeps a null pointer and size 0, and the
    // destructor has nothing to unmap.
    if (size > 0) {
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            ::close(fd);
            throw IOException("Could not map '" + path + "': " + std::strerror(errno));
        }
        data = static_cast<const std::uint8_t*>(p);
    }
    ::close(fd);
    // The mapping outlives the closed descriptor. The constructor is private, so make_shared could
    // not call it.
    return std::shared_ptr<MappedFile>(new MappedFile(data, size));
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

MappedViewStream::MappedViewStream(std::shared_ptr<const MappedFile> file, std::uint64_t offset, std::uint64_t length)
    : file_(std::move(file)), bytes_(file_->Bytes().subspan(offset, length)) {}

std::size_t MappedViewStream::Read(std::span<std::uint8_t> buffer) {
    // Seek keeps pos_ at or below the size, so the subtraction cannot wrap; at the end n is 0.
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes_.size() - pos_));
    if (n) std::memcpy(buffer.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return n;
}

void MappedViewStream::Seek(std::uint64_t position) { pos_ = std::min<std::uint64_t>(position, bytes_.size()); }

FileStream::FileStream(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The destructor does not run when the constructor throws, so the descriptor has to be
        // closed here.
        if (fd >= 0) ::close(fd);
        throw FileNotFoundException("Could not find file '" + path + "'.", path);
    }
    // Regular file: reads never block, so drop the flag that kept a FIFO from blocking the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_ = ::fdopen(fd, "rb");
    if (!file_) {
        ::close(fd);
        throw IOException("Could not open '" + path + "'.");
    }
    length_ = static_cast<std::uint64_t>(st.st_size);
}

FileStream::~FileStream() { std::fclose(file_); }

std::size_t FileStream::Read(std::span<std::uint8_t> buffer) { return std::fread(buffer.data(), 1, buffer.size(), file_); }

std::uint64_t FileStream::Position() const { return static_cast<std::uint64_t>(::ftello(file_)); }

void FileStream::Seek(std::uint64_t position) { ::fseeko(file_, static_cast<off_t>(position), SEEK_SET); }

} // namespace kv::content
