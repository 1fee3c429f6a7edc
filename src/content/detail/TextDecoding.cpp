/*
 * Turns bytes in a named character set into UTF-8, replacing malformed sequences instead of
 * failing on them. A byte-order mark picks the decoder when there is one, and the given encoding
 * is the fallback. UTF-8 goes through the project's own decoder and the other sets through iconv,
 * where an unknown name raises ArgumentException even for empty input.
 */
#include "content/detail/TextDecoding.h"

#include "common/Errors.h"
#include "common/Utf.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <cstring>
#include <iconv.h>

namespace kv::content {
namespace {

std::string DecodeWith(const char* charset, std::span<const std::uint8_t> bytes) {
    if (std::strcmp(charset, "UTF-8") == 0) {
        std::string_view in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::string out;
        out.reserve(in.size());
        // The loop header has no step because DecodeUtf8 moves pos forward itself.
        for (std::size_t pos = 0; pos < in.size();) AppendUtf8(out, DecodeUtf8(in, pos));
        return out;
    }
    iconv_t cd = ::iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw ArgumentException(std::string("Unknown encoding ") + charset);
    std::string out;
    char buffer[1024];
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t r = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        // E2BIG only means that the buffer is full: 3000 ASCII bytes take rounds of 1024, 1024 and
        // 952.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or truncated sequence: one replacement character, then go on after its first byte.
            AppendUtf8(out, U'\uFFFD');
            // A lone CP932 lead byte at the end, such as 0x81, thus gives one U+FFFD and ends the
            // loop.
            ++in;
            --inLeft;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return out;
}

} // namespace

std::string Decode(const Encoding& encoding, std::span<const std::uint8_t> bytes) {
    return DecodeWith(encoding.Charset.c_str(), bytes);
}

std::string DecodeText(const Encoding& encoding, std::span<const std::uint8_t> bytes) {
    auto starts = [&](std::initializer_list<std::uint8_t> bom) {
        return bytes.size() >= bom.size() && std::equal(bom.begin(), bom.end(), bytes.begin());
    };
    if (starts({0xEF, 0xBB, 0xBF})) return DecodeWith("UTF-8", bytes.subspan(3));
    // Must come before the UTF-16LE test, whose mark is the first half of this one. The subspan
    // keeps the mark itself out of the decoded text.
    if (starts({0xFF, 0xFE, 0x00, 0x00})) return DecodeWith("UTF-32LE", bytes.subspan(4));
    if (starts({0x00, 0x00, 0xFE, 0xFF})) return DecodeWith("UTF-32BE", bytes.subspan(4));
    if (starts({0xFF, 0xFE})) return DecodeWith("UTF-16LE", bytes.subspan(2));
    if (starts({0xFE, 0xFF})) return DecodeWith("UTF-16BE", bytes.subspan(2));
    return Decode(encoding, bytes);
}

} // namespace kv::content
