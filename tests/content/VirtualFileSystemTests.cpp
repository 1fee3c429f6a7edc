/*
 * Checks how the content manager turns a path into a stream, using loose files and KVA and AFS
 * archives built on the spot. A path is tried as a loose file first, with its file name
 * lower-cased, then in the mounted archives, and last as a loose file with case ignored. Mounts
 * are processed in the order given to the constructor, so a later one can open an archive inside
 * an earlier one. Other tests cover paths that leave a root, mounts that fail and the text
 * encodings of name lists.
 */
#include "TempContent.h"

#include "common/Errors.h"
#include "content/ContentManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kv::content {
namespace {

using testing::AfsWriter;
using testing::Bytes;
using testing::KvaWriter;
using testing::ReadToEnd;
using testing::TempContent;
using testing::ToBytes;

// A null stream fails the test here and yields a placeholder, so the caller's comparison goes on
// without touching the null pointer.
std::string ReadAll(std::unique_ptr<platform::Stream> stream) {
    EXPECT_TRUE(stream);
    return stream ? ReadToEnd(*stream) : std::string("(no stream)");
}

// Catches the not-found exception alone; another type passes through and fails the test. The
// exception has to carry the path as the caller wrote it, not a normalized form.
std::string NotFoundMessage(ContentManager& manager, std::string_view path) {
    try {
        manager.OpenStream(path);
    } catch (const FileNotFoundException& e) {
        EXPECT_EQ(e.FileName(), path);
        return e.what();
    }
    return "(found)";
}

Bytes Concat(std::initializer_list<std::string_view> parts) {
    Bytes out;
    for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// CP932 bytes of "音声/ソース.ogg": the 0x5C inside "ソ" is a trail byte, not a folder separator.
const std::string SjisVoicePath = "\x89\xb9\x90\xba/\x83\x5c\x81\x5b\x83\x58.ogg";
// The same path in UTF-8. The folder and its slash take 7 bytes here and 5 in CP932, which is
// where the substr offsets in the tests come from.
const std::string Utf8VoicePath = "\xe9\x9f\xb3\xe5\xa3\xb0/\xe3\x82\xbd\xe3\x83\xbc\xe3\x82\xb9.ogg";

class MountedContent : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("bg/title.png", "loose title");
        dir.Write("data.kva", KvaWriter()
                                  .Folder("BG")
                                  .File("BG\\Title.PNG", "kva title")
                                  .File("BG\\Sky.png", "kva sky")
                                  .File("BG\\Empty.png", "")
                                  .File(SjisVoicePath, "kva sjis")
                                  .Build());
        AfsWriter inner;
        inner.File("deep.ogg", "nested member");
        AfsWriter voice;
        voice.File("v0001.ogg", "voice one").File("v0002.ogg", "voice two").File("inner.afs", inner.Build())
            .File(SjisVoicePath.substr(5), "afs sjis");
        dir.Write("sound/voice.afs", voice.Build());
        // The list starts with the number of entries, then has one name,index line for each.
        // Hero_Hello therefore means member 1, v0002.ogg. substr(5, 6) takes the three two-byte
        // characters before ".ogg".
        dir.Write("sound/voice.lst", "2\r\nHero_Hello,1\r\n" + SjisVoicePath.substr(5, 6) + ",0\r\n");
        // The order matters: voice/inner.afs cannot be found until sound/voice.afs is mounted at
        // Voice/. The missing archive at the end must be passed over without an error.
        manager = std::make_unique<ContentManager>(
            dir.RootString(), nullptr,
            std::vector<MountDescription>{
                {"data.kva", "", std::nullopt},
                {"sound/voice.afs", "Voice/", "sound/voice.lst"},
                {"voice/inner.afs", "voice/nested", std::nullopt},
                {"missing.afs", "gone", std::nullopt},
            });
    }

    TempContent dir;
    std::unique_ptr<ContentManager> manager;
};

