/*
 * Decodes bytes to UTF-16 or UTF-8 and encodes text as code page 932. UTF-8 and UTF-16 input is
 * decoded without iconv; Shift-JIS and other named charsets go through Convert to little-endian
 * UTF-16 bytes and then through DecodeUtf16Units. DecodeTextToUtf16 and DecodeTextToUtf8 let a
 * byte order mark override the caller's encoding, and DetectEncoding asks uchardet when there is
 * no mark. Malformed input is replaced rather than reported; exceptions are for converters that
 * cannot be opened.
 */
#include "platform/encoding/TextEncoding.h"

#include "common/Errors.h"
#include "common/Utf.h"

#include <uchardet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace kv::platform {

namespace {

constexpr char16_t Replacement = 0xFFFD;

// One iconv descriptor per conversion; descriptors are not safe to share between threads.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (Valid()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as -1 cast to the descriptor type, not as null, and such a value
    // must not be closed.
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

private:
    iconv_t cd_;
};

std::string Upper(std::string_view s) {
    std::string r(s);
    // toupper is undefined for negative values other than EOF, so bytes from 0x80 up must pass
    // through unsigned char.
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// Converts with iconv; every byte iconv refuses is replaced by `replacement` (already in the target charset) and
// skipped, so the next byte starts a fresh sequence.
std::string Convert(const Iconv& cd, std::string_view input, std::string_view replacement) {
    std::string out;
    // A first guess at the size; both loops below double it when iconv reports that the output is
    // full.
    out.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        // Recomputed on each round because a resize may move the buffer.
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        std::size_t r = iconv(cd.Get(), &in, &inLeft, &dst, &dstLeft);
        // Updated before the error check, since iconv may have written valid output before it
        // stopped.
        used = out.size() - dstLeft;
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            // iconv has already moved in and inLeft past what it converted, so the retry goes on
            // from there.
            continue;
        }
        // EILSEQ or EINVAL (truncated at the end): replace one byte and go on from a clean state.
        iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
        if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
        out.replace(used, replacement.size(), replacement);
        used += replacement.size();
        // Only one byte is skipped, so a valid character right after a stray lead byte is not
        // lost.
        ++in;
        --inLeft;
    }
    // Flush any shift state.
    for (;;) {
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        std::size_t r = iconv(cd.Get(), nullptr, nullptr, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r == static_cast<std::size_t>(-1) && errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        break;
    }
    out.resize(used);
    return out;
}

std::u16string DecodeUtf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string raw;
    raw.reserve(bytes.size() / 2 + 1);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        // The bytes 42 30 give 0x3042 in little-endian order and 0x4230 in big-endian order,
        // whatever the host's own order.
        raw.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
    }
    // Lone surrogates become U+FFFD, as does an odd trailing byte.
    std::u16string out;
    out.reserve(raw.size() + 1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char16_t c = raw[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate counts only with a low one right after it: D83D DE00 is copied as a
            // pair, while D83D 0041 becomes FFFD 0041 because the second unit is then examined by
            // itself.
            if (i + 1 < raw.size() && raw[i + 1] >= 0xDC00 && raw[i + 1] <= 0xDFFF) {
                out.push_back(c);
                out.push_back(raw[++i]);
            } else {
                out.push_back(Replacement);
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            out.push_back(Replacement);
        } else {
            out.push_back(c);
        }
    }
    if (bytes.size() % 2 != 0) out.push_back(Replacement);
    return out;
}

