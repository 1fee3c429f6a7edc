/*
 * Converts between UTF-8, UTF-16 and single code points, replacing malformed input with U+FFFD
 * instead of failing. The Append functions encode one code point and the Decode functions read one
 * and advance the caller's position. The whole-string conversions write through a raw pointer into
 * a buffer sized beforehand, then trim it to what was written; Utf8ToUtf16 falls back on
 * DecodeUtf8 outside its fast paths, while Utf16ToUtf8 does its own decoding and encoding.
 */
#include "common/Utf.h"

#include <cstring>

namespace kv {

namespace {
constexpr char32_t Replacement = 0xFFFD;
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
} // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (IsSurrogate(c) || c > 0x10FFFF) c = Replacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // The lead byte carries the high bits and each continuation byte six more: U+00E9 becomes
        // C3 A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (IsSurrogate(c) || c > 0x10FFFF) c = Replacement;
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // The 20 bits left after the subtraction are split ten and ten: U+1F600 leaves 0xF600,
        // which gives D83D DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// The caller must ensure pos < s.size(). Malformed input advances pos by one byte only, so a valid
// character right after a bad lead byte is still read: E3 41 gives U+FFFD, then 'A'.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length;
    char32_t c;
    char32_t minimum;
    // C0 and C1 could only start overlong forms, F5 and above would exceed U+10FFFF, and 80 to BF
    // are continuation bytes; none of them may lead a sequence.
    if (b0 >= 0xC2 && b0 <= 0xDF) { length = 2; c = b0 & 0x1F; minimum = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { length = 3; c = b0 & 0x0F; minimum = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { length = 4; c = b0 & 0x07; minimum = 0x10000; }
    else { ++pos; return Replacement; }
    if (pos + length > s.size()) { ++pos; return Replacement; }
    for (int i = 1; i < length; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) { ++pos; return Replacement; }
        c = (c << 6) | (b & 0x3F);
    }
    // The minimum catches overlong forms the lead byte lets through: E0 80 80 decodes to 0, below
    // 0x800, and is rejected.
    if (c < minimum || c > 0x10FFFF || IsSurrogate(c)) { ++pos; return Replacement; }
    pos += length;
    return c;
}

char32_t DecodeUtf16(std::u16string_view s, std::size_t& pos) {
    // The caller must ensure pos < s.size(). The unit is consumed before it is judged, so a lone
    // surrogate still moves pos forward and loops over the text end.
    char32_t unit = s[pos++];
    if (!IsSurrogate(unit)) return unit;
    // Only a high surrogate followed by a low one makes a pair; the low unit is consumed here as
    // well. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    if (unit <= 0xDBFF && pos < s.size() && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) {
        return 0x10000 + ((unit - 0xD800) << 10) + (s[pos++] - 0xDC00);
    }
    return Replacement;
}

// Both conversions write into a buffer sized for the worst case and copy ASCII runs eight bytes at a time: source
// files are read whole, and most of a script is ASCII.
char16_t* Utf8ToUtf16(std::string_view utf8, char16_t* o) {
    // The caller's buffer must hold utf8.size() units, as nothing below checks its end. That is
    // enough because one unit comes from at least one byte, even a bad one, and a surrogate pair
    // from four.
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t pos = 0;
    while (pos < n) {
        while (pos + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, in + pos, 8);
            // The mask tests the top bit of all eight bytes at once; any set bit means a non-ASCII
            // byte, and the block is left to the code below.
            if (word & 0x8080808080808080ull) break;
            for (int i = 0; i < 8; ++i) o[i] = in[pos + i];
            o += 8;
            pos += 8;
        }
        // The block loop can end exactly at the end of the input, as with 16 ASCII bytes, and
        // in[pos] would then be out of range.
        if (pos >= n) break;
        if (in[pos] < 0x80) {
            *o++ = in[pos++];
            continue;
        }
        // A well-formed three-byte sequence (kana and kanji) in line; anything else as DecodeUtf8 reads it.
        if ((in[pos] & 0xF0) == 0xE0 && pos + 2 < n && (in[pos + 1] & 0xC0) == 0x80 && (in[pos + 2] & 0xC0) == 0x80) {
            const char32_t c3 = ((in[pos] & 0x0Fu) << 12) | ((in[pos + 1] & 0x3Fu) << 6) | (in[pos + 2] & 0x3Fu);
            // Overlong forms and encoded surrogates fall through to DecodeUtf8, which turns them
            // into U+FFFD.
            if (c3 >= 0x800 && !IsSurrogate(c3)) {
                *o++ = static_cast<char16_t>(c3);
                pos += 3;
                continue;
            }
        }
        const char32_t c = DecodeUtf8(utf8, pos);
        if (c < 0x10000) {
            *o++ = static_cast<char16_t>(c);
        } else { // a four-byte sequence gives two units
            *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return o;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.resize(utf8.size()); // never more units than bytes
    char16_t* const end = Utf8ToUtf16(utf8, out.data());
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.resize(s.size() * 3); // a unit gives at most three bytes; a pair gives four for two units
    char* const begin = out.data();
    char* o = begin;
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        while (i + 4 <= n) {
            std::uint64_t word;
            // Four units fill the eight bytes. The mask is nonzero if any unit is 0x80 or above,
            // so the units copied below each fit in one byte.
            std::memcpy(&word, s.data() + i, 8);
            if (word & 0xFF80FF80FF80FF80ull) break;
            o[0] = static_cast<char>(s[i]);
            o[1] = static_cast<char>(s[i + 1]);
            o[2] = static_cast<char>(s[i + 2]);
            o[3] = static_cast<char>(s[i + 3]);
            o += 4;
            i += 4;
        }
        if (i >= n) break;
        char32_t c = s[i++];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            continue;
        }
        // Checking i < n first keeps a high surrogate at the end of the text from reading past it;
        // it becomes U+FFFD in the branch below.
        if (c >= 0xD800 && c <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i] - 0xDC00);
            ++i;
        } else if (IsSurrogate(c)) {
            c = Replacement; // a lone surrogate
        }
        if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | (c >> 18));
            *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(o - begin));
    return out;
}

} // namespace kv
