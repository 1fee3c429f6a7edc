// A small readable, seekable byte stream: files, archive members (views of a mapping) and memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kv::platform {

enum class SeekOrigin { Begin, Current, End };

class Stream {
public:
    virtual ~Stream() = default;

    // Reads up to buffer.size() bytes; returns how many were read, 0 only at the end.
    virtual std::size_t Read(std::span<std::byte> buffer) = 0;
    // Moves the position and returns the new one; a position before 0 is an IOException, one past the end is allowed.
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual std::int64_t Position() const = 0;
    virtual std::int64_t Length() const = 0;

    // Reads exactly buffer.size() bytes or throws EndOfStreamException.
    void ReadExactly(std::span<std::byte> buffer);
};

// Resolves a seek against a position and length; throws IOException for a target before the start.
std::int64_t ResolveSeek(std::int64_t position, std::int64_t length, std::int64_t offset, SeekOrigin origin);

} // namespace kv::platform