std::string_view AsChars(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

// Matches names without regard to case. Common aliases map to the built-in encodings: ASCII is
// read as UTF-8, its superset, and plain UTF-16 as little-endian. Other names are accepted when
// iconv can convert from them; an empty or unknown name gives nullopt.
std::optional<TextEncoding> TextEncoding::FromName(std::string_view name) {
    std::string upper = Upper(name);
    if (upper == "SHIFT_JIS" || upper == "SHIFT-JIS" || upper == "SJIS" || upper == "CP932" || upper == "WINDOWS-31J" ||
        upper == "MS_KANJI" || upper == "CSSHIFTJIS")
        return ShiftJis();
    if (upper == "UTF-8" || upper == "UTF8" || upper == "ASCII" || upper == "US-ASCII") return Utf8();
    if (upper == "UTF-16LE" || upper == "UTF-16") return Utf16LE();
    if (upper == "UTF-16BE") return Utf16BE();
    if (upper.empty()) return std::nullopt;
    Iconv probe("UTF-16LE", upper.c_str());
    if (!probe.Valid()) return std::nullopt;
    return TextEncoding(TextEncodingKind::Other, upper);
}

std::u16string TextEncoding::DecodeToUtf16(std::string_view bytes) const {
    switch (kind_) {
    case TextEncodingKind::Utf8: return Utf8ToUtf16(bytes);
    case TextEncodingKind::Utf16LE: return DecodeUtf16Units(bytes, false);
    case TextEncodingKind::Utf16BE: return DecodeUtf16Units(bytes, true);
    case TextEncodingKind::ShiftJis:
    case TextEncodingKind::Other: break;
    }
    Iconv cd("UTF-16LE", name_.c_str());
    if (!cd.Valid()) throw ArgumentException("The encoding '" + name_ + "' is not available.", "encoding");
    // FD FF is U+FFFD in little-endian order, matching the target charset. Convert copies it in as
    // raw bytes, so it must change if the target does.
    std::string le = Convert(cd, bytes, std::string_view("\xFD\xFF", 2));
    return DecodeUtf16Units(le, false);
}

std::string TextEncoding::DecodeToUtf8(std::string_view bytes) const {
    // Even UTF-8 input makes the round trip through UTF-16, so invalid sequences are replaced
    // instead of passed on.
    if (kind_ == TextEncodingKind::Utf8) return Utf16ToUtf8(Utf8ToUtf16(bytes));
    return Utf16ToUtf8(DecodeToUtf16(bytes));
}

std::u16string TextEncoding::DecodeToUtf16(std::span<const std::byte> bytes) const { return DecodeToUtf16(AsChars(bytes)); }
std::string TextEncoding::DecodeToUtf8(std::span<const std::byte> bytes) const { return DecodeToUtf8(AsChars(bytes)); }

std::optional<ByteOrderMark> DetectByteOrderMark(std::span<const std::byte> bytes) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return ByteOrderMark{TextEncoding::Utf8(), 3};
    if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) return ByteOrderMark{TextEncoding::Utf16LE(), 2};
    if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) return ByteOrderMark{TextEncoding::Utf16BE(), 2};
    return std::nullopt;
}

std::optional<TextEncoding> DetectEncoding(std::span<const std::byte> bytes) {
    // A mark settles the encoding, so the statistical detector is not consulted.
    if (auto bom = DetectByteOrderMark(bytes)) return bom->Encoding;
    if (bytes.empty()) return std::nullopt;
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(uchardet_new(), &uchardet_delete);
    if (!detector) return std::nullopt;
    if (uchardet_handle_data(detector.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size()) != 0)
        return std::nullopt;
    // Tells the detector that the input is complete; the charset is read after this.
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    if (name == nullptr || *name == '\0') return std::nullopt;
    // The detector's name may be one iconv does not know, in which case the result is nullopt as
    // well.
    return TextEncoding::FromName(name);
}

std::u16string DecodeTextToUtf16(std::span<const std::byte> bytes, const TextEncoding& fallback) {
    // The mark is cut off before decoding: EF BB BF 41 gives just "A", whatever the fallback.
    if (auto bom = DetectByteOrderMark(bytes)) return bom->Encoding.DecodeToUtf16(bytes.subspan(bom->Length));
    return fallback.DecodeToUtf16(bytes);
}

std::string DecodeTextToUtf8(std::span<const std::byte> bytes, const TextEncoding& fallback) {
    if (auto bom = DetectByteOrderMark(bytes)) return bom->Encoding.DecodeToUtf8(bytes.subspan(bom->Length));
    return fallback.DecodeToUtf8(bytes);
}

std::string EncodeCp932(std::string_view utf8) {
    // Re-encode first so invalid UTF-8 reaches iconv as U+FFFD, which then becomes '?'.
    std::string clean = Utf16ToUtf8(Utf8ToUtf16(utf8));
    Iconv cd("CP932", "UTF-8");
    if (!cd.Valid()) throw InvalidOperationException("The code page 932 converter is not available.");
    std::string out;
    std::size_t pos = 0;
    // Convert one code point at a time so an unmappable one becomes exactly one '?'.
    while (pos < clean.size()) {
        std::size_t start = pos;
        // Advances pos past one code point, so start and pos enclose its bytes.
        DecodeUtf8(clean, pos);
        std::string_view one(clean.data() + start, pos - start);
        std::string piece = Convert(cd, one, "?");
        if (piece.find('?') != std::string::npos && one != "?") piece = "?";
        out += piece;
    }
    return out;
}

std::string EncodeCp932(std::u16string_view text) { return EncodeCp932(Utf16ToUtf8(text)); }

} // namespace kv::platform
