// The small shared pieces of save records: vectors, optional integers, colours.
#include "common/Errors.h"
#include "engine/SaveRecords.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pins the byte form of the small values that larger save records are built from, and reads the
// same bytes back. Each test writes into a fresh writer, whose contents this helper copies out for
// comparison.
Bytes Bytes_(const platform::MsgPackWriter& w) { return Bytes(w.Data().begin(), w.Data().end()); }

TEST(SaveRecordHelpers, OptionalIntegersInTheirShortestForm) {
    struct Case { std::optional<std::int32_t> value; Bytes bytes; };
    const Case cases[] = {
        {std::nullopt, {0xC0}},
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0xCC, 0x80}},
        {65535, {0xCD, 0xFF, 0xFF}},
        {-1, {0xFF}},
        {-33, {0xD0, 0xDF}},
        {INT32_MIN, {0xD2, 0x80, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        platform::MsgPackWriter w;
        WriteOptionalInt(w, c.value);
        EXPECT_EQ(Bytes_(w), c.bytes);
        platform::MsgPackReader r(c.bytes);
        EXPECT_EQ(ReadOptionalInt(r), c.value);
    }
    // 0x80000000 is 2147483648, one more than the largest 32-bit signed integer. It is a valid
    // unsigned number on the wire, so the range check has to come from ReadOptionalInt.
    const Bytes tooBig{0xCE, 0x80, 0x00, 0x00, 0x00};
    platform::MsgPackReader r(tooBig);
    EXPECT_THROW(ReadOptionalInt(r), FormatException);
}

TEST(SaveRecordHelpers, VectorsAreArraysOfFloats) {
    platform::MsgPackWriter w;
    WriteVector2(w, {1, 2});
    WriteVector4(w, {0, 0, 0, 1});
    // Whole numbers keep the 0xCA float form as well: 1 is 0x3F800000 and is not shortened to the
    // integer 0x01.
    const Bytes expected{0x92, 0xCA, 0x3F, 0x80, 0, 0, 0xCA, 0x40, 0, 0, 0,
                         0x94, 0xCA, 0, 0, 0, 0, 0xCA, 0, 0, 0, 0, 0xCA, 0, 0, 0, 0, 0xCA, 0x3F, 0x80, 0, 0};
    EXPECT_EQ(Bytes_(w), expected);
    platform::MsgPackReader r(expected);
    EXPECT_EQ(ReadVector2(r), (Vector2{1, 2}));
    EXPECT_EQ(ReadVector4(r), (Vector4{0, 0, 0, 1}));
}

TEST(SaveRecordHelpers, ColoursIgnoreTheirAlpha) {
    Vector4 v = ColorToVector(10, 20, 30, 0);
    EXPECT_EQ(v, (Vector4{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f}));
    EXPECT_EQ(ColorToVector(script::KvColor{10, 20, 30}), v);
    // ColorWithAlpha changes its argument in place, which the next check on v shows, so the
    // comparisons that need alpha 1 must come before it.
    EXPECT_EQ(ColorWithAlpha(v, 0.25f).W, 0.25f);
    EXPECT_EQ(v.W, 0.25f);
}

} // namespace
} // namespace kv::engine
