/*
 * Feeds archives built in memory to the KVA and AFS parsers, and texts to the file-name list
 * parser, then compares the resulting tables or error messages. Most archives come from the test
 * writers; one per format is spelled out byte by byte, so the layout is also checked without the
 * writer. Malformed archives are made by damaging a copy of a good one. A foreign magic gives an
 * empty result, while damage behind a valid magic throws an ArchiveException with an exact text.
 */
#include "ArchiveWriters.h"

#include "common/Errors.h"
#include "content/AfsFormat.h"
#include "content/FileNameList.h"
#include "content/KvaFormat.h"

#include <gtest/gtest.h>

namespace kv::content {
namespace {

using testing::AfsWriter;
using testing::Bytes;
using testing::KvaWriter;
using testing::SetU32;

// Passes name bytes through unchanged, so the expected names do not depend on an encoding.
std::string AsText(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }
const NameDecoder Plain = AsText;

// Turns the outcome into a string, so a case that wrongly succeeds shows up as a plain text
// mismatch. Exceptions of other types pass through and fail the test.
std::string ArchiveError(const std::function<void()>& f) {
    try {
        f();
    } catch (const ArchiveException& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(KvaFormat, ReadsMembersUnderLowerCaseSlashNames) {
    KvaWriter w;
    // Five records give three members: the folder is left out, and the two se names become equal
    // once the slash and case are normalised. An empty name is still a valid key.
    w.Folder("BG").File("BG\\Sky.PNG", "sky").File("se/a.ogg", "aaa").File("", "empty-name").File("se\\A.OGG", "later");
    Bytes bytes = w.Build();
    auto table = kva::Parse(bytes, Plain);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Members.size(), 3u);
    // KVA member offsets count from the end of the entry table, not from the start of the file.
    const std::uint64_t data = kva::HeaderSize + static_cast<std::uint64_t>(table->EntryTableSize);
    auto member = [&](const std::string& name) {
        const auto& m = table->Members.at(name);
        return std::string(bytes.begin() + data + m.Offset, bytes.begin() + data + m.Offset + m.Size);
    };
    EXPECT_EQ(member("bg/sky.png"), "sky");
    EXPECT_EQ(member("se/a.ogg"), "later"); // the later record of an equal name wins
    EXPECT_EQ(member(""), "empty-name");
    EXPECT_FALSE(table->Members.contains("bg"));
}

TEST(KvaFormat, ReadsAnArchiveWrittenByHand) {
    // Keys 1 and 1: S(P) = 1; record 0: S(e) = 0; so stored byte i = plain + 1 - i * step.
    const std::uint8_t step = kva::NameStep;
    // The single record takes 4 bytes of name length, 3 of name, 1 of type, 4 of parent, 4 of
    // offset and 4 + 4 of sizes, which is the table size of 24. The name unscrambles to A\b and is
    // listed as a/b.
    const Bytes bytes = {
        'K', 'V', 'A', 1, 0, 0, 0, // magic
        1, 0, 0, 0, 1, 0, 0, 0,    // keys
        0, 0,                      // not compressed, not encrypted
        1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, // 1 entry: 0 folders, 1 file
        0, 0, 0, 0, 0, 0, 0, 0,    // reserved
        24, 0, 0, 0,               // entry table size
        3, 0, 0, 0, 'A' + 1, static_cast<std::uint8_t>('\\' + 1 - step), static_cast<std::uint8_t>('b' + 1 - 2 * step),
        2, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, // file, parent, offset 0, sizes 2
        'h', 'i',
    };
    auto table = kva::Parse(bytes, Plain);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->Members.size(), 1u);
    EXPECT_EQ(table->EntryTableSize, 24);
    EXPECT_EQ(table->Members.at("a/b").Offset, 0);
    EXPECT_EQ(table->Members.at("a/b").Size, 2);
}

// The bias is the byte sum of the 32-bit key product, plus the byte sum of the record index, minus
// the byte position times NameStep, cut to 8 bits. Index 0x01000100 adds 1 + 1 = 2, for instance.
TEST(KvaFormat, NameBiasSumsTheBytesOfTheKeyProductAndTheRecordIndex) {
    struct Row { std::int32_t k1, k2; std::uint32_t entry, byte; std::uint8_t bias; };
    const Row rows[] = {
        {1, 1, 0, 0, 0x01},
        {0x01020304, 1, 1, 0, 0x0B},                       // 1 + 2 + 3 + 4, plus 1 for the record
        {0x01020304, 1, 1, 1, static_cast<std::uint8_t>(0x0B - kva::NameStep)},
        {0x10000, 0x10000, 0x01000100, 0, 0x02},           // the product wraps to 0
        {-1, -1, 0, 0, 0x01},                              // (-1) * (-1) = 1
        {0x7FFFFFFF, 3, 0, 0, 0x7A},                       // wraps to 0x7FFFFFFD: 7F + FF + FF + FD = 0x37A
    };
    for (const Row& r : rows)
        EXPECT_EQ(kva::NameBias(r.k1, r.k2, r.entry, r.byte), r.bias) << r.k1 << " " << r.k2 << " " << r.entry;
}

TEST(KvaFormat, NamesDependOnKeysAndRecordIndex) {
    // The same plain name is stored differently under other keys and at another record index.
    KvaWriter a, b;
    a.File("x", "1").File("x", "2");
    // Copies the entries as well, so Key1 is the only difference between the two archives.
    b = a;
    b.Key1 = 7;
    Bytes ba = a.Build(), bb = b.Build();
    // The name follows its own 4-byte length.
    const std::size_t firstName = kva::HeaderSize + 4;
    // Past the one name byte lie 17 fixed bytes (type, parent, offset and two sizes) and then the
    // 4-byte name length of the next record.
    const std::size_t secondName = firstName + 1 + 17 + 4;
    EXPECT_NE(ba[firstName], bb[firstName]);
    EXPECT_NE(ba[firstName], ba[secondName]);
    // The parser takes the keys from the header, so other keys still give the same plain name.
    EXPECT_TRUE(kva::Parse(bb, Plain)->Members.contains("x"));
}

TEST(KvaFormat, OtherMagicIsNotAKvaArchive) {
    // None of these starts with the full KVA magic, and that is reported by an empty result, not
    // by an exception.
    for (std::string s : {"", "KVA", "KVA\x02\x00\x00\x00 plus more bytes", "AFS\0"}) {
        Bytes b(s.begin(), s.end());
        EXPECT_FALSE(kva::Parse(b, Plain)) << s;
    }
}

TEST(KvaFormat, MalformedHeadersAndRecords) {
    KvaWriter w;
    w.File("a", "hello").File("b", "world");
    const Bytes good = w.Build();
    const std::size_t firstRecord = kva::HeaderSize;
    // Skips name length, one name byte, type, parent and offset. The member's offset field is
    // therefore at firstSizes - 4 and its unpacked size at firstSizes + 4.
    const std::size_t firstSizes = firstRecord + 4 + 1 + 1 + 4 + 4; // stored size, then size
    struct Case {
        const char* name;
        std::function<void(Bytes&)> corrupt;
        std::string message;
    };
    // Several cases must pass earlier checks to reach the one they name. A member whose two sizes
    // differ counts as compressed, so the oversized member gets 11 in both, one more than the 10
    // data bytes present. The case of records past the end sets the table size to 0, so that the
    // table check passes and reading the 22-byte record in the 10 bytes left is what fails.
    const Case cases[] = {
        {"compressed", [](Bytes& b) { b[KvaWriter::CompressedAt] = 1; }, "KVA : Compression is not supported"},
        {"encrypted", [](Bytes& b) { b[KvaWriter::EncryptedAt] = 1; }, "KVA : Data encryption is not supported"},
        {"count mismatch", [](Bytes& b) { SetU32(b, KvaWriter::FoldersAt, 1); },
         "KVA : entriesCount != folderCount + fileCount"},
        {"wrapping counts", [](Bytes& b) {
             // In 32 bits 0x7FFFFFFF + 1 gives exactly 0x80000000, so the sum would seem to match;
             // the counts must be compared without that wrap.
             SetU32(b, KvaWriter::EntriesAt, 0x80000000u);
             SetU32(b, KvaWriter::FoldersAt, 0x7FFFFFFFu);
             SetU32(b, KvaWriter::FilesAt, 1);
         }, "KVA : entriesCount != folderCount + fileCount"},
        {"reserved", [](Bytes& b) { b[KvaWriter::ReservedAt + 7] = 1; }, "KVA : Expected 8 null bytes"},
        {"truncated header", [](Bytes& b) { b.resize(30); }, "KVA : Unexpected end of data"},
        {"table past the end", [](Bytes& b) { SetU32(b, KvaWriter::TableSizeAt, 0x7FFFFFFF); },
         "KVA : Entry table size 2147483647 exceeds the file"},
        {"negative table", [](Bytes& b) { SetU32(b, KvaWriter::TableSizeAt, 0xFFFFFFFF); },
         "KVA : Entry table size -1 exceeds the file"},
        {"huge name length", [&](Bytes& b) { SetU32(b, firstRecord, 0x7FFFFFF0); },
         "KVA : Entry 0: name length 2147483632 exceeds the file"},
        {"negative name length", [&](Bytes& b) { SetU32(b, firstRecord, 0xFFFFFFFF); },
         "KVA : Entry 0: name length -1 exceeds the file"},
        {"packed member", [&](Bytes& b) { SetU32(b, firstSizes, 4); }, "KVA : Compression is not supported"},
        {"offset past the end", [&](Bytes& b) { SetU32(b, firstSizes - 4, 0x7FFFFF00); },
         "KVA : Member 'a' (offset 2147483392, size 5) lies outside the file"},
        {"negative offset", [&](Bytes& b) { SetU32(b, firstSizes - 4, 0xFFFFFFFF); },
         "KVA : Member 'a' (offset -1, size 5) lies outside the file"},
        {"size past the end", [&](Bytes& b) { SetU32(b, firstSizes, 11); SetU32(b, firstSizes + 4, 11); },
         "KVA : Member 'a' (offset 0, size 11) lies outside the file"},
        {"records past the end", [&](Bytes& b) { b.resize(firstRecord + 10); SetU32(b, KvaWriter::TableSizeAt, 0); },
         "KVA : Unexpected end of data"},
    };
    for (const Case& c : cases) {
        // Some cases shorten the archive, so each works on its own copy.
        Bytes b = good;
        c.corrupt(b);
        EXPECT_EQ(ArchiveError([&] { kva::Parse(b, Plain); }), c.message) << c.name;
    }
}

TEST(AfsFormat, ReadsMembersAndNames) {
    AfsWriter w;
    w.File("Voice01.OGG", "v1").File("voice02.ogg", "").File(std::string(32, 'n'), "full").File("voice01.ogg", "dup");
    Bytes bytes = w.Build();
    auto table = afs::Parse(bytes, Plain);
    ASSERT_TRUE(table);
    // Members keep all four records by index, even though two share a name; only the name map
    // merges them.
    ASSERT_EQ(table->Members.size(), 4u);
    EXPECT_EQ(table->Names.at("voice01.ogg"), 3u); // later equal name replaces the earlier
    EXPECT_EQ(table->Names.at("voice02.ogg"), 1u);
    EXPECT_EQ(table->Names.at(std::string(32, 'n')), 2u); // a full field has no terminator
    // AFS offsets count from the start of the archive, so no data base is added as for KVA.
    const auto& m = table->Members[2];
    EXPECT_EQ(std::string(bytes.begin() + m.Offset, bytes.begin() + m.Offset + m.Size), "full");
}

TEST(AfsFormat, ReadsAnArchiveWrittenByHand) {
    // Magic and count take 8 bytes, the one pair 8 and the name table offset 4, so the data starts
    // at 20 and its two bytes end at 22, where the name table begins.
    Bytes bytes = {'A', 'F', 'S', 0, 1, 0, 0, 0, // magic, 1 member
                   20, 0, 0, 0, 2, 0, 0, 0,      // offset 20, size 2
                   22, 0, 0, 0,                  // name table at 22
                   'h', 'i'};
    Bytes record(48, 0);
    record[0] = 'X';
    record[40] = 'z'; // the 16 bytes after the name are not part of it
    bytes.insert(bytes.end(), record.begin(), record.end());
    auto table = afs::Parse(bytes, Plain);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->Members.size(), 1u);
    EXPECT_EQ(table->Members[0].Offset, 20u);
    EXPECT_EQ(table->Members[0].Size, 2u);
    EXPECT_EQ(table->Names.size(), 1u);
    EXPECT_EQ(table->Names.at("x"), 0u);
}

TEST(AfsFormat, EmptyArchiveIgnoresItsNameTableOffset) {
    AfsWriter w;
    Bytes b = w.Build();
    // With no members there are no name records to read, so even an offset far past the end is
    // accepted.
    SetU32(b, w.NameTableAt(), 0xFFFFFFFF);
    auto table = afs::Parse(b, Plain);
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->Members.empty());
}

