/*
 * Checks file mapping, file streams, well-known folders and path containment against real files in
 * a fresh temporary folder per test. The stream tests read through ReadString, so a short or empty
 * string is how they see the end of the data. The folder tests change process-wide environment
 * variables through ScopedEnv, which puts the old values back at the end of its scope. The path
 * tests compare results with the canonical form of the root, because the resolver returns
 * canonical paths.
 */
#include "support/TempFolder.h"

#include "common/Errors.h"
#include "platform/fs/FileStream.h"
#include "platform/fs/Folders.h"
#include "platform/fs/MemoryMappedFile.h"
#include "platform/fs/PathGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace kv::platform;
using kv::testing::TempFolder;
using namespace std::string_literals;

namespace {

// Makes a single Read call and cuts the string to the count it returned. Fewer than n characters
// therefore means that the read came up short, and "" means that nothing was left.
std::string ReadString(Stream& s, std::size_t n) {
    std::string out(n, '\0');
    std::size_t got = s.Read(std::as_writable_bytes(std::span(out)));
    out.resize(got);
    return out;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive a change to the environment. A null value removes the variable, which is a
    // different state from setting it to "".
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // An empty old_ means that the variable did not exist before, so it is removed again rather
    // than left as an empty string.
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Kept as a bare pointer and used again in the destructor, so the name must outlive the
    // object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(MemoryMappedFile, ViewsReadTheirWindowAndKeepTheMappingAlive) {
    TempFolder dir;
    auto path = dir.Write("data.bin", "0123456789");
    std::unique_ptr<ViewStream> stream;
    MappedView view;
    {
        auto file = MemoryMappedFile::Open(path);
        EXPECT_EQ(file->Size(), 10u);
        // Offset 2 and length 5 select "23456". From here on, positions and length count from the
        // start of that window, not of the file.
        stream = file->CreateViewStream(2, 5);
        view = file->CreateView(7); // length 0: to the end
    }
    // The file object is gone; both still read the mapping.
    EXPECT_EQ(stream->Length(), 5);
    EXPECT_EQ(ReadString(*stream, 3), "234");
    // Ten bytes are asked for but two remain in the window. The read stops at the window's end and
    // does not run on into "789".
    EXPECT_EQ(ReadString(*stream, 10), "56");
    EXPECT_EQ(ReadString(*stream, 10), "");
    // The window holds 5 bytes, so one back from its end is position 4, the character "6".
    EXPECT_EQ(stream->Seek(-1, SeekOrigin::End), 4);
    EXPECT_EQ(ReadString(*stream, 1), "6");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Bytes().data()), view.Size()), "789");
}

TEST(MemoryMappedFile, RangeChecksAndErrors) {
    TempFolder dir;
    auto file = MemoryMappedFile::Open(dir.Write("data.bin", "abcd"));
    // The file has 4 bytes. Offset 5 lies past the end, and 2 + 3 = 5 reaches one byte too far.
    EXPECT_THROW(file->CreateView(5), kv::ArgumentOutOfRangeException);
    EXPECT_THROW(file->CreateView(2, 3), kv::ArgumentOutOfRangeException);
    // 1 + UINT64_MAX wraps round to 0, so a check that simply added offset and length would let
    // this through.
    EXPECT_THROW(file->CreateView(1, UINT64_MAX), kv::ArgumentOutOfRangeException);
    // An offset equal to the size is still in range and gives an empty view.
    EXPECT_EQ(file->CreateView(4).Size(), 0u);
    EXPECT_THROW(MemoryMappedFile::Open(dir.Path() / "missing"), kv::FileNotFoundException);
    EXPECT_THROW(MemoryMappedFile::Open(dir.Path()), kv::IOException);

    auto stream = file->CreateViewStream();
    EXPECT_THROW(stream->Seek(-1, SeekOrigin::Begin), kv::IOException);
    std::byte buf[8];
    EXPECT_THROW(stream->ReadExactly(buf), kv::EndOfStreamException);
}

// mmap refuses a length of zero, so an empty file has to open and read without a mapping, while
// the range checks still apply.
TEST(MemoryMappedFile, EmptyFileIsNotMapped) {
    TempFolder dir;
    auto file = MemoryMappedFile::Open(dir.Write("empty.bin", ""));
    EXPECT_EQ(file->Size(), 0u);
    auto stream = file->CreateViewStream();
    EXPECT_EQ(stream->Length(), 0);
    EXPECT_EQ(ReadString(*stream, 4), "");
    EXPECT_THROW(file->CreateView(1), kv::ArgumentOutOfRangeException);
}

TEST(FileStream, ReadSeekWrite) {
    TempFolder dir;
    auto path = dir.Path() / "out.bin";
    {
        auto w = FileStream::Create(path);
        // The count of 11 leaves out the literal's terminating null. Going back to 0 and writing
        // "J" then replaces one byte in place, so the length stays 11.
        w->Write(std::as_bytes(std::span("hello world", 11)));
        w->Seek(0, SeekOrigin::Begin);
        w->Write(std::as_bytes(std::span("J", 1)));
        EXPECT_EQ(w->Length(), 11);
    }
    auto r = FileStream::OpenRead(path);
    EXPECT_EQ(r->Length(), 11);
    EXPECT_EQ(ReadString(*r, 5), "Jello");
    EXPECT_EQ(r->Position(), 5);
    // 11 - 5 = 6, where "world" begins.
    EXPECT_EQ(r->Seek(-5, SeekOrigin::End), 6);
    EXPECT_EQ(ReadString(*r, 100), "world");
    // Seeking past the end of a file opened for reading is allowed and reports the position asked
    // for. The next read returns nothing rather than failing.
    EXPECT_EQ(r->Seek(100, SeekOrigin::Begin), 100);
    EXPECT_EQ(ReadString(*r, 1), "");
    EXPECT_THROW(r->Write(std::as_bytes(std::span("x", 1))), kv::NotSupportedException);
    EXPECT_THROW(FileStream::OpenRead(dir.Path() / "nope"), kv::FileNotFoundException);
    EXPECT_EQ(ReadAllBytes(path).size(), 11u);
}

