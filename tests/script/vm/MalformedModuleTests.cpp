// Malformed modules of every kind give one clean error, never a wild read.
#include "common/Errors.h"
#include "script/compiler/KvxModuleWriter.h"
#include "script/vm/KvxModule.h"

#include "script/vm/HexBytes.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

using test::FromHex;

// main (one dialogue block) and a function; one import, one string.
KvxModuleImage Base(std::string mainCode) {
    // Two subroutines, one import, one string and one block, so in code built on this image the
    // first bad index is 2 for a subroutine and 1 for the others.
    KvxModuleImage image;
    KvxSubroutineImage main;
    main.Name = "main";
    main.Code = FromHex(mainCode);
    main.Blocks = {{"box", "blk"}};
    main.BlockOffsets = {0};
    KvxSubroutineImage f;
    f.Kind = SubroutineKind::Function;
    f.Name = "f";
    f.Code = FromHex("37");
    image.Subroutines = {main, f};
    image.Imports = {"other"};
    image.Strings = {"s"};
    return image;
}

// Load and VerifyAll run as one step, so a test passes whichever of them reports the damage.
void LoadAll(const std::vector<std::uint8_t>& bytes) { KvxModule::Load("bad", bytes)->VerifyAll(); }

// Each prefix of a valid file must fail, even the one that lacks a single byte: the string data
// comes last, so that cut takes the final character of "s". The uncut file is loaded first to show
// that the code itself is valid.
TEST(MalformedModule, TruncationAtEveryLength) {
    const auto good = SerializeKvxModule(Base("16 05 0000  30 0300  37"), "m");
    EXPECT_NO_THROW(LoadAll(good));
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<std::uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        try {
            LoadAll(bytes);
            ADD_FAILURE() << "no error at cut " << cut;
        } catch (const InvalidOperationException& e) {
            // The error says which module is damaged.
            EXPECT_NE(std::string(e.what()).find("module 'bad'"), std::string::npos) << e.what();
        }
    }
    // Truncated in the header: the reader's own sentence after the module's name.
    try {
        // Ten bytes hold the 4-byte tag and six of the eight stamp bytes, so the reader runs out
        // before it reaches a section offset.
        LoadAll({good.begin(), good.begin() + 10});
        ADD_FAILURE();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Malformed module 'bad': There is no more data in the buffer.");
    }
}

// Each row breaks one rule in main's code while the rest of the module stays valid. Operands are
// little-endian, and a jump distance counts from the jump's own first byte: "30 0100" at offset 0
// lands on byte 1, inside its operand, and "30 FCFF" goes to -4.
TEST(MalformedModule, BadCodeTable) {
    struct Case { const char* name; const char* code; };
    // The slot rows sit one past the limit: 8813 is 5000 where 4999 still loads, and D007 is 2000
    // where 1999 does. In the last row the jump at offset 1 targets itself, which is a valid
    // target, but an untaken jump would run past the end. The truncated operand comes after a
    // return, so code behind a return is checked too.
    const Case cases[] = {
        {"jump into an operand", "30 0100  37"},
        {"jump past the end", "30 0500  37"},
        {"jump before the start", "30 FCFF  37"},
        {"string index", "16 05 0100  37"},
        {"immediate type", "16 07 00  37"},
        {"markup string index", "52 0900  37"},
        {"import index", "36 0100 0000  37"},
        {"far import index", "35 0100 0000 00  37"},
        {"call subroutine index", "34 0200 00  37"},
        {"dialogue block index", "50 0100  37"},
        {"'$' slot", "17 8813  37"},
        {"'#' slot", "19 D007  37"},
        {"built-in code", "33 67 00  37"},
        {"binary operator", "22 05  37"},
        {"truncated operand", "37 17 01"},
        {"falls off the end", "11"},
        {"conditional jump last", "37 32 0000"},
    };
    for (const auto& c : cases) {
        const auto bytes = SerializeKvxModule(Base(c.code), "m");
        try {
            LoadAll(bytes);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const InvalidOperationException& e) {
            // The name has to be the one given to Load, 'bad', and not the 'm' given to the
            // serializer.
            EXPECT_TRUE(std::string(e.what()).starts_with("Malformed module 'bad':")) << c.name << ": " << e.what();
        }
    }
    // The largest valid operands load.
    EXPECT_NO_THROW(LoadAll(SerializeKvxModule(Base("17 8713  19 CF07  33 66 00  34 0100 00  30 0000  37"), "m")));
    // Unassigned bytes are one-byte instructions.
    EXPECT_NO_THROW(LoadAll(SerializeKvxModule(Base("00 0F 23 FF  37"), "m")));
}