TEST(AfsFormat, MalformedArchives) {
    AfsWriter w;
    w.File("a", "hello").File("b", "world");
    const Bytes good = w.Build();
    const std::size_t nameTable = w.NameTableAt();
    struct Case {
        const char* name;
        std::function<void(Bytes&)> corrupt;
        std::string message;
    };
    // For the two members the header takes 8 + 16 + 4 = 28 bytes, so the data lies at 28 and 33
    // and the name table at 38, the numbers seen in the messages. The table needs 2 * 48 bytes, so
    // losing one byte already makes it too short. The count is read as signed and shown as -1,
    // while offsets are unsigned.
    const Case cases[] = {
        {"truncated header", [](Bytes& b) { b.resize(6); }, "AFS : Unexpected end of data"},
        {"negative count", [](Bytes& b) { SetU32(b, 4, 0xFFFFFFFF); }, "AFS : Member count -1 exceeds the archive"},
        {"huge count", [](Bytes& b) { SetU32(b, 4, 0x7FFFFFFF); },
         "AFS : Member count 2147483647 exceeds the archive"},
        {"offset past the end", [](Bytes& b) { SetU32(b, AfsWriter::PairAt(1), 0xFFFFFFF0); },
         "AFS : Member 1 (offset 4294967280, size 5) lies outside the archive"},
        {"size past the end", [](Bytes& b) { SetU32(b, AfsWriter::PairAt(0) + 4, 0x1000); },
         "AFS : Member 0 (offset 28, size 4096) lies outside the archive"},
        {"name table past the end", [&](Bytes& b) { SetU32(b, nameTable, 0xFFFFFFFF); },
         "AFS : Name table at 4294967295 exceeds the archive"},
        {"truncated name table", [](Bytes& b) { b.resize(b.size() - 1); },
         "AFS : Name table at 38 exceeds the archive"},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.corrupt(b);
        EXPECT_EQ(ArchiveError([&] { afs::Parse(b, Plain); }), c.message) << c.name;
    }
    Bytes other = good;
    // Changing the last magic byte alone makes the file foreign, so the result is empty and
    // nothing is thrown.
    other[3] = 1;
    EXPECT_FALSE(afs::Parse(other, Plain));
}

