// Golden bytes of compiled modules and the globals file, worked out by hand from the format, and the loader's reading
// of the same bytes.
#include "common/Errors.h"
#include "script/compiler/KvxModuleWriter.h"
#include "script/vm/GlobalsLookupTable.h"
#include "script/vm/KvxDisassembler.h"
#include "script/vm/KvxModule.h"

#include "script/vm/HexBytes.h"
#include "script/vm/ModuleGoldens.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

using test::FromHex;
using test::ToHex;

// chapter main { Wait(100); }
KvxModuleImage WaitImage() {
    KvxModuleImage image;
    KvxSubroutineImage main;
    main.Name = "main";
    // 16 02 pushes a number stored as a little-endian float: 0000C842 is 0x42C80000, which is 100.
    // 33 05 01 then calls a built-in with one argument and 37 returns, 10 bytes in all.
    main.Code = FromHex("16 02 0000C842  33 05 01  37");
    image.Subroutines.push_back(main);
    return image;
}

// Fills each section at least once: two kinds of subroutine, a dialogue block, an import and two
// strings.
KvxModuleImage RichImage() {
    KvxModuleImage image;
    // Eight different bytes, so a wrong byte order or a shifted field shows up; the file holds
    // them as 08 down to 01.
    image.SourceStamp = 0x0102030405060708;
    KvxSubroutineImage main;
    main.Name = "main";
    main.Blocks = {{"box", "b1"}};
    // The instructions of main start at 0, 3, 4, 5 and 8; the block begins at the 51, just after
    // the first return.
    main.BlockOffsets = {4};
    main.Code = FromHex("50 0000  37  51  52 0000  37");
    KvxSubroutineImage f;
    f.Kind = SubroutineKind::Function;
    f.Name = "f";
    f.Code = FromHex("36 0000 0000  37");
    image.Subroutines = {main, f};
    image.Imports = {"other"};
    image.Strings = {"hi", "x"};
    return image;
}

// Section and record offsets count from the start of the file, but RTI record offsets count from
// the first RTI record: f's is 0x12 because main's record takes 18 bytes. A section's size covers
// what follows the size field, closing FF bytes included, so SUB has 2 + 8 + 4 = 0x0E. A code
// record is the code length, the block count, the block offsets and then the code.
const char* RichGolden =
    "4B 56 58 00 | 08 07 06 05 04 03 02 01 | 20 00 00 00 | 34 00 00 00 | 5A 00 00 00 | 6D 00 00 00 | 81 00 00 00"
    "| 53 55 42 00 0E 00 02 00 81 00 00 00 90 00 00 00 FF FF FF FF"
    "| 52 54 49 00 20 00 00 00 12 00"
    "| 00 04 00 6D 61 69 6E 01 00 03 00 62 6F 78 02 00 62 31"
    "| 02 01 00 66 00 00 | FF FF FF FF"
    "| 49 4D 50 00 0D 00 01 00 05 00 6F 74 68 65 72 FF FF FF FF"
    "| 53 54 52 00 0E 00 02 00 9E 00 00 00 A2 00 00 00 FF FF FF FF"
    "| 09 00 01 00 04 00 50 00 00 37 51 52 00 00 37"
    "| 06 00 00 00 36 00 00 00 00 37 | FF FF FF FF"
    "| 02 00 68 69 | 01 00 78";

// Both sides go through ToHex, so the bars and spacing in the goldens don't matter and a mismatch
// prints as readable bytes.
TEST(ModuleFormat, GoldenBytes) {
    EXPECT_EQ(ToHex(SerializeKvxModule(WaitImage(), "m")), ToHex(FromHex(test::WaitModuleGolden)));
    EXPECT_EQ(ToHex(SerializeKvxModule(RichImage(), "m")), ToHex(FromHex(RichGolden)));
}

