/*
 * Pins down the MessagePack bytes that the writer produces and what the reader accepts. Writer
 * tests pass a lambda to WrittenBy and compare the bytes, mostly as hex text. Reader tests take
 * handmade bytes or the writer's own buffer and check values, types and Position. They lean on one
 * rule throughout: a read that throws FormatException leaves the position where it was, so the
 * same value can be read again as another type.
 */
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"
#include "support/MsgPackBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kv::platform {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::WrittenBy;

// The rows sit on both sides of each change of format. 127 fits in the first byte while 128 needs
// the cc prefix; -32 is the single byte e0 while -33 becomes d0 df. Positive values use the
// unsigned formats even through WriteInt, so 128 is cc 80 and not a signed 16-bit d1 00 80.
TEST(MsgPackWriter, IntegersTakeTheirShortestFormWithPositivesUnsigned) {
    struct Row { std::int64_t value; const char* bytes; };
    const Row rows[] = {
        {0, "00"}, {127, "7f"}, {128, "cc 80"}, {255, "cc ff"}, {256, "cd 01 00"}, {65535, "cd ff ff"},
        {65536, "ce 00 01 00 00"}, {4294967295, "ce ff ff ff ff"}, {4294967296, "cf 00 00 00 01 00 00 00 00"},
        {-1, "ff"}, {-32, "e0"}, {-33, "d0 df"}, {-128, "d0 80"}, {-129, "d1 ff 7f"}, {-32768, "d1 80 00"},
        {-32769, "d2 ff ff 7f ff"}, {std::numeric_limits<std::int64_t>::min(), "d3 80 00 00 00 00 00 00 00"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Hex(WrittenBy([&](auto& w) { w.WriteInt(r.value); })), r.bytes) << r.value;
        // WriteUInt has to give the same bytes as WriteInt. Negative rows are left out since the
        // cast would turn them into huge positive numbers.
        if (r.value >= 0) {
            EXPECT_EQ(Hex(WrittenBy([&](auto& w) { w.WriteUInt(static_cast<std::uint64_t>(r.value)); })), r.bytes);
        }
    }
    // This value is beyond int64, so it cannot be a row of the table above.
    EXPECT_EQ(Hex(WrittenBy([](auto& w) { w.WriteUInt(std::numeric_limits<std::uint64_t>::max()); })),
              "cf ff ff ff ff ff ff ff ff");
}

TEST(MsgPackWriter, OtherValuesByteForByte) {
    // std::function lets lambdas of different types share one table.
    struct Row { const char* name; std::function<void(MsgPackWriter&)> write; const char* bytes; };
    const std::string s31(31, 'x'), s32(32, 'x');
    const Bytes blob{1, 2, 3};
    // Floats keep their format and sign: 2.0f is not shortened to an integer, and -0.0f keeps its
    // sign bit as 80. String lengths count bytes, so the single UTF-8 character is written with
    // length 3. Array headers change form at 16 and again at 65536, where a 16-bit count no longer
    // suffices.
    const Row rows[] = {
        {"1.5f", [](auto& w) { w.WriteFloat(1.5f); }, "ca 3f c0 00 00"},
        {"-0.0f", [](auto& w) { w.WriteFloat(-0.0f); }, "ca 80 00 00 00"},
        {"2.0f stays a float", [](auto& w) { w.WriteFloat(2.0f); }, "ca 40 00 00 00"},
        {"-inf", [](auto& w) { w.WriteFloat(-std::numeric_limits<float>::infinity()); }, "ca ff 80 00 00"},
        {"nil", [](auto& w) { w.WriteNil(); }, "c0"},
        {"false", [](auto& w) { w.WriteBool(false); }, "c2"},
        {"true", [](auto& w) { w.WriteBool(true); }, "c3"},
        {"short string", [](auto& w) { w.WriteString("abc"); }, "a3 61 62 63"},
        {"empty string", [](auto& w) { w.WriteString(""); }, "a0"},
        {"UTF-8 string", [](auto& w) { w.WriteString("\xE3\x81\x82"); }, "a3 e3 81 82"},
        {"binary", [&](auto& w) { w.WriteBinary(blob); }, "c4 03 01 02 03"},
        {"array of 3", [](auto& w) { w.WriteArrayHeader(3); }, "93"},
        {"array of 15", [](auto& w) { w.WriteArrayHeader(15); }, "9f"},
        {"array of 16", [](auto& w) { w.WriteArrayHeader(16); }, "dc 00 10"},
        {"array of 65536", [](auto& w) { w.WriteArrayHeader(65536); }, "dd 00 01 00 00"},
        {"map of 2", [](auto& w) { w.WriteMapHeader(2); }, "82"},
        {"map of 16", [](auto& w) { w.WriteMapHeader(16); }, "de 00 10"},
    };
    for (const auto& r : rows) EXPECT_EQ(Hex(WrittenBy(r.write)), r.bytes) << r.name;

    Bytes b31 = WrittenBy([&](auto& w) { w.WriteString(s31); });
    // 31 is the longest string whose length fits in the first byte: 0xa0 + 31 = 0xbf, then 31
    // bytes of text. One more character needs d9 and a length byte, which makes 2 + 32 = 34.
    EXPECT_EQ(b31.size(), 32u);
    EXPECT_EQ(b31[0], 0xbf);
    Bytes b32 = WrittenBy([&](auto& w) { w.WriteString(s32); });
    EXPECT_EQ(Hex(Bytes(b32.begin(), b32.begin() + 2)), "d9 20");
    EXPECT_EQ(b32.size(), 34u);
}