TEST_F(MountedContent, ReadsLooseFilesAndMembersByteForByte) {
    struct Row { const char* path; const char* bytes; };
    const Row rows[] = {
        {"bg/title.png", "loose title"},          // loose beats the archive
        {"bg/sky.png", "kva sky"},                // KVA member at the root mount
        {"BG/SKY.PNG", "kva sky"},                // archive lookups are lower-cased
        {"bg/empty.png", ""},                     // an empty member reads nothing, not the rest of the file
        {"bg\\sky.png", "kva sky"},               // '\' counts as '/'
        {"voice/v0001.ogg", "voice one"},         // AFS member by its own name
        {"voice/hero_hello", "voice two"},        // by the file-name list, lower-cased
        {"VOICE/HERO_HELLO", "voice two"},
        {"voice/nested/deep.ogg", "nested member"}, // AFS nested in an AFS member
    };
    for (const Row& r : rows) EXPECT_EQ(ReadAll(manager->OpenStream(r.path)), r.bytes) << r.path;
}

TEST_F(MountedContent, DecodesShiftJisNames) {
    EXPECT_EQ(ReadAll(manager->OpenStream(Utf8VoicePath)), "kva sjis");
    EXPECT_EQ(ReadAll(manager->OpenStream("voice/" + Utf8VoicePath.substr(7))), "afs sjis");
    // A list name in CP932 ("ソース") names member 0.
    EXPECT_EQ(ReadAll(manager->OpenStream("voice/\xe3\x82\xbd\xe3\x83\xbc\xe3\x82\xb9")), "voice one");
}

TEST_F(MountedContent, MissingFilesAreNotFound) {
    // The cases are a plain missing file, a name absent from an archive, a folder whose mount was
    // skipped, a list file that does not exist, and a miss inside the nested archive.
    for (const char* path : {"nothing.png", "voice/v0003.ogg", "gone/x.ogg", "sound/none.lst", "voice/nested/x.ogg"}) {
        EXPECT_EQ(NotFoundMessage(*manager, path), "File not found in the VFS") << path;
        EXPECT_FALSE(manager->TryOpenStream(path)) << path;
    }
}

TEST_F(MountedContent, StreamsOutliveTheManager) {
    auto nested = manager->OpenStream("voice/nested/deep.ogg");
    auto member = manager->OpenStream("bg/sky.png");
    // Both streams read from archives the manager mounted, so they have to keep what they read
    // from alive by themselves.
    manager.reset();
    EXPECT_EQ(ReadToEnd(*nested), "nested member");
    EXPECT_EQ(ReadToEnd(*member), "kva sky");
}

TEST(ContentLookup, LooseFileNamesAreLowerCasedThenMatchedIgnoringCase) {
    TempContent dir;
    dir.Write("Chara/hero.png", "folder keeps its case");
    dir.Write("Other/Mixed.PNG", "found ignoring case");
    dir.Write("a.kva", KvaWriter().File("chara\\hero.png", "archive").File("other\\mixed.png", "archive other").Build());
    ContentManager manager(dir.RootString(), nullptr, {{"a.kva", "", std::nullopt}});
    // Lower-casing the file name alone gives Chara/hero.png, an exact loose match, so it wins over
    // the archive's copy.
    EXPECT_EQ(ReadAll(manager.OpenStream("Chara/HERO.PNG")), "folder keeps its case");
    // The exact path misses, so the archive answers before the case-insensitive match of loose files.
    EXPECT_EQ(ReadAll(manager.OpenStream("other/mixed.png")), "archive other");
    EXPECT_EQ(ReadAll(manager.OpenStream("OTHER/mixed.png")), "archive other");
    // Without an archive to answer first, the search gets as far as the match that ignores case.
    ContentManager looseOnly(dir.RootString(), nullptr);
    EXPECT_EQ(ReadAll(looseOnly.OpenStream("other/mixed.png")), "found ignoring case");
    EXPECT_TRUE(looseOnly.TryResolveLooseFile("CHARA/Hero.png"));
}

// The save folder is reachable by the path scripts read from SYSTEM_save_path, and by nothing that leaves it.
TEST(ContentLookup, AFolderRootServesItsOwnFilesOnly) {
    TempContent content;
    TempContent saves;
    content.Write("image/a.png", "content");
    saves.Write("0001/thum.kvf", "thumbnail");
    content.Write("secret.txt", "outside the save folder");
    ContentManager manager(content.RootString(), nullptr);
    const std::string prefix = saves.RootString();
    manager.AddFolderRoot(prefix + "/", saves.RootString());
    EXPECT_EQ(ReadAll(manager.OpenStream(prefix + "/0001/thum.kvf")), "thumbnail");
    EXPECT_EQ(ReadAll(manager.OpenStream(prefix + "\\0001\\thum.kvf")), "thumbnail");
    EXPECT_EQ(ReadAll(manager.OpenStream("image/a.png")), "content");
    // Climbs out of the save folder into the content folder beside it. The target exists, so a
    // null stream proves a refusal and not just a missing file.
    const std::string escape = prefix + "/../" + std::filesystem::path(content.RootString()).filename().string() +
                               "/secret.txt";
    // The others are a folder, the root itself, a sibling name that merely begins with the prefix,
    // and a missing file.
    for (const std::string& refused : {escape, prefix + "/0001", prefix + "/", prefix + "x/0001/thum.kvf",
                                       prefix + "/0001/missing.kvf"})
        EXPECT_EQ(manager.TryOpenStream(refused), nullptr) << refused;
}

