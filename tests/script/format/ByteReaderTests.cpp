/*
 * Checks that a reader over raw bytes decodes a length-prefixed string and reports running out of
 * data with one fixed message.
 */
#include "script/format/ByteReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace kv::script {
namespace {

TEST(ModuleByteReader, ReadsLengthPrefixedStringsAndFailsWithOneMessage) {
    const std::array<std::uint8_t, 5> bytes{0x02, 0x00, 'h', 'i', 0x05};
    ByteReader r(bytes);
    EXPECT_EQ(r.ReadString(), "hi");
    for (auto step : {+[](ByteReader& x) { x.ReadString(); }, +[](ByteReader& x) { x.Seek(6); },
                      +[](ByteReader& x) { x.ReadU16(); }}) {
        // Starting at offset 4 leaves one byte, too few for a two-byte value, and 6 lies beyond
        // the five bytes.
        ByteReader again(bytes, 4);
        try {
            step(again);
            ADD_FAILURE() << "no failure";
        } catch (const InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), "There is no more data in the buffer.");
        }
    }
}

} // namespace
} // namespace kv::script