// Reads fixed bytes and not the serializer's output, so a mistake made the same way in writer and
// loader can't cancel out.
TEST(ModuleFormat, LoaderReadsTheGoldens) {
    auto wait = KvxModule::Load("startup", FromHex(test::WaitModuleGolden));
    ASSERT_EQ(wait->SubroutineCount(), 1u);
    EXPECT_EQ(wait->GetRuntimeInfo(0).Name, "main");
    EXPECT_EQ(wait->FindSubroutine("main"), 0);
    EXPECT_EQ(ToHex(wait->GetSubroutineCode(0).Code), ToHex(FromHex("16 02 0000C842 33 05 01 37")));
    EXPECT_TRUE(wait->ImportNames().empty());

    auto rich = KvxModule::Load("rich", FromHex(RichGolden));
    EXPECT_EQ(rich->SourceStamp(), 0x0102030405060708);
    // The stamp can also be read from the bytes alone, without building a module, and must agree
    // with the loaded one.
    EXPECT_EQ(KvxModule::ReadSourceStamp(FromHex(RichGolden)), 0x0102030405060708);
    const auto& info = rich->GetRuntimeInfo(0);
    ASSERT_EQ(info.DialogueBlocks.size(), 1u);
    EXPECT_EQ(info.DialogueBlocks[0], (std::pair<std::string, std::string>{"box", "b1"}));
    EXPECT_EQ(info.FindBlock("b1"), 0);
    EXPECT_EQ(rich->GetRuntimeInfo(1).Kind, SubroutineKind::Function);
    EXPECT_EQ(rich->GetSubroutineCode(0).BlockOffsets, std::vector<std::uint16_t>{4});
    EXPECT_EQ(rich->ImportNames(), std::vector<std::string>{"other"});
    EXPECT_EQ(rich->GetString(0), "hi");
    EXPECT_EQ(rich->GetString(1), "x");
    // Two strings are stored, so 2 is the first index out of range.
    EXPECT_THROW(rich->GetString(2), IndexOutOfRangeException);

    // Listing offsets count from the start of each subroutine: DisplayMarkup is at 5 after
    // instructions of 3, 1 and 1 bytes, and f starts again at 0000.
    const std::string listing = Disassemble(*rich);
    EXPECT_NE(listing.find("0000: DialogueBlock block[0] \"box\" \"b1\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("0005: DisplayMarkup str[0] \"hi\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("0000: CallChapter imp[0] other sub[0]"), std::string::npos) << listing;
}

// The serializer writes the raw bytes and the loader repairs them: the valid pair C3 A9 stays,
// while a lone FF or C0 becomes EF BF BD. This holds for subroutine names as well as strings.
TEST(ModuleFormat, InvalidTextFromAFileReadsAsReplacementCharacters) {
    KvxModuleImage image = WaitImage();
    image.Strings = {"ok \xC3\xA9", "bad \xFF"};
    image.Subroutines[0].Name = "m\xC0";
    auto module = KvxModule::Load("m", SerializeKvxModule(image, "m"));
    EXPECT_EQ(module->GetString(0), "ok \xC3\xA9");
    EXPECT_EQ(module->GetString(1), "bad \xEF\xBF\xBD");
    EXPECT_EQ(module->GetRuntimeInfo(0).Name, "m\xEF\xBF\xBD");
}

// Lengths and block offsets are 16-bit fields, so 65535 is the largest value; a larger one must
// throw, since cutting it down would write a module that reads back wrongly. The name passed to
// the serializer appears in the message.
TEST(ModuleFormat, OverflowIsAnErrorNamingModuleAndSubroutine) {
    KvxModuleImage image = WaitImage();
    image.Subroutines[0].Code.assign(70000, 0x37);
    try {
        SerializeKvxModule(image, "big");
        FAIL();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Module 'big', subroutine 'main': the code length does not fit in 16 bits.");
    }
    image = WaitImage();
    image.Strings = {std::string(65536, 'a')};
    EXPECT_THROW(SerializeKvxModule(image, "big"), InvalidOperationException);
    image = WaitImage();
    image.Subroutines[0].BlockOffsets = {70000};
    // One block to match the one offset, so that the offset's size is the only thing wrong.
    image.Subroutines[0].Blocks = {{"", ""}};
    EXPECT_THROW(SerializeKvxModule(image, "big"), InvalidOperationException);
}

// The section size is the exception to the overflow rule: 2 + 4 * 16383 + 4 is 65538, of which the
// field keeps just 2. This is the smallest string count that overflows it, and the loader must
// still find the last string, so it can't rely on that size.
TEST(ModuleFormat, ManyStringsKeepLowBitsOfTheBodyLength) {
    KvxModuleImage image = WaitImage();
    for (int i = 0; i < 16383; ++i) image.Strings.push_back(std::to_string(i));
    const auto bytes = SerializeKvxModule(image, "m");
    auto module = KvxModule::Load("m", bytes);
    EXPECT_EQ(module->StringCount(), 16383u);
    EXPECT_EQ(module->GetString(16382), "16382");
}

// '$': a, SYSTEM_x (a system name), Systemy (not one: case matters); '#': f.
const char* GlobalsGolden =
    "03 00 | 00 00 00 00 03 00 00 00 0D 00 00 00 | 01 00 | 01 00"
    "| 01 00 | 16 00 00 00 | 00 00"
    "| 01 00 61 | 08 00 53 59 53 54 45 4D 5F 78 | 07 00 53 79 73 74 65 6D 79 | 01 00 66";

// Each table has a name count, name offsets, a system count and system slots; the names of both
// tables follow in one shared area. Offsets count from the start of that area: "a" takes 3 bytes
// with its length, so SYSTEM_x is at 3, Systemy at 0x0D and f at 0x16.
TEST(GlobalsFormat, GoldenBytesAndLookup) {
    // The second list holds the slots of system names, here slot 1. FindSystem searches just
    // those, so "a" is found by Find and not by FindSystem.
    GlobalNameTable globals{{"a", "SYSTEM_x", "Systemy"}, {1}};
    GlobalNameTable flags{{"f"}, {}};
    const auto bytes = SerializeGlobals(globals, flags);
    EXPECT_EQ(ToHex(bytes), ToHex(FromHex(GlobalsGolden)));

    GlobalsLookupTable table(bytes);
    EXPECT_EQ(table.Find(GlobalTableKind::Globals, "SYSTEM_x"), 1);
    EXPECT_EQ(table.FindSystem(GlobalTableKind::Globals, "SYSTEM_x"), 1);
    EXPECT_EQ(table.FindSystem(GlobalTableKind::Globals, "a"), std::nullopt);
    EXPECT_EQ(table.Find(GlobalTableKind::Flags, "f"), 0);
    EXPECT_EQ(table.Find(GlobalTableKind::Flags, "a"), std::nullopt);
    EXPECT_EQ(table.Names(GlobalTableKind::Globals), (std::vector<std::string>{"a", "SYSTEM_x", "Systemy"}));

    // Two empty tables still write their counts, four 16-bit zeros.
    EXPECT_EQ(ToHex(SerializeGlobals({}, {})), "00 00 00 00 00 00 00 00");
}

TEST(GlobalsFormat, MalformedTablesAreCleanErrors) {
    const auto good = FromHex(GlobalsGolden);
    // The name of the last flag ends at the last byte, so even the shortest cut loses data.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(GlobalsLookupTable{truncated}, InvalidOperationException) << cut;
    }
    auto badSystem = good;
    badSystem[16] = 9; // system slot 9 of 3 names
    EXPECT_THROW(GlobalsLookupTable{badSystem}, InvalidOperationException);
    // Many names pointing at one long name.
    GlobalNameTable many;
    // Decoded one by one, 2000 names of 30000 bytes would take 60 MB; the offset table starts at
    // byte 2, after the name count.
    many.Names.assign(2000, "v");
    many.Names[0] = std::string(30000, 'n');
    auto overlapping = SerializeGlobals(many, {});
    for (std::size_t i = 1; i < 2000; ++i)
        for (int b = 0; b < 4; ++b) overlapping[2 + 4 * i + b] = overlapping[2 + b];
    EXPECT_THROW(GlobalsLookupTable{overlapping}, InvalidOperationException);
    auto badOffset = good;
    // Moves the first name's offset from 0 to 240, far past the 25 bytes of names.
    badOffset[2] = 0xF0;
    EXPECT_THROW(GlobalsLookupTable{badOffset}, InvalidOperationException);
}

} // namespace
} // namespace kv::script
