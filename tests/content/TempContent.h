// A throw-away content folder for tests: files are written below a fresh temporary directory.
#pragma once

#include "ArchiveWriters.h"

#include "platform/fs/Stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace kv::content::testing {

// Reads from the stream's current position until a read returns 0 bytes and leaves the stream
// there, so a caller that needs the bytes again has to seek back.
inline std::string ReadToEnd(platform::Stream& stream) {
    std::string out;
    std::byte buffer[4096];
    while (std::size_t n = stream.Read(buffer)) out.append(reinterpret_cast<const char*>(buffer), n);
    return out;
}

class TempContent {
public:
    // The process id keeps parallel test programs apart, and the counter keeps several folders in
    // one process apart. A folder left behind under a reused process id is removed first.
    TempContent() {
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                ("kv-content-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    // The error-code overload reports a failed removal in ec instead of throwing out of the
    // destructor.
    ~TempContent() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempContent(const TempContent&) = delete;
    TempContent& operator=(const TempContent&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::string RootString() const { return root_.string(); }

    // An ofstream creates no folders, so the parents must exist first. The file is closed by the
    // time the caller has the path.
    std::filesystem::path Write(const std::string& relative, const Bytes& bytes) const {
        auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path Write(const std::string& relative, std::string_view text) const {
        return Write(relative, ToBytes(text));
    }

private:
    std::filesystem::path root_;
};

} // namespace kv::content::testing
