/*
 * Holds the logic shared by the streams: filling a buffer through repeated virtual Read calls, and
 * the arithmetic of a seek.
 */
#include "platform/fs/Stream.h"

#include "common/Errors.h"

#include <limits>

namespace kv::platform {

void Stream::ReadExactly(std::span<std::byte> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        std::size_t n = Read(buffer.subspan(done));
        if (n == 0) throw EndOfStreamException();
        done += n;
    }
}

std::int64_t ResolveSeek(std::int64_t position, std::int64_t length, std::int64_t offset, SeekOrigin origin) {
    std::int64_t base = 0;
    switch (origin) {
    case SeekOrigin::Begin: base = 0; break;
    case SeekOrigin::Current: base = position; break;
    case SeekOrigin::End: base = length; break;
    }
    std::int64_t target;
    // A sum beyond 64 bits gets the same exception as a negative one. From position 10, Current
    // with -4 gives 6, while -11 gives -1 and throws.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        throw IOException("An attempt was made to move the position before the beginning of the stream.");
    return target;
}

} // namespace kv::platform
