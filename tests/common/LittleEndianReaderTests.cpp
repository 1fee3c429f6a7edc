/*
 * Checks a little-endian reader over one shared 8-byte array, both the values it decodes and its
 * behaviour at the end of the data. The reader takes its failure handlers as a template parameter,
 * so a throwing set lets a test name the failure and then inspect the same reader.
 */
#include "common/LittleEndianReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kv {
namespace {

struct Failed {
    std::string What;
};

// The handlers are noreturn, so they have to leave by throwing; their different texts show which
// one the reader called.
struct RecordingFailure {
    [[noreturn]] static void OutOfData() { throw Failed{"out of data"}; }
    [[noreturn]] static void SeekPastEnd() { throw Failed{"seek past end"}; }
};

using Reader = LittleEndianReader<RecordingFailure>;

// The top bit of the last byte is set, so signed reads ending on it are negative: ReadI16 at 6
// combines 07 88 into 0x8807.
const std::array<std::uint8_t, 8> bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};

TEST(LittleEndianReader, ReadsEachWidthLowByteFirst) {
    EXPECT_EQ(Reader(bytes).ReadU8(), 0x01u);
    EXPECT_EQ(Reader(bytes).ReadU16(), 0x0201u);
    EXPECT_EQ(Reader(bytes, 6).ReadI16(), static_cast<std::int16_t>(0x8807));
    EXPECT_EQ(Reader(bytes).ReadU32(), 0x04030201u);
    EXPECT_EQ(Reader(bytes, 4).ReadI32(), static_cast<std::int32_t>(0x88070605));
    EXPECT_EQ(Reader(bytes).ReadU64(), 0x8807060504030201u);
    EXPECT_EQ(Reader(bytes).ReadI64(), static_cast<std::int64_t>(0x8807060504030201u));
    const std::array<std::uint8_t, 4> one{0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(Reader(one).ReadF32(), 1.0f);

    Reader r(bytes);
    r.Skip(2);
    EXPECT_EQ(r.ReadBytes(3).size(), 3u);
    EXPECT_EQ(r.Position(), 5u);
    EXPECT_EQ(r.Remaining(), 3u);
    // Seeking to the size itself is allowed and leaves nothing to read; 9 is the first position
    // refused.
    r.Seek(8);
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(LittleEndianReader, NeverReadsOutsideItsBytes) {
    struct Row { const char* name; std::size_t start; std::function<void(Reader&)> step; const char* failure; };
    const Row rows[] = {
        {"u32 over the end", 5, [](Reader& r) { r.ReadU32(); }, "out of data"},
        {"u64 over the end", 1, [](Reader& r) { r.ReadU64(); }, "out of data"},
        {"bytes over the end", 0, [](Reader& r) { r.ReadBytes(9); }, "out of data"},
        {"skip over the end", 8, [](Reader& r) { r.Skip(1); }, "out of data"},
        {"start past the end", 20, [](Reader& r) { r.ReadU8(); }, "out of data"},
        {"seek past the end", 0, [](Reader& r) { r.Seek(9); }, "seek past end"},
    };
    for (const Row& row : rows) {
        // Construction stands outside the try: a start of 20 is accepted here and fails only at
        // the first read.
        Reader r(bytes, row.start);
        try {
            row.step(r);
            ADD_FAILURE() << row.name << " did not fail";
        } catch (const Failed& f) {
            EXPECT_EQ(f.What, row.failure) << row.name;
            // A failed step must not move the reader, not even partly.
            EXPECT_EQ(r.Position(), row.start) << row.name;
        }
    }
    // An unsigned 8 - 20 would wrap to a huge count, so the result has to stop at 0.
    EXPECT_EQ(Reader(bytes, 20).Remaining(), 0u);
}

} // namespace
} // namespace kv
