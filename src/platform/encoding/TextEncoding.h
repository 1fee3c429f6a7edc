// Text encodings of outside files: code page 932, UTF-8 and UTF-16, byte-order marks and charset detection.
// Decoding never fails: invalid or truncated bytes become U+FFFD.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv::platform {

enum class TextEncodingKind {
    // Code page 932 through iconv "CP932": 0x5C stays '\' and 0x7E stays '~'.
    ShiftJis,
    Utf8,
    Utf16LE,
    Utf16BE,
    // Any other charset the detector names, decoded through iconv by that name.
    Other,
};

class TextEncoding {
public:
    TextEncoding() = default;
    static TextEncoding ShiftJis() { return TextEncoding(TextEncodingKind::ShiftJis, "CP932"); }
    static TextEncoding Utf8() { return TextEncoding(TextEncodingKind::Utf8, "UTF-8"); }
    static TextEncoding Utf16LE() { return TextEncoding(TextEncodingKind::Utf16LE, "UTF-16LE"); }
    static TextEncoding Utf16BE() { return TextEncoding(TextEncodingKind::Utf16BE, "UTF-16BE"); }
    // Maps a charset name ("SHIFT_JIS", "UTF-8", "ASCII", ...) to an encoding; names iconv does not know give nothing.
    // Every Shift-JIS alias maps to code page 932, so the yen-sign variant is never chosen.
    static std::optional<TextEncoding> FromName(std::string_view name);

    TextEncodingKind Kind() const { return kind_; }
    // The iconv charset name.
    const std::string& Name() const { return name_; }

    std::u16string DecodeToUtf16(std::span<const std::byte> bytes) const;
    std::string DecodeToUtf8(std::span<const std::byte> bytes) const;
    std::u16string DecodeToUtf16(std::string_view bytes) const;
    std::string DecodeToUtf8(std::string_view bytes) const;

    friend bool operator==(const TextEncoding& a, const TextEncoding& b) { return a.name_ == b.name_; }

private:
    TextEncoding(TextEncodingKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

    TextEncodingKind kind_ = TextEncodingKind::Utf8;
    std::string name_ = "UTF-8";
};

// The encoding announced by a byte-order mark at the start of `bytes` (EF BB BF, FF FE, FE FF) and the mark's length.
struct ByteOrderMark {
    TextEncoding Encoding;
    std::size_t Length = 0;
};
std::optional<ByteOrderMark> DetectByteOrderMark(std::span<const std::byte> bytes);

// Runs the charset detector over `bytes`; nothing when it finds no encoding (for example for empty input).
std::optional<TextEncoding> DetectEncoding(std::span<const std::byte> bytes);

// Decodes a whole file's bytes: a byte-order mark wins over `fallback` and is not part of the text.
std::u16string DecodeTextToUtf16(std::span<const std::byte> bytes, const TextEncoding& fallback);
std::string DecodeTextToUtf8(std::span<const std::byte> bytes, const TextEncoding& fallback);

// Encodes text to code page 932 (for tests and tools); characters the code page lacks become '?'.
std::string EncodeCp932(std::u16string_view text);
std::string EncodeCp932(std::string_view utf8);

inline std::span<const std::byte> AsBytes(std::string_view s) {
    return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

} // namespace kv::platform
