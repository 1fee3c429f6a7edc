/*
 * Checks how bytes become source text and how names and script paths are looked up. Byte strings
 * and streams are decoded to UTF-16 by SourceText, and line spans and slices are then taken from
 * that text by code-unit position. Interned names are compared by address as well as by content,
 * since two tables must hand out the same storage. The resolver tests work on real folders, which
 * their fixture creates before and deletes after each test.
 */
#include "SyntaxTestHelpers.h"

#include "common/Errors.h"
#include "script/syntax/FilePathResolver.h"
#include "script/syntax/StringInternTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace kv::script {
namespace {

namespace fs = std::filesystem;

// A span leaves out its line break, and a break at the end still opens an empty last line. In the
// first row \r\n takes units 1 and 2, so b starts at 3, and the final \n at 6 gives {7, 0}. In
// \r\r\n the first \r stands alone and the other two units are one break, hence lines at 0, 1 and
// 3.
TEST(SourceText, LineTable) {
    struct Row {
        std::u16string text;
        std::vector<TextSpan> lines;
    };
    const Row rows[] = {
        {u"a\r\nb\rc\n", {{0, 1}, {3, 1}, {5, 1}, {7, 0}}},
        {u"", {{0, 0}}},
        {u"abc", {{0, 3}}},
        {u"\n\n", {{0, 0}, {1, 0}, {2, 0}}},
        {u"\r\r\n", {{0, 0}, {1, 0}, {3, 0}}},
        {u"\t\x0B\x0C x\r\n\x0E", {{0, 5}, {7, 1}}}, // units below and just above '\r' that break nothing
        {u"abcde\nfghi\r\njklmnopq\x0B\u3042\uFFFF", {{0, 5}, {6, 4}, {12, 11}}}, // breaks off and on four-unit steps
    };
    for (const auto& r : rows) EXPECT_EQ(SourceText(r.text).Lines(), r.lines) << Utf16ToUtf8(r.text);
}

// The units of a break belong to the line they end: positions 1 and 2 both give {0, 1}. Position
// 7, the length of the text, is still valid and gives the empty last line, while 8 and -1 throw.
TEST(SourceText, LineLookup) {
    SourceText text(u"a\r\nb\rc\n");
    const std::pair<int, TextSpan> rows[] = {{0, {0, 1}}, {1, {0, 1}}, {2, {0, 1}}, {3, {3, 1}}, {5, {5, 1}},
                                             {6, {5, 1}}, {7, {7, 0}}};
    for (auto [pos, line] : rows) EXPECT_EQ(text.GetLineSpan(pos), line) << pos;
    try {
        text.GetLineSpan(8);
        FAIL();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), "position");
    }
    EXPECT_THROW(text.GetLineSpan(-1), ArgumentOutOfRangeException);
}

TEST(SourceText, TextAtSpansIsBoundsChecked) {
    SourceText text(u"hello");
    EXPECT_EQ(text.GetText({1, 3}), u"ell");
    EXPECT_EQ(text.GetCharacters({5, 0}), u"");
    // {5, 0} above is an empty span at the very end and is allowed, but {6, 0} starts past it. In
    // the last span 1 + 0x7FFFFFFF does not fit a 32-bit int, so a check that simply adds start
    // and length could get a negative end and accept it.
    for (TextSpan bad : {TextSpan(-1, 1), TextSpan(0, -1), TextSpan(3, 3), TextSpan(6, 0), TextSpan(1, 0x7FFFFFFF)}) {
        EXPECT_THROW(text.GetText(bad), ArgumentOutOfRangeException) << bad.ToString();
        EXPECT_THROW(text.GetCharacters(bad), ArgumentOutOfRangeException) << bad.ToString();
    }
}

TEST(TextSpan, Forms) {
    EXPECT_EQ(TextSpan(4, 5).ToString(), "[4..9)");
    EXPECT_EQ(TextSpan(4, 5).End(), 9);
    EXPECT_EQ(TextSpan(4, 5), TextSpan::FromBounds(4, 9));
    EXPECT_NE(std::hash<TextSpan>{}(TextSpan(1, 2)), std::hash<TextSpan>{}(TextSpan(2, 1)));
}