TEST(MsgPackReader, ReadsBackARecord) {
    const Bytes blob{0, 255};
    MsgPackWriter w;
    // The 8 counts direct elements only: two integers, a float, a string, nil, a binary, a map and
    // an empty array. The map's key and value belong to the map. Changing the writes below means
    // changing this count.
    w.WriteArrayHeader(8);
    w.WriteInt(-33);
    w.WriteUInt(65536);
    w.WriteFloat(1.5f);
    w.WriteString("name");
    w.WriteNil();
    w.WriteBinary(blob);
    w.WriteMapHeader(1);
    w.WriteString("k");
    w.WriteBool(true);
    w.WriteArrayHeader(0);
    const Bytes data = w.TakeBuffer();

    MsgPackReader r(data);
    EXPECT_EQ(r.PeekType(), MsgPackType::Array);
    EXPECT_EQ(r.ReadArrayHeader(), 8u);
    EXPECT_EQ(r.ReadInt32(), -33);
    EXPECT_EQ(r.ReadUInt32(), 65536u);
    EXPECT_EQ(r.ReadFloat(), 1.5f);
    // On another type TryReadNil returns false and consumes nothing, which is why the next line
    // still gets the string.
    EXPECT_FALSE(r.TryReadNil());
    EXPECT_EQ(r.ReadString(), "name");
    EXPECT_TRUE(r.TryReadNil());
    auto bytes = r.ReadBinary();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), blob);
    EXPECT_EQ(r.ReadMapHeader(), 1u);
    EXPECT_EQ(r.ReadStringView(), "k");
    EXPECT_TRUE(r.ReadBool());
    r.ExpectArrayHeader(0);
    EXPECT_TRUE(r.IsAtEnd());
    // At the end of the data it returns false as well, instead of throwing.
    EXPECT_FALSE(r.TryReadNil());
}

