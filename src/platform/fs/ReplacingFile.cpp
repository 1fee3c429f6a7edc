#include "platform/fs/ReplacingFile.h"

#include "common/Errors.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kv::platform {

namespace {

// Hidden, and unique per process and file, so that two writers never share one and no reader takes it for data.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    std::string name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "-" +
                       std::to_string(counter.fetch_add(1)) + ".tmp";
    return path.parent_path() / name;
}

void SyncFolder(const std::filesystem::path& folder) {
    const std::filesystem::path target = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return; // the rename is done; only its durability is left to the system
    ::fsync(fd);
    ::close(fd);
}

} // namespace

ReplacingFile::ReplacingFile(std::filesystem::path path)
    : path_(std::move(path)), temp_(TemporaryBeside(path_)), stream_(FileStream::CreateNew(temp_)) {}

ReplacingFile::~ReplacingFile() {
    if (committed_) return;
    stream_.reset();
    std::error_code ignored;
    std::filesystem::remove(temp_, ignored);
}

void ReplacingFile::Commit() {
    if (committed_) throw InvalidOperationException("The file was already committed.");
    stream_->Sync();
    stream_.reset();
    if (std::rename(temp_.c_str(), path_.c_str()) != 0)
        throw IOException("Could not replace file '" + path_.string() + "': " + std::strerror(errno));
    committed_ = true;
    SyncFolder(path_.parent_path());
}

void WriteFileReplacing(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    ReplacingFile file(path);
    file.Stream().Write(bytes);
    file.Commit();
}

} // namespace kv::platform