// Binary mode keeps \r\n as stored. A file that cannot be opened gives an empty string and no
// error, so the caller has to check the content.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SourceText, EncodingsDecodeToTheSameText) {
    const fs::path dir = fs::path(KV_SOURCE_DIR) / "tests/fixtures/script/encoding";
    // The expected text comes from the shared converter, not from SourceText. With the fixture
    // missing it would be empty, and the backslash check below would stop the test.
    const std::u16string expected = Utf8ToUtf16(ReadFile(dir / "expected-utf8.txt"));
    ASSERT_NE(expected.find(u'\\'), std::u16string::npos); // 0x5C stays a backslash in code page 932
    using platform::TextEncoding;
    // nullopt leaves the choice of encoding to SourceText, so the last row must come out right
    // without being told its code page.
    const std::pair<const char*, std::optional<TextEncoding>> rows[] = {
        {"cp932.kvs", SourceText::ShiftJis()},
        {"utf8.kvs", TextEncoding::Utf8()},
        {"utf8-bom.kvs", TextEncoding::Utf8()},
        {"utf8-bom.kvs", SourceText::ShiftJis()}, // the byte-order mark wins
        {"utf8.kvs", std::nullopt},
        {"utf8-bom.kvs", std::nullopt},
        {"cp932.kvs", std::nullopt},
    };
    for (const auto& [file, encoding] : rows) {
        std::ifstream in(dir / file, std::ios::binary);
        SourceText text = SourceText::From(in, file, encoding);
        EXPECT_EQ(text.Text(), expected) << file << " " << (encoding ? encoding->Name() : "detect");
        EXPECT_EQ(text.Path(), file);
    }
}

TEST(SourceText, BadBytesAndUnreadableStreams) {
    // The literal is split because \xFEb would take b as another hex digit. Bad bytes must not
    // throw, and the test asks for at least one U+FFFD, not for an exact number.
    SourceText text = SourceText::FromBytes("a\xFF\xFE" "b\xC3", "x", platform::TextEncoding::Utf8());
    EXPECT_EQ(text.Text().front(), u'a');
    EXPECT_NE(text.Text().find(u'\uFFFD'), std::u16string::npos);
    EXPECT_EQ(SourceText::FromBytes("", "x", std::nullopt).Length(), 0);

    std::istringstream failed;
    // Puts the stream in a failed state by hand; returning an empty text for it would hide the
    // failure.
    failed.setstate(std::ios::failbit);
    try {
        SourceText::From(failed, "x", std::nullopt);
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.Message(), "Stream must support read operation.");
        EXPECT_EQ(e.ParamName(), "stream");
    }
}

// UTF-8 decodes as the shared converter does, at any alignment: ASCII runs, every sequence length, and bad,
// short, overlong and surrogate sequences as U+FFFD, with or without a byte-order mark.
TEST(SourceText, Utf8DecodesAsTheSharedConverter) {
    const std::string rows[] = {
        "",
        "plain ascii longer than one word",
        "\xC3\xA9t\xC3\xA9 \xE3\x81\x82\xE3\x81\x84 \xF0\x9F\x98\x80!",
        "1234567\xE3\x81\x82", // a three-byte sequence right after a whole word
        "abc\xE3\x81",           // cut short at the end
        "\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \x80\xBF \xFF",
        "\xE0\x80\xAF \xE0\xA0\x80 \xEF\xBF\xBF \xED\x9F\xBF \xEE\x80\x80 \xE3\x81 \xE3\x41\x82",
        std::string(1000, 'a') + "\xE6\x97\xA5" + std::string(7, 'b'),
    };
    for (const auto& bytes : rows) {
        const std::u16string expected = Utf8ToUtf16(bytes);
        EXPECT_EQ(SourceText::FromBytes(bytes, "x", platform::TextEncoding::Utf8()).Text(), expected) << bytes;
        // Shift-JIS is asked for on purpose: the row passes only if the mark overrides it and is
        // itself left out of the text. For the empty row only the mark is there, and the result
        // must be empty.
        EXPECT_EQ(SourceText::FromBytes("\xEF\xBB\xBF" + bytes, "x", SourceText::ShiftJis()).Text(), expected) << bytes;
    }
    // A big file after a small one on the same thread, and the small one again.
    const std::string big(5 << 20, 'z');
    EXPECT_EQ(SourceText::FromBytes(big, "x", platform::TextEncoding::Utf8()).Length(), 5 << 20);
    EXPECT_EQ(SourceText::FromBytes("ok", "x", platform::TextEncoding::Utf8()).Text(), u"ok");
}

