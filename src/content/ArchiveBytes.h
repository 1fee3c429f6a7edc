// Glue between mapped files and the archive readers: the bytes of a mapping, member streams, name decoding.
#pragma once

#include "content/KvaFormat.h"
#include "platform/encoding/TextEncoding.h"
#include "platform/fs/MemoryMappedFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kv::content {

inline std::span<const std::uint8_t> MappedBytes(const platform::MemoryMappedFile& file) {
    auto bytes = file.CreateView().Bytes();
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A view stream of [offset, offset + size); the readers checked the range. A member of size 0 gets an empty
// stream, since a view of length 0 would reach to the end of the mapping.
inline std::unique_ptr<platform::Stream> OpenMemberStream(const platform::MemoryMappedFile& file, std::uint64_t offset,
                                                          std::uint64_t size) {
    if (size == 0) return std::make_unique<platform::ViewStream>(platform::MappedView());
    return file.CreateViewStream(offset, size);
}

// `encoding` must outlive the decoder.
inline NameDecoder NameDecoderFor(const platform::TextEncoding& encoding) {
    return [&encoding](std::span<const std::uint8_t> b) {
        return encoding.DecodeToUtf8(std::span(reinterpret_cast<const std::byte*>(b.data()), b.size()));
    };
}

// Reads a stream from its position to its end.
inline std::vector<std::byte> ReadRemaining(platform::Stream& stream) {
    std::vector<std::byte> out;
    std::byte buffer[4096];
    while (std::size_t n = stream.Read(buffer)) out.insert(out.end(), buffer, buffer + n);
    return out;
}

} // namespace kv::content
