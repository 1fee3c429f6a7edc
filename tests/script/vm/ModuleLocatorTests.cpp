/*
 * Checks how a module name becomes a file and then a loaded module, using real files in a
 * temporary directory. NormalizeModuleName turns backslashes into slashes and refuses names that
 * could leave the root; the locator matches the result to files below its root without regard to
 * case. The cache sits on top of the locator and must treat names the same way, or one file would
 * be loaded twice. The last test covers the file writer that the others use for their setup.
 */
#include "common/Errors.h"
#include "script/compiler/KvxModuleWriter.h"
#include "script/vm/KvxModuleCache.h"
#include "script/vm/KvxModuleLocator.h"
#include "script/vm/ModuleName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kv::script {
namespace {

namespace fs = std::filesystem;

// Owns a directory for one test and deletes the whole tree when it goes out of scope. The process
// id keeps parallel test processes apart and the counter keeps objects within one process apart;
// leftovers under the same name are removed first.
class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() / ("kvloc-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// The least that loads: one subroutine whose code is a single return.
std::vector<std::uint8_t> MinimalModule() {
    KvxModuleImage image;
    KvxSubroutineImage main;
    main.Name = "main";
    main.Code = {0x37};
    image.Subroutines.push_back(main);
    return SerializeKvxModule(image, "m");
}

TEST(ModuleName, Normalization) {
    struct Row { const char* in; std::optional<std::string> out; };
    const Row rows[] = {
        {"startup", "startup"}, {"sys\\menu", "sys/menu"}, {"a/b/c", "a/b/c"},
        {"", std::nullopt}, {"/etc/passwd", std::nullopt}, {"\\abs", std::nullopt}, {"../x", std::nullopt},
        {"a/../../x", std::nullopt}, {"a/./b", std::nullopt}, {"a//b", std::nullopt}, {"a/", std::nullopt},
        {"C:\\x", std::nullopt}, {"..", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(NormalizeModuleName(r.in), r.out) << r.in;
    // The length is given because a plain C string would end at the zero byte and be read as the
    // valid name "a".
    EXPECT_EQ(NormalizeModuleName(std::string_view("a\0b", 3)), std::nullopt);
}

TEST(ModuleLocator, ResolvesOnlyIndexedModulesWithoutCase) {
    // The root is a subdirectory, so a real module can lie outside it. The names that lead there
    // must then fail because they are refused, not because the file is absent.
    TempDir outer;
    const fs::path root = outer.Path() / "kvx";
    fs::create_directories(root / "Sys");
    const auto bytes = MinimalModule();
    WriteFileReplacing(root / "Startup.kvx", bytes);
    WriteFileReplacing(root / "Sys" / "Menu.kvx", bytes);
    WriteFileReplacing(outer.Path() / "secret.kvx", bytes); // beside the root, not in it
    // The link itself lies in the root and points at a readable module, yet opening it by name
    // must fail.
    fs::create_symlink(outer.Path() / "secret.kvx", root / "link.kvx");

    FileSystemKvxModuleLocator locator(root);
    EXPECT_EQ(locator.Open("startup"), bytes);
    EXPECT_EQ(locator.Open("SYS\\menu"), bytes);
    EXPECT_EQ(locator.Open("sys/Menu"), bytes);
    const std::string absolute = (outer.Path() / "secret").string();
    for (const std::string& name : {std::string("../secret"), std::string("sys/../../secret"), std::string("link"), absolute,
                                    std::string("missing"), std::string()})
        EXPECT_THROW(locator.Open(name), FileNotFoundException) << name;

    KvxModuleCache cache(locator);
    const KvxModule& first = cache.GetModule("startup");
    // Compares addresses: a second request must return the same object and not an equal copy.
    EXPECT_EQ(&cache.GetModule("startup"), &first);
    // The cache matches names as the locator does: one file is one module, however the name is spelled.
    EXPECT_EQ(&cache.GetModule("STARTUP"), &first);
    EXPECT_EQ(&cache.GetModule("Sys\\Menu"), &cache.GetModule("sys/menu"));
    EXPECT_EQ(cache.TryGetLoaded("StartUp"), &first);
    // Two files were requested under five spellings, which leaves two entries.
    EXPECT_EQ(cache.LoadedCount(), 2u);
    EXPECT_EQ(first.FindSubroutine("main"), 0);
}

TEST(ModuleWriter, ReplacesExistingFilesAndStaleTemporaries) {
    TempDir dir;
    const fs::path file = dir.Path() / "_globals";
    WriteFileReplacing(file, std::vector<std::uint8_t>{1, 2});
    // The stream is a temporary that closes at the end of this statement, so the stale file is
    // complete on disk before the next write.
    std::ofstream(file.string() + ".tmp") << "stale";
    WriteFileReplacing(file, std::vector<std::uint8_t>{3});
    EXPECT_EQ(ReadAllBytes(file), std::vector<std::uint8_t>{3});
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

} // namespace
} // namespace kv::script
