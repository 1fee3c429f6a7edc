// A little-endian reader over archive bytes that never reads outside its span; running out of bytes is a format
// error of the archive being read.
#pragma once

#include "common/Errors.h"
#include "common/LittleEndianReader.h"

#include <cstdint>
#include <span>
#include <string>

namespace kv::content {

struct ArchiveReadFailure {
    const char* Format;
    [[noreturn]] void OutOfData() const { throw ArchiveException(Format, "Unexpected end of data"); }
    [[noreturn]] void SeekPastEnd() const { throw ArchiveException(Format, "Seek past the end of the data"); }
};

class ByteReader : public LittleEndianReader<ArchiveReadFailure> {
public:
    ByteReader(std::span<const std::uint8_t> bytes, const char* format)
        : LittleEndianReader(bytes, 0, ArchiveReadFailure{format}) {}

    [[noreturn]] void Fail(const std::string& detail) const { throw ArchiveException(Failures().Format, detail); }
};

} // namespace kv::content
