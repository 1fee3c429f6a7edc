/*
 * Wraps a file descriptor in a seekable stream that keeps its own position. The factories differ
 * in open flags and type checks, and each hands its descriptor to a stream whose destructor closes
 * it. Read and Write pass position_ to pread and pwrite, so the kernel's file offset plays no
 * part. ReadAllBytes and ReadRegularFile call Read until it returns 0, the second under a size
 * limit.
 */
#include "platform/fs/FileStream.h"

#include "common/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {

namespace {

// Reads errno, so it must be called straight after the failed open, before another call can change
// it. ENOTDIR counts as not found too: "a/b" where "a" is a plain file gives
// FileNotFoundException, while a permission failure gives IOException.
[[noreturn]] void ThrowOpenError(const std::filesystem::path& path) {
    if (errno == ENOENT || errno == ENOTDIR)
        throw FileNotFoundException("Could not find file '" + path.string() + "'.", path.string());
    throw IOException("Could not open file '" + path.string() + "': " + std::strerror(errno));
}

} // namespace

std::unique_ptr<FileStream> FileStream::OpenRead(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowOpenError(path);
    struct stat st {};
    // Opening a folder with O_RDONLY succeeds, so the type has to be checked afterwards, on the
    // descriptor itself. No stream owns the descriptor yet, hence the close by hand before the
    // throw.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw IOException("Could not open file '" + path.string() + "': not a file.");
    }
    return std::unique_ptr<FileStream>(new FileStream(fd, false, path));
}

std::unique_ptr<FileStream> FileStream::OpenRegular(const std::filesystem::path& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; a regular file reads the same either way.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowOpenError(path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw IOException("Could not open file '" + path.string() + "': not a regular file.");
    }
    return std::unique_ptr<FileStream>(new FileStream(fd, false, path));
}

std::unique_ptr<FileStream> FileStream::CreateNew(const std::filesystem::path& path) {
    // O_EXCL makes the existence check and the creation one atomic step. A name already taken
    // fails with EEXIST, which ThrowOpenError reports as an IOException.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) ThrowOpenError(path);
    return std::unique_ptr<FileStream>(new FileStream(fd, true, path));
}

std::unique_ptr<FileStream> FileStream::Create(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) ThrowOpenError(path);
    return std::unique_ptr<FileStream>(new FileStream(fd, true, path));
}

FileStream::~FileStream() { ::close(fd_); }

std::size_t FileStream::Read(std::span<std::byte> buffer) {
    for (;;) {
        // A signal can interrupt the call before any byte arrives (EINTR), and then it is
        // repeated. A short count is returned as it is, so a caller that needs a full buffer uses
        // ReadExactly.
        ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), position_);
        if (n >= 0) {
            position_ += n;
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) throw IOException("Could not read file '" + path_.string() + "': " + std::strerror(errno));
    }
}

void FileStream::Write(std::span<const std::byte> bytes) {
    if (!writable_) throw NotSupportedException("Stream does not support writing.");
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may take fewer bytes than asked: if 4096 of 10000 are written, the next call
        // passes the other 5904. When a later call fails, the earlier bytes stay in the file and
        // position_ stands just after them.
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, position_);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IOException("Could not write file '" + path_.string() + "': " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
        position_ += n;
    }
}

void FileStream::Sync() {
    if (::fsync(fd_) != 0) throw IOException("Could not write file '" + path_.string() + "': " + std::strerror(errno));
}

std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    // Length() costs an fstat and can throw, so it is asked only for SeekOrigin::End; ResolveSeek
    // ignores the 0 passed for the other origins.
    position_ = ResolveSeek(position_, origin == SeekOrigin::End ? Length() : 0, offset, origin);
    return position_;
}

std::int64_t FileStream::Length() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw IOException("Could not read file '" + path_.string() + "': " + std::strerror(errno));
    return st.st_size;
}

std::vector<std::byte> ReadAllBytes(const std::filesystem::path& path) {
    auto stream = FileStream::OpenRead(path);
    std::vector<std::byte> bytes;
    std::byte chunk[65536];
    for (;;) {
        std::size_t n = stream->Read(chunk);
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

std::vector<std::byte> ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    auto stream = FileStream::OpenRegular(path);
    const auto length = static_cast<std::uint64_t>(stream->Length());
    if (length > maxBytes)
        throw IOException("Could not read file '" + path.string() + "': it is larger than " + std::to_string(maxBytes) +
                          " bytes.");
    // The file may grow while it is read: one byte past the limit is enough to tell.
    std::vector<std::byte> bytes(static_cast<std::size_t>(length) + 1);
    std::size_t done = 0;
    for (;;) {
        // A full buffer must grow before the next Read, because an empty span would read 0 bytes
        // and look like the end. With length 100 and maxBytes 150 the buffer starts at 101 bytes;
        // an unchanged file leaves one spare byte and the next Read returns 0. A growing file gets
        // min(202, 151) = 151 bytes, and filling those proves the limit was passed.
        if (done == bytes.size()) {
            if (bytes.size() > maxBytes)
                throw IOException("Could not read file '" + path.string() + "': it is larger than " +
                                  std::to_string(maxBytes) + " bytes.");
            bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
        }
        const std::size_t n = stream->Read(std::span(bytes).subspan(done));
        if (n == 0) break;
        done += n;
    }
    bytes.resize(done);
    return bytes;
}

} // namespace kv::platform
