// Writes MessagePack values into a growing byte buffer, for save records.
//
// Every value takes its shortest form: integers as positive/negative fixint or the narrowest int/uint format, with
// every non-negative value in the unsigned formats; numbers as float32; strings as fixstr/str8/str16/str32 of their
// UTF-8 bytes; binary as bin8/bin16/bin32. Containers are written header first: WriteArrayHeader(n) followed by n
// values, WriteMapHeader(n) followed by n key/value pairs. A record is typically:
//
//     writer.WriteArrayHeader(3);
//     writer.WriteInt(id);
//     writer.WriteString(name);
//     writer.WriteFloat(opacity);
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kv::platform {

class MsgPackWriter {
public:
    void WriteNil();
    void WriteBool(bool value);
    void WriteInt(std::int64_t value);
    void WriteUInt(std::uint64_t value);
    void WriteFloat(float value);
    // Always float64, for the records that store doubles.
    void WriteDouble(double value);
    void WriteString(std::string_view utf8);
    void WriteBinary(std::span<const std::uint8_t> bytes);
    void WriteArrayHeader(std::uint32_t count);
    void WriteMapHeader(std::uint32_t count);

    // The bytes written so far.
    std::span<const std::uint8_t> Data() const noexcept { return buffer_; }
    std::size_t Size() const noexcept { return buffer_.size(); }
    // Hands the buffer over and leaves the writer empty.
    std::vector<std::uint8_t> TakeBuffer() noexcept;
    void Clear() noexcept { buffer_.clear(); }

private:
    std::vector<std::uint8_t> buffer_;
};

} // namespace kv::platform
