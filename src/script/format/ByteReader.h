// A bounds-checked little-endian reader over bytes from a file.
#pragma once

#include "common/Errors.h"
#include "common/LittleEndianReader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kv::script {

// A read past the end of a module's bytes; the module catches it to say which module it is.
class ModuleDataEndException final : public InvalidOperationException {
public:
    ModuleDataEndException() : InvalidOperationException("There is no more data in the buffer.") {}
};

struct ModuleReadFailure {
    [[noreturn]] static void OutOfData() { throw ModuleDataEndException(); }
    [[noreturn]] static void SeekPastEnd() { OutOfData(); }
};

class ByteReader : public LittleEndianReader<ModuleReadFailure> {
public:
    explicit ByteReader(std::span<const std::uint8_t> data, std::size_t position = 0)
        : LittleEndianReader(data, position) {}

    // A u16 byte count, then that many bytes.
    std::string_view ReadString() {
        const std::size_t count = ReadU16();
        auto bytes = ReadBytes(count);
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    [[noreturn]] static void NoMoreData() { ModuleReadFailure::OutOfData(); }
};

} // namespace kv::script
