/*
 * Finds source files under a root folder by script name, reads them, and derives a module's name
 * back from a full path. Lookup first reduces the name to one relative to the root and leaves the
 * search itself to the file resolver; the path it yields is what the reading and time-stamp calls
 * take. Reading goes through a buffer kept per thread, so parallel loads share no state there.
 */
#include "script/compiler/SourceReferenceResolver.h"

#include "common/Errors.h"
#include "common/LowerCase.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace kv::script {
namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool EndsWithKvs(std::string_view name) {
    if (name.size() < 4) return false;
    return ToLower(name.substr(name.size() - 4)) == ".kvs";
}

// Matches anywhere in the name, so "a.kvs.bak" counts as having the extension and is not retried
// with ".kvs" added.
bool ContainsKvs(std::string_view name) { return ToLower(name).find(".kvs") != std::string::npos; }

} // namespace

DefaultSourceReferenceResolver::DefaultSourceReferenceResolver(std::string rootDirectory) : files_(std::move(rootDirectory), "*.kvs") {
    const std::string& root = files_.RootDirectory();
    const auto slash = root.find_last_of('/');
    rootName_ = slash == std::string::npos ? root : root.substr(slash + 1);
}

ResolvedPath DefaultSourceReferenceResolver::Resolve(std::string_view name) const {
    std::string_view rest = name;
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    // Needs a separator after the component: with root folder "scripts", "/scripts/intro/a"
    // becomes "intro/a", while a bare "scripts" is looked up as a file. The comparison is
    // case-sensitive.
    if (end < rest.size() && !rootName_.empty() && rest.substr(0, end) == rootName_) {
        rest.remove_prefix(end + 1);
        while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    }
    std::string path;
    if (!rest.empty() && (files_.TryResolve(rest, path) || (!ContainsKvs(rest) && files_.TryResolve(std::string(rest) + ".kvs", path))))
        return ResolvedPath{path};
    throw FileNotFoundException("File not found", std::string(name));
}

SourceText DefaultSourceReferenceResolver::OpenText(const ResolvedPath& path, std::optional<platform::TextEncoding> encoding) const {
    const int fd = ::open(path.Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileNotFoundException("File not found", path.Path);
    // The whole file in one read where it can (its size from the file), into a buffer this thread keeps for the next.
    thread_local std::string buffer;
    struct stat info {};
    std::size_t size = 0;
    bool ok = true;
    // The extra byte leaves room for the read that returns 0 at the end; without it a file of
    // exactly the expected size would double the buffer first.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) buffer.resize(static_cast<std::size_t>(info.st_size) + 1);
    else buffer.resize(std::max<std::size_t>(buffer.size(), 65536));
    while (true) {
        // Must come before the read: asking for zero bytes returns 0, which would pass for the end
        // of a file that grew meanwhile.
        if (size == buffer.size()) buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd, buffer.data() + size, buffer.size() - size);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (!ok) throw ArgumentException("Stream must support read operation.", "stream");
    // The text must not keep views into buffer, which the next call on this thread overwrites.
    SourceText text = SourceText::FromBytes(std::string_view(buffer.data(), size), path.Path, encoding);
    if (buffer.size() > (std::size_t{1} << 20)) std::string().swap(buffer); // a thread keeps at most a megabyte
    return text;
}

std::int64_t DefaultSourceReferenceResolver::GetModificationStamp(const ResolvedPath& path) const {
    struct stat info {};
    if (::stat(path.Path.c_str(), &info) != 0) throw FileNotFoundException("File not found", path.Path);
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

std::string ModuleNameOf(std::string_view rootDirectory, std::string_view fullPath) {
    std::string path(fullPath);
    for (char& c : path) if (c == '\\') c = '/';
    std::string root(rootDirectory);
    for (char& c : root) if (c == '\\') c = '/';
    while (!root.empty() && root.back() == '/') root.pop_back();
    // The separator test keeps "/src2/a.kvs" from passing as a file under "/src". The length test
    // comes first, so path[root.size()] exists and at least one character follows it.
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
        throw InvalidOperationException("Source '" + path + "' lies outside the source root '" + root + "'.");
    std::string name = path.substr(root.size() + 1);
    if (EndsWithKvs(name)) name.resize(name.size() - 4);
    // On-disk paths under the root: never absolute, never with "..".
    const fs::path rel(name);
    // A file named just ".kvs" leaves an empty name, and a doubled separator after the root leaves
    // one starting with '/'; both are refused.
    if (name.empty() || rel.is_absolute())
        throw InvalidOperationException("Source '" + path + "' has no module name under '" + root + "'.");
    // Compares whole components, so "a..b" is accepted and "a/../b" is not.
    for (const auto& part : rel)
        if (part == "..") throw InvalidOperationException("Source '" + path + "' has no module name under '" + root + "'.");
    return name;
}

} // namespace kv::script