TEST(FileNameList, ParsesCountThenNameIndexLines) {
    // The count may carry spaces and a plus sign, and lines may end in CR LF, LF or CR. Reading
    // stops after the three counted lines, so the last line does no harm although it has no comma.
    auto names = ParseFileNameList(" +3 \r\nBGM_Title,0\nvoice ,  -1 \rBGM_TITLE,7\nnot read: no comma\n");
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names.at("bgm_title"), 7); // a later equal name replaces the earlier
    EXPECT_EQ(names.at("voice "), -1);   // the name is everything before the comma
    EXPECT_TRUE(ParseFileNameList("0").empty());
    // A negative count is taken as an empty list, just like 0.
    EXPECT_TRUE(ParseFileNameList("-2\n").empty());
}

TEST(FileNameList, MalformedListsFail) {
    // All of these give the same message: a missing or non-numeric count, fewer lines than
    // counted, a line without a comma, an index that is empty, not a number or too large for 32
    // bits, and extra text after the count.
    for (std::string text : {"", "x\n", "1\n", "1\nname-without-comma\n", "1\nname,seven\n", "1\nname,\n",
                             "1\nname,99999999999\n", "2\na,1\n", "1 2\na,1\n"}) {
        EXPECT_EQ(ArchiveError([&] { ParseFileNameList(text); }), "AFS : Malformed INI file.") << text;
    }
}

} // namespace
} // namespace kv::content