TEST(ContentLookup, ArchivesOnOneFolderAreSearchedInMountOrder) {
    TempContent dir;
    dir.Write("first.kva", KvaWriter().File("se/a.ogg", "first").Build());
    AfsWriter second;
    second.File("a.ogg", "second").File("b.ogg", "only second");
    dir.Write("second.afs", second.Build());
    ContentManager manager(dir.RootString(), nullptr,
                           {{"first.kva", "", std::nullopt}, {"second.afs", "se", std::nullopt}, {"first.kva", "se//", std::nullopt}});
    // first.kva also holds this path through its root mount, and was mounted earlier, but the
    // mount on the nearer folder is asked first.
    EXPECT_EQ(ReadAll(manager.OpenStream("se/a.ogg")), "second"); // "se" holds second.afs first
    EXPECT_EQ(ReadAll(manager.OpenStream("se/b.ogg")), "only second");
    EXPECT_EQ(ReadAll(manager.OpenStream("se/se/a.ogg")), "first"); // the later mount of first.kva at "se"
}

TEST(ContentLookup, PathsLeavingTheRootAreNotFound) {
    TempContent outside;
    outside.Write("secret.txt", "outside");
    TempContent dir;
    dir.Write("inside.txt", "inside");
    dir.Write("sub/file.txt", "sub");
    // Opening a pipe for reading normally blocks until a writer appears, so the test would hang if
    // this were opened like a plain file.
    ASSERT_EQ(::mkfifo((dir.Root() / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(outside.Root() / "secret.txt", dir.Root() / "link.txt");
    std::filesystem::create_symlink(outside.Root(), dir.Root() / "linkdir");
    std::filesystem::create_symlink(dir.Root() / "inside.txt", dir.Root() / "ok.txt");
    std::filesystem::create_directories(dir.Root() / "folder");
    ContentManager manager(dir.RootString(), nullptr);

    const std::string absolute = (outside.Root() / "secret.txt").string();
    // The length 12 keeps the embedded zero byte; as a C string that entry would shrink to
    // inside.txt, which exists and would be found. The link and pipe entries exist as well, so
    // their misses are refusals.
    for (std::string path : {std::string("../") + outside.Root().filename().string() + "/secret.txt", absolute,
                             std::string("sub/../../x"), std::string("sub\\..\\..\\inside.txt"), std::string("C:inside.txt"),
                             std::string("inside.txt\0x", 12), std::string("pipe"), std::string("link.txt"),
                             std::string("linkdir/secret.txt"), std::string("folder"), std::string(""), std::string(".")}) {
        EXPECT_FALSE(manager.TryOpenStream(path)) << path;
        EXPECT_EQ(NotFoundMessage(manager, path), "File not found in the VFS") << path;
    }
    for (const char* path : {"inside.txt", "sub/../inside.txt", "./sub/file.txt", "sub\\file.txt", "ok.txt"})
        EXPECT_TRUE(manager.TryOpenStream(path)) << path;
}

// Mounting happens in the constructor, so the text of its exception is the result; "(mounted)"
// means it came through.
std::string MountError(const std::string& root, std::vector<MountDescription> mounts) {
    try {
        ContentManager manager(root, nullptr, mounts);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(mounted)";
}

TEST(ContentMounts, FailuresEndTheMount) {
    TempContent dir;
    dir.Write("junk.bin", "not an archive at all");
    dir.Write("a.kva", KvaWriter().File("inner.afs", "x").Build());
    Bytes overrun = AfsWriter().File("x", "y").Build();
    // Sets the size of member 0 to 1000 bytes. Counted from the start of the nested archive, 20 to
    // 1020 still falls inside h.afs thanks to the 4000 bytes of padding, so the check must use the
    // nested archive's own length, not the file's.
    testing::SetU32(overrun, AfsWriter::PairAt(0) + 4, 1000); // inside the holder's file, past the member's range
    AfsWriter holder;
    holder.File("notafs.bin", "JUNK....").File("inner.afs", AfsWriter().File("x", "y").Build())
        .File("overrun.afs", overrun).File("padding", std::string(4000, 'p'));
    dir.Write("h.afs", holder.Build());
    dir.Write("bad.lst", "1\nno comma\n");
    dir.Write("far.lst", "1\nfar,9\n");
    Bytes compressed = KvaWriter().Build();
    compressed[KvaWriter::CompressedAt] = 1;
    dir.Write("packed.kva", compressed);
    const std::string root = dir.RootString();

    EXPECT_EQ(MountError(root, {{"junk.bin", "", std::nullopt}}), "Archive format not recognized");
    EXPECT_EQ(MountError(root, {{"packed.kva", "", std::nullopt}}), "KVA : Compression is not supported");
    // Name lists apply to AFS archives, so a KVA with a list fails on its type and the bad list
    // text is not what gets reported.
    EXPECT_EQ(MountError(root, {{"a.kva", "", "bad.lst"}}), "Unable to cast object of type 'KvaFile' to type 'AfsFile'.");
    // An archive can be nested in an AFS but not in a KVA, whatever the member holds.
    EXPECT_EQ(MountError(root, {{"a.kva", "", std::nullopt}, {"inner.afs", "n", std::nullopt}}),
              "Unable to cast object of type 'KvaFile' to type 'AfsFile'.");
    EXPECT_EQ(MountError(root, {{"h.afs", "", "bad.lst"}}), "AFS : Malformed INI file.");
    // A missing list is an error, while a missing archive is skipped together with its list, as
    // the nowhere.afs case shows.
    EXPECT_EQ(MountError(root, {{"h.afs", "", "missing.lst"}}), "File not found in the VFS");
    EXPECT_EQ(MountError(root, {{"h.afs", "", std::nullopt}, {"notafs.bin", "n", std::nullopt}}), "AFS : Unknown magic");
    EXPECT_EQ(MountError(root, {{"h.afs", "", std::nullopt}, {"inner.afs", "n", std::nullopt}}), "(mounted)");
    EXPECT_EQ(MountError(root, {{"h.afs", "", std::nullopt}, {"overrun.afs", "n", std::nullopt}}),
              "AFS : Member 0 (offset 20, size 1000) lies outside the archive");
    EXPECT_EQ(MountError(root, {{"nowhere.afs", "", "bad.lst"}}), "(mounted)"); // skipped silently

    // h.afs has members 0 to 3. Index 9 is accepted while mounting and found by the lookup, and
    // fails when the member is opened.
    ContentManager far(root, nullptr, {{"h.afs", "", "far.lst"}});
    EXPECT_TRUE(far.TryFindArchive("far"));
    EXPECT_THROW(far.OpenStream("far"), IndexOutOfRangeException);
}

TEST(ContentMounts, ListTextMayCarryAByteOrderMark) {
    TempContent dir;
    dir.Write("v.afs", AfsWriter().File("a", "member a").File("b", "member b").Build());
    // UTF-16 LE with its mark: "1\n\u30bd,1\n"
    dir.Write("v.lst", Bytes{0xFF, 0xFE, '1', 0, '\n', 0, 0xBD, 0x30, ',', 0, '1', 0, '\n', 0});
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and would swallow the 1.
    dir.Write("u.lst", Concat({"\xEF\xBB\xBF" "1\n\xe3\x82\xbd\xe3\x83\xbc,0\n"}));
    // Both mounts use the same archive, so the answers differ through the lists alone: index 1
    // gives member b, index 0 gives member a.
    ContentManager manager(dir.RootString(), nullptr, {{"v.afs", "x", "v.lst"}, {"v.afs", "y", "u.lst"}});
    EXPECT_EQ(ReadAll(manager.OpenStream("x/\xe3\x82\xbd")), "member b");
    EXPECT_EQ(ReadAll(manager.OpenStream("y/\xe3\x82\xbd\xe3\x83\xbc")), "member a");
}

} // namespace
} // namespace kv::content