// A stream is read in bulk from where it stands, whether or not it can tell its size.
TEST(SourceText, StreamsAreReadWholeFromTheirPosition) {
    // The seek functions inherited from std::streambuf fail, so a stream on this buffer cannot
    // tell its size or position. The whole text is the get area, and the inherited underflow
    // reports the end once it is used up.
    struct NoSeek final : std::streambuf {
        explicit NoSeek(std::string text) : text_(std::move(text)) { setg(text_.data(), text_.data(), text_.data() + text_.size()); }
        std::string text_;
    };
    std::string text = "x\xE3\x81\x82\n";
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n"; // past one read
    const auto expected = SourceText::FromBytes(text, "x", platform::TextEncoding::Utf8()).Text();

    std::istringstream seekable(text);
    EXPECT_EQ(SourceText::From(seekable, "x", platform::TextEncoding::Utf8()).Text(), expected);
    NoSeek buffer(text);
    std::istream unseekable(&buffer);
    EXPECT_EQ(SourceText::From(unseekable, "x", platform::TextEncoding::Utf8()).Text(), expected);
    std::istringstream advanced("abc" + text);
    // The stream now stands at byte 3, so a reader that went back to 0 after measuring the size
    // would bring abc into the text.
    advanced.ignore(3);
    EXPECT_EQ(SourceText::From(advanced, "x", platform::TextEncoding::Utf8()).Text(), expected);
}

TEST(StringInternTable, HashIsFnv1aOverCodeUnits) {
    EXPECT_EQ(IdentifierHash(u""), 0x811C9DC5u);
    EXPECT_EQ(IdentifierHash(u"a"), 0xE40C292Cu);
    // A code unit above 0xFF enters whole, not as bytes.
    EXPECT_EQ(IdentifierHash(u"\u3042"), (0x811C9DC5u ^ 0x3042u) * 16777619u);
}

TEST(StringInternTable, SameObjectThroughTwoTables) {
    StringInternTable first(1), second(2);
    std::u16string a = u"interned_name_x", b = u"interned_name_x";
    auto va = first.Intern(a);
    auto vb = second.Intern(b);
    EXPECT_EQ(va, a);
    // Equal text alone would not show that both tables share one stored copy, so the addresses are
    // compared. The next check makes sure the view does not point into the caller's string, which
    // may die sooner.
    EXPECT_EQ(va.data(), vb.data());
    EXPECT_NE(va.data(), a.data());
    EXPECT_EQ(first.Intern(u"other").size(), 5u);
    EXPECT_EQ(first.Intern(a).data(), va.data()); // local cache hit
    EXPECT_EQ(first.Intern(u"").size(), 0u);
}

TEST(StringInternTable, EvictedEntriesStayValid) {
    // Far more names than the shared table holds: every returned view still reads its own text afterwards.
    StringInternTable table(7);
    // Each name is kept as a separate copy beside its view, so the final check does not depend on
    // the table's storage for both sides.
    std::vector<std::pair<std::u16string, std::u16string_view>> seen;
    for (int i = 0; i < 20000; ++i) {
        std::u16string name = Utf8ToUtf16("evict" + std::to_string(i));
        seen.emplace_back(name, table.Intern(name));
    }
    for (const auto& [name, view] : seen) ASSERT_EQ(view, name);
}

TEST(StringInternTable, ConcurrentTablesAgree) {
    // Several compilations intern overlapping names at once; run under TSan this checks the shared table.
    constexpr int Threads = 6;
    // Sized before the threads start and not resized after, so each worker can append to its own
    // inner vector without a lock.
    std::vector<std::vector<std::u16string_view>> results(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([t, &results] {
            StringInternTable table(static_cast<std::uint32_t>(t));
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < 3000; ++i) {
                    auto v = table.Intern(Utf8ToUtf16("shared" + std::to_string(i)));
                    // Round 0 stores the view of name i at index i, and rounds 1 and 2 compare
                    // with it by text, not by address. A mismatch ends the whole process instead
                    // of recording a test failure.
                    if (round == 0) results[static_cast<std::size_t>(t)].push_back(v);
                    else if (v != results[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)]) std::abort();
                }
        });
    }
    // The results may be read only after the joins, and destroying a thread that is still joinable
    // would end the program.
    for (auto& w : workers) w.join();
    for (int i = 0; i < 3000; ++i)
        for (int t = 1; t < Threads; ++t) EXPECT_EQ(results[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)], results[0][static_cast<std::size_t>(i)]);
}

