/*
 * Checks that an archive byte reader over two bytes reports running out of data, a bad seek and an
 * explicit failure as an ArchiveException starting with the archive tag it was given.
 */
#include "content/ByteReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace kv::content {
namespace {

// A plain function pointer takes only lambdas without captures, so a step sees nothing but the
// reader.
std::string FailureOf(void (*step)(ByteReader&)) {
    const std::array<std::uint8_t, 2> bytes{1, 2};
    ByteReader r(bytes, "KVA");
    try {
        step(r);
    } catch (const ArchiveException& e) {
        return e.what();
    }
    return "no failure";
}

TEST(ArchiveByteReader, RunningOutIsAFormatErrorOfTheArchive) {
    EXPECT_EQ(FailureOf([](ByteReader& r) { r.ReadU32(); }), "KVA : Unexpected end of data");
    EXPECT_EQ(FailureOf([](ByteReader& r) { r.Skip(3); }), "KVA : Unexpected end of data");
    EXPECT_EQ(FailureOf([](ByteReader& r) { r.Seek(3); }), "KVA : Seek past the end of the data");
    EXPECT_EQ(FailureOf([](ByteReader& r) { r.Fail("Bad name"); }), "KVA : Bad name");
}

} // namespace
} // namespace kv::content