// The patched positions follow from the layout: a 4-byte tag and an 8-byte stamp put the section
// offsets at 12, 16, 20 and 24. The SUB section starts at 32, and its tag, size and count take 8
// bytes, so main's code record offset is at 40.
TEST(MalformedModule, BadOffsetsAndNames) {
    const auto good = SerializeKvxModule(Base("37 37"), "m");
    // Returns a patched copy and leaves the valid bytes alone, so each case has one wrong field,
    // written low byte first.
    auto patch32 = [&](std::size_t at, std::uint32_t v) {
        auto b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    // Close enough to the 32-bit limit that adding a small size wraps: 0xFFFFFFF0 + 16 is 0, which
    // a bounds check done in 32 bits would accept.
    const std::uint32_t huge = 0xFFFFFFF0;
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"SUB offset", patch32(12, huge)},
        {"RTI offset", patch32(16, huge)},
        {"IMP offset", patch32(20, huge)},
        {"STR offset", patch32(24, huge)},
        {"code record offset", patch32(40, huge)},
        {"code record offset at the file end", patch32(40, static_cast<std::uint32_t>(good.size() - 2))},
    };
    for (const auto& [name, bytes] : cases) EXPECT_THROW(LoadAll(bytes), InvalidOperationException) << name;

    // Names that climb, are absolute, or have an empty or "." part are refused as imports,
    // although the serializer writes them without complaint.
    for (const char* import : {"../up", "/abs", "a//b", "C:x", "a/./b", ""}) {
        auto image = Base("37 37");
        image.Imports = {import};
        EXPECT_THROW(LoadAll(SerializeKvxModule(image, "m")), InvalidOperationException) << import;
    }
    // Instructions start at 0 and 3 here, so a block offset of 1 points into the operand of the
    // first one.
    auto midBlock = Base("17 0000  37");
    midBlock.Subroutines[0].BlockOffsets = {1};
    EXPECT_THROW(LoadAll(SerializeKvxModule(midBlock, "m")), InvalidOperationException);
    // Both offsets are valid instruction starts; only their number, two for one declared block, is
    // wrong.
    auto countMismatch = Base("37");
    countMismatch.Subroutines[0].BlockOffsets = {0, 0};
    EXPECT_THROW(LoadAll(SerializeKvxModule(countMismatch, "m")), InvalidOperationException);

    auto image = Base("37 37");
    image.Imports = {"sub\\dir"};
    EXPECT_EQ(KvxModule::Load("m", SerializeKvxModule(image, "m"))->ImportNames()[0], "sub/dir");
}

// Offsets may repeat, so a small file could describe a huge module: 300 strings of 60000 bytes
// decode to 18 MB from a file of about 61 KB. The loader has to refuse this in Load, before
// VerifyAll is called.
TEST(MalformedModule, OverlappingRecordsCannotMultiplyTheFile) {
    // Every string offset points at one long string: decoding them all would need far more memory than the file.
    KvxModuleImage image = Base("37");
    image.Strings.assign(300, "x");
    image.Strings[0] = std::string(60000, 'a');
    auto bytes = SerializeKvxModule(image, "m");
    // Header byte 24 holds the position of the STR section, so this value is an offset and not a
    // count. The 8 added next skip the section's tag, size and count and reach the first string
    // offset.
    const std::size_t strCount = bytes[24] | (bytes[25] << 8) | (bytes[26] << 16) | (bytes[27] << 24);
    const std::size_t firstOffset = strCount + 8;
    // Starts at 1 because entry 0 already points at the long string and is the source of the copy.
    for (std::size_t i = 1; i < 300; ++i)
        for (int b = 0; b < 4; ++b) bytes[firstOffset + 4 * i + b] = bytes[firstOffset + b];
    try {
        KvxModule::Load("m", bytes);
        ADD_FAILURE();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Malformed module 'm': strings overlap.");
    }
    // Every subroutine's code offset points at one long code record.
    KvxModuleImage code;
    // The same trick with code: 60000 bytes still fit the 16-bit code length, and the offset table
    // starts at byte 40 as above.
    for (int i = 0; i < 300; ++i) {
        KvxSubroutineImage sub;
        sub.Name = "s";
        sub.Code = {0x37};
        code.Subroutines.push_back(sub);
    }
    code.Subroutines[0].Code.assign(60000, 0x37);
    auto sharedCode = SerializeKvxModule(code, "m");
    for (std::size_t i = 1; i < 300; ++i)
        for (int b = 0; b < 4; ++b) sharedCode[40 + 4 * i + b] = sharedCode[40 + b];
    EXPECT_THROW(KvxModule::Load("m", sharedCode), InvalidOperationException);
    // The same records referenced twice.
    auto twice = SerializeKvxModule(Base("37"), "m");
    // With two subroutines the SUB section takes 20 bytes, so RTI starts at 52 and its 2-byte
    // record offsets at 58. Bytes 60 and 61 belong to f, which now shares main's record.
    twice[52 + 6 + 2] = twice[52 + 6]; // second RTI record offset := the first
    twice[52 + 6 + 3] = twice[52 + 6 + 1];
    EXPECT_NO_THROW(KvxModule::Load("m", twice)); // small overlaps stay within the file
}

// A repeated chapter or scene name resolves to its first entry, a repeated function name to its
// last, and a chapter or scene wins over a later function of the same name. So "main" gives 0 and
// not 1 or 3, "s" gives 2 and not 6, and "f" gives 5 and not 4.
TEST(MalformedModule, DuplicateNamesPickLikeTheCompiler) {
    KvxModuleImage image;
    // All entries have the same code, so the index alone tells which one was picked; it is the
    // order of the calls below.
    auto add = [&](SubroutineKind kind, const char* name) {
        KvxSubroutineImage s;
        s.Kind = kind;
        s.Name = name;
        s.Code = {0x37};
        image.Subroutines.push_back(s);
    };
    add(SubroutineKind::Chapter, "main");  // 0
    add(SubroutineKind::Scene, "main");    // 1
    add(SubroutineKind::Scene, "s");       // 2
    add(SubroutineKind::Function, "main"); // 3
    add(SubroutineKind::Function, "f");    // 4
    add(SubroutineKind::Function, "f");    // 5
    add(SubroutineKind::Function, "s");    // 6
    auto m = KvxModule::Load("m", SerializeKvxModule(image, "m"));
    EXPECT_EQ(m->FindSubroutine("main"), 0);
    EXPECT_EQ(m->FindSubroutine("s"), 2);
    EXPECT_EQ(m->FindSubroutine("f"), 5);
    EXPECT_EQ(m->FindSubroutine("g"), std::nullopt);
}

} // namespace
} // namespace kv::script