// Gives each test a root folder and a sibling named like the root plus "-outside". The sibling's
// path starts with the root's characters, so a plain string-prefix test would wrongly take it to
// be inside.
class FilePathResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kv-resolver-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "Sub" / "deep");
        fs::create_directories(root_.parent_path() / (root_.filename().string() + "-outside"));
    }
    void TearDown() override {
        fs::remove_all(root_);
        fs::remove_all(root_.parent_path() / (root_.filename().string() + "-outside"));
    }
    void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
    fs::path root_;
};

// Names match in any case and with either slash, but the result keeps the spelling on disk:
// sub\deep\scene.kvs gives Sub/deep/Scene.KVS.
TEST_F(FilePathResolverTest, CaseInsensitiveAllowlist) {
    Touch(root_ / "Main.kvs");
    Touch(root_ / "Sub" / "deep" / "Scene.KVS");
    Touch(root_ / "notes.txt");
    fs::path outside = root_.parent_path() / (root_.filename().string() + "-outside") / "evil.kvs";
    Touch(outside);
    // link.kvs and ext lie in the root by name but lead out of it, so nothing may be found through
    // them. alias.kvs leads to a file inside and is found, under its own path and not that of
    // Sub/inner.kvs.
    fs::create_symlink(outside, root_ / "link.kvs");
    fs::create_directory_symlink(outside.parent_path(), root_ / "ext");
    Touch(root_ / "Sub" / "inner.kvs");
    fs::create_symlink(root_ / "Sub" / "inner.kvs", root_ / "alias.kvs");

    FilePathResolver resolver(root_.string() + "//", "*.kvs");
    EXPECT_EQ(resolver.RootDirectory(), root_.string());
    std::string path;
    const std::pair<const char*, std::optional<fs::path>> rows[] = {
        {"main.kvs", root_ / "Main.kvs"},
        {"MAIN.KVS", root_ / "Main.kvs"},
        {"sub/DEEP/scene.kvs", root_ / "Sub" / "deep" / "Scene.KVS"},
        {"sub\\deep\\scene.kvs", root_ / "Sub" / "deep" / "Scene.KVS"},
        {"alias.kvs", root_ / "alias.kvs"},
        {"notes.txt", std::nullopt},
        {"link.kvs", std::nullopt},
        {"ext/evil.kvs", std::nullopt},
        {"sub/../main.kvs", std::nullopt},
        {"missing.kvs", std::nullopt},
    };
    for (const auto& [name, expected] : rows) {
        bool found = resolver.TryResolve(name, path);
        EXPECT_EQ(found, expected.has_value()) << name;
        if (found && expected) {
            EXPECT_EQ(path, expected->string()) << name;
        }
    }
    // An absolute name replaces the root, and still only finds files of the map.
    EXPECT_TRUE(resolver.TryResolve((root_ / "main.kvs").string(), path));
    EXPECT_FALSE(resolver.TryResolve(outside.string(), path));
}

TEST_F(FilePathResolverTest, LaterOfTwoCaseVariantsWins) {
    // On a case-sensitive file system these are two files. They are created in the reverse of the
    // order they are enumerated in, so a result that followed creation order would give A.kvs and
    // fail.
    Touch(root_ / "a.kvs");
    Touch(root_ / "A.kvs");
    FilePathResolver resolver(root_.string(), "*.kvs");
    EXPECT_EQ(resolver.Count(), 1u);
    std::string path;
    ASSERT_TRUE(resolver.TryResolve("A.KVS", path));
    EXPECT_EQ(path, (root_ / "a.kvs").string()); // enumerated in ordinal order: "A.kvs" first, "a.kvs" later
}

} // namespace
} // namespace kv::script