TEST(Folders, UserDataFolderFollowsXdgThenHome) {
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/tmp/xdg-data");
        EXPECT_EQ(UserDataFolder(), std::filesystem::path("/tmp/xdg-data"));
    }
    ScopedEnv home("HOME", "/home/someone");
    // Unset, empty and relative values must all fall back to HOME. The cast gives the null entry
    // the type const char*, without which the list would have no common element type.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/path"}) {
        ScopedEnv xdg("XDG_DATA_HOME", value);
        EXPECT_EQ(UserDataFolder(), std::filesystem::path("/home/someone/.local/share"));
    }
}

TEST(Folders, SystemFontFoldersExistAndIncludeDataDirs) {
    TempFolder dir;
    std::filesystem::create_directories(dir.Path() / "share" / "fonts");
    // Three entries: a relative one, a real one and one that does not exist. Just the real one may
    // appear in the result, with "fonts" appended.
    std::string dirs = "relative:" + (dir.Path() / "share").string() + ":/no/such/folder";
    ScopedEnv xdg("XDG_DATA_DIRS", dirs.c_str());
    auto folders = SystemFontFolders();
    auto mine = std::find(folders.begin(), folders.end(), dir.Path() / "share" / "fonts");
    ASSERT_NE(mine, folders.end());
    auto system = std::find(folders.begin(), folders.end(), std::filesystem::path("/usr/share/fonts"));
    // Both iterators point into the same vector, so the greater one comes later: folders from
    // XDG_DATA_DIRS go ahead of the system folder. The check is skipped on machines without that
    // folder.
    if (std::filesystem::is_directory("/usr/share/fonts")) {
        EXPECT_GT(system, mine);
    }
    for (const auto& f : folders) EXPECT_TRUE(std::filesystem::is_directory(f)) << f;
}

TEST(PathGuard, JoinsOnlyPathsThatStayInsideTheRoot) {
    TempFolder dir;
    dir.Write("a/b.png", "x");
    dir.Write("a/c/keep", "x");
    // The temporary folder may itself be reached through a symbolic link, so expected paths are
    // built on its resolved form, although the resolver is given the plain one.
    auto root = std::filesystem::canonical(dir.Path());
    struct Case {
        std::string input;
        std::optional<std::string> expected; // relative to the root
    };
    // Backslashes count as separators and drive prefixes are refused on this platform too. "a/.."
    // stays inside but names the root itself, which is also refused, whereas "..a" is an ordinary
    // name. The s suffix keeps the text after the embedded null, which would otherwise cut the
    // string short.
    const Case cases[] = {
        {"../x", std::nullopt},
        {"/abs/x", std::nullopt},
        {"a/../../b", std::nullopt},
        {"a\\..\\..\\b", std::nullopt},
        {"C:x", std::nullopt},
        {"c:/x", std::nullopt},
        {"a/b\0.png"s, std::nullopt},
        {"\\\\server\\share", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"a/..", std::nullopt},
        {"a/b.png", "a/b.png"},
        {"a/./b", "a/b"},
        {"a/c/../b", "a/b"},
        {"a/./b.png", "a/b.png"},
        {"a/c/../b.png", "a/b.png"},
        {"a\\b.png", "a/b.png"},
        {"a//b.png", "a/b.png"},
        {"a/new/file", "a/new/file"}, // need not exist unless asked
        {"..a/b", "..a/b"},
    };
    for (const auto& c : cases) {
        auto got = TryResolveUnderRoot(dir.Path(), c.input);
        if (c.expected) {
            // Has to be an ASSERT, since the next line dereferences the result.
            ASSERT_TRUE(got) << c.input;
            EXPECT_EQ(*got, root / *c.expected) << c.input;
        } else {
            EXPECT_FALSE(got) << c.input;
        }
    }
    EXPECT_THROW(ResolveUnderRoot(dir.Path(), "../x"), kv::ArgumentException);
}

TEST(PathGuard, RegularFileCheckAndSymlinkEscape) {
    TempFolder outside;
    auto secret = outside.Write("secret.txt", "s");
    TempFolder dir;
    dir.Write("a/b.png", "x");
    // "link" leads out of the root and "inner" to a file within it. What decides is where the link
    // ends up, not that it is a link.
    std::filesystem::create_symlink(outside.Path(), dir.Path() / "link");
    std::filesystem::create_symlink(dir.Path() / "a" / "b.png", dir.Path() / "inner");

    EXPECT_TRUE(TryResolveUnderRoot(dir.Path(), "a/b.png", PathKind::RegularFile));
    EXPECT_FALSE(TryResolveUnderRoot(dir.Path(), "a", PathKind::RegularFile));
    EXPECT_FALSE(TryResolveUnderRoot(dir.Path(), "a/missing.png", PathKind::RegularFile));
    EXPECT_TRUE(TryResolveUnderRoot(dir.Path(), "a", PathKind::Any));
    // Refused even without asking for a regular file, so containment does not depend on the
    // requested kind.
    EXPECT_FALSE(TryResolveUnderRoot(dir.Path(), "link/secret.txt"));
    EXPECT_FALSE(TryResolveUnderRoot(dir.Path(), "link/secret.txt", PathKind::RegularFile));
    EXPECT_TRUE(TryResolveUnderRoot(dir.Path(), "inner", PathKind::RegularFile));
}