TEST(MsgPackReader, IntegersAreRangeCheckedAcrossFormats) {
    // Four values: d0 05 is 5, ff is -1, cc ff is 255, and cf with eight ff bytes is 2^64 - 1.
    // Each throwing read below is followed by one of a type that fits, and that second read works
    // only if the failed one did not move.
    const Bytes data{0xd0, 0x05, 0xff, 0xcc, 0xff, 0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    MsgPackReader r(data);
    EXPECT_EQ(r.ReadInteger<std::uint8_t>(), 5u); // a signed format holding a positive value
    EXPECT_THROW(r.ReadUInt32(), FormatException);  // -1
    EXPECT_EQ(r.ReadInt64(), -1);
    // 255 is over the int8 limit of 127 although it was stored in one byte; the range check goes
    // by the value and the requested type, not by the stored width.
    EXPECT_THROW(r.ReadInteger<std::int8_t>(), FormatException); // 255
    EXPECT_EQ(r.ReadInteger<std::int16_t>(), 255);
    EXPECT_THROW(r.ReadInt64(), FormatException); // 2^64 - 1
    EXPECT_EQ(r.ReadUInt64(), std::numeric_limits<std::uint64_t>::max());
}

TEST(MsgPackReader, FloatsAcceptFloat64ThatFits) {
    const Bytes data{0xcb, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0,        // 1.5
                     0xcb, 0x7f, 0xef, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}; // DBL_MAX
    MsgPackReader r(data);
    EXPECT_EQ(r.ReadFloat(), 1.5f);
    EXPECT_THROW(r.ReadFloat(), FormatException);
    // The first float64 took 1 format byte and 8 value bytes, and the failed read added nothing.
    EXPECT_EQ(r.Position(), 9u);
}

TEST(MsgPackReader, DoublesRoundTripAndWidenFloat32) {
    const Bytes data = WrittenBy([](MsgPackWriter& w) {
        w.WriteDouble(1.5);
        // 0.1 has no exact binary form, so it comes back equal only if all eight bytes survive;
        // going through a float would change it.
        w.WriteDouble(0.1);
        // 0.25 is exact as a float, so widening it to double gives an equal value.
        w.WriteFloat(0.25f);
    });
    EXPECT_EQ(Hex(Bytes(data.begin(), data.begin() + 9)), "cb 3f f8 00 00 00 00 00 00");
    MsgPackReader r(data);
    EXPECT_EQ(r.ReadDouble(), 1.5);
    EXPECT_EQ(r.ReadDouble(), 0.1);
    EXPECT_EQ(r.ReadDouble(), 0.25);
    EXPECT_TRUE(r.IsAtEnd());
}

// Each row is malformed for the read it names; the read must throw and leave the position alone.
TEST(MsgPackReader, RejectsMalformedInputWithoutMoving) {
    // text is a fragment the error message must contain, so a row cannot pass by failing for some
    // other reason.
    struct Row { const char* name; Bytes data; std::function<void(MsgPackReader&)> read; const char* text; };
    // Counts are checked against the bytes left, before any element is read. An element takes at
    // least one byte, so 93 with two bytes after it fails, and a pair takes at least two, so 81
    // with one byte fails. The map32 row claims 2^31 pairs: doubled in 32 bits that wraps to 0 and
    // would pass, so the comparison needs a wider type.
    const Row rows[] = {
        {"empty buffer", {}, [](auto& r) { r.ReadInt32(); }, "truncated"},
        {"truncated uint16", {0xcd, 0x01}, [](auto& r) { r.ReadInt32(); }, "truncated"},
        {"truncated float", {0xca, 0x3f, 0xc0}, [](auto& r) { r.ReadFloat(); }, "truncated"},
        {"truncated string", {0xa5, 'a', 'b'}, [](auto& r) { r.ReadString(); }, "truncated"},
        {"str32 length past the end", {0xdb, 0xff, 0xff, 0xff, 0xff, 'a'}, [](auto& r) { r.ReadString(); }, "truncated"},
        {"truncated binary", {0xc4, 0x04, 1}, [](auto& r) { r.ReadBinary(); }, "truncated"},
        {"array count over the bytes left", {0x93, 0x01, 0x02}, [](auto& r) { r.ReadArrayHeader(); }, "claims 3 elements"},
        {"hostile array32 count", {0xdd, 0xff, 0xff, 0xff, 0xff, 0x00}, [](auto& r) { r.ReadArrayHeader(); },
         "claims 4294967295 elements"},
        {"map count over the bytes left", {0x81, 0x01}, [](auto& r) { r.ReadMapHeader(); }, "claims 1 pairs"},
        {"hostile map32 count", {0xdf, 0x80, 0x00, 0x00, 0x00, 0x01, 0x02}, [](auto& r) { r.ReadMapHeader(); },
         "claims 2147483648 pairs"},
        {"string where an integer is expected", {0xa1, 'x'}, [](auto& r) { r.ReadInt32(); },
         "is a string, expected an integer"},
        {"integer where an array is expected", {0x05}, [](auto& r) { r.ReadArrayHeader(); },
         "is an integer, expected an array"},
        {"nil where a string is expected", {0xc0}, [](auto& r) { r.ReadString(); }, "is a nil, expected a string"},
        {"wrong array length", {0x92, 0x01, 0x02}, [](auto& r) { r.ExpectArrayHeader(3); }, "expected 3"},
        {"the unused byte 0xC1", {0xc1}, [](auto& r) { r.PeekType(); }, "invalid byte 0xC1"},
        {"truncated ext8 header", {0xc7, 0x01}, [](auto& r) { r.Skip(); }, "truncated"},
        {"truncated fixext", {0xd4}, [](auto& r) { r.Skip(); }, "truncated"},
        {"skip into a truncated element", {0x92, 0x01, 0xcd, 0x01}, [](auto& r) { r.Skip(); }, "truncated"},
        {"skip of nested hostile counts", {0x91, 0x91, 0x91, 0xdd, 0x00, 0x10, 0x00, 0x00}, [](auto& r) { r.Skip(); },
         "claims 1048576 elements"},
    };
    for (const auto& r : rows) {
        MsgPackReader reader(r.data);
        // A try block instead of EXPECT_THROW, because the message is examined too.
        try {
            r.read(reader);
            ADD_FAILURE() << r.name << ": no error";
        } catch (const FormatException& e) {
            EXPECT_NE(std::string(e.what()).find(r.text), std::string::npos) << r.name << ": " << e.what();
            // Every message has to say where in the data the error lies.
            EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << r.name << ": " << e.what();
        }
        // Holds for Skip as well: when the second element of an array is cut, the reader returns
        // to the start of the array, not to the bad element.
        EXPECT_EQ(reader.Position(), 0u) << r.name;
    }
}

TEST(MsgPackReader, TruncatedArrayFailsAtTheMissingElement) {
    MsgPackWriter w;
    w.WriteArrayHeader(2);
    w.WriteInt(1);
    w.WriteInt(300);
    Bytes data = w.TakeBuffer();
    // 300 is written as cd 01 2c, so this drops its low byte and leaves 92 01 cd 01. The header
    // still passes, as two elements could fit in three bytes.
    data.pop_back();

    MsgPackReader r(data);
    EXPECT_EQ(r.ReadArrayHeader(), 2u);
    EXPECT_EQ(r.ReadInt32(), 1);
    EXPECT_THROW(r.ReadInt32(), FormatException);
    // The header and the integer 1 take one byte each and stay consumed; only the failed read is
    // undone.
    EXPECT_EQ(r.Position(), 2u);
}

TEST(MsgPackReader, SkipPassesOverNestedValuesAndPeekReportsTypes) {
    MsgPackWriter w;
    w.WriteMapHeader(2);
    w.WriteString("a");
    w.WriteArrayHeader(3);
    w.WriteFloat(2.0f);
    w.WriteNil();
    w.WriteArrayHeader(1);
    w.WriteBinary(Bytes{9, 9});
    w.WriteInt(-5);
    w.WriteBool(false);
    w.WriteString("after");
    Bytes data = w.TakeBuffer();
    // An extension value (fixext 2) after the rest.
    data.insert(data.end(), {0xd5, 0x01, 0xaa, 0xbb, 0x07});

    MsgPackReader r(data);
    // One call passes the whole map: both keys, the array with its nested array and binary, and
    // the closing boolean.
    r.Skip();
    EXPECT_EQ(r.ReadString(), "after");
    EXPECT_EQ(r.PeekType(), MsgPackType::Extension);
    r.Skip();
    EXPECT_EQ(r.ReadInt32(), 7);
    EXPECT_TRUE(r.IsAtEnd());

    struct Row { Bytes data; MsgPackType type; };
    const Row rows[] = {
        {{0xc0}, MsgPackType::Nil}, {{0xc3}, MsgPackType::Boolean}, {{0xe0}, MsgPackType::Integer},
        {{0xd3, 0, 0, 0, 0, 0, 0, 0, 0}, MsgPackType::Integer}, {{0xcb, 0, 0, 0, 0, 0, 0, 0, 0}, MsgPackType::Float},
        {{0xa0}, MsgPackType::String}, {{0xc4, 0}, MsgPackType::Binary}, {{0x90}, MsgPackType::Array},
        {{0x80}, MsgPackType::Map},
    };
    // PeekType has to map every format of a type to one answer: e0, a value within its first byte,
    // and d3, with eight bytes after it, are both integers.
    for (const auto& row : rows) EXPECT_EQ(MsgPackReader(row.data).PeekType(), row.type) << Hex(row.data);
}

} // namespace
} // namespace kv::platform
