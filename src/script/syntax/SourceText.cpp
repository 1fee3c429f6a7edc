#include "script/syntax/SourceText.h"

#include "common/Errors.h"
#include "common/Utf.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <ios>
#include <limits>
#include <cstring>
#include <memory>

namespace kv::script {

namespace {

std::vector<TextSpan> BuildLines(std::u16string_view text) {
    std::vector<TextSpan> lines;
    lines.reserve(text.size() / 80);
    const auto n = static_cast<std::int32_t>(text.size());
    std::int32_t lineStart = 0;
    std::int32_t pos = 0;
    const char16_t* const units = text.data();
    while (pos < n) {
        // Lines are long next to their breaks: skip what cannot start one first, four units at a time while no
        // unit of the four is '\r' or below.
        while (pos + 4 <= n) {
            std::uint64_t word;
            std::memcpy(&word, units + pos, 8);
            if ((word - 0x000E000E000E000Eull) & ~word & 0x8000800080008000ull) break;
            pos += 4;
        }
        while (pos < n && units[pos] > u'\r') ++pos;
        if (pos >= n) break;
        std::int32_t breakLength = 0;
        if (text[pos] == u'\r') breakLength = (pos + 1 < n && text[pos + 1] == u'\n') ? 2 : 1;
        else if (text[pos] == u'\n') breakLength = 1;
        if (breakLength == 0) {
            ++pos;
            continue;
        }
        lines.push_back(TextSpan::FromBounds(lineStart, pos));
        pos += breakLength;
        lineStart = pos;
    }
    lines.push_back(TextSpan::FromBounds(lineStart, n));
    return lines;
}

// As Utf8ToUtf16, but the text gets just the memory it fills: the units go to a scratch buffer of this thread
// first (never more units than bytes), so the large guess is neither zeroed nor kept with the text.
std::u16string DecodeUtf8Text(std::string_view utf8) {
    thread_local std::unique_ptr<char16_t[]> scratch;
    thread_local std::size_t scratchSize = 0;
    const std::size_t n = utf8.size();
    if (scratchSize < n) {
        scratch.reset(new char16_t[n]);
        scratchSize = n;
    }
    char16_t* const begin = scratch.get();
    char16_t* const o = Utf8ToUtf16(utf8, begin);
    std::u16string text(begin, o);
    if (scratchSize > (std::size_t{1} << 19)) { // a thread keeps at most a megabyte for the next file
        scratch.reset();
        scratchSize = 0;
    }
    return text;
}

} // namespace

SourceText::SourceText(std::u16string text, std::string path) : text_(std::move(text)), path_(std::move(path)) {
    if (text_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw ArgumentOutOfRangeException("text");
    lines_ = BuildLines(text_);
}

void SourceText::CheckSpan(TextSpan span) const {
    if (span.Start < 0 || span.Length < 0 || span.Start > Length() || span.Length > Length() - span.Start)
        throw ArgumentOutOfRangeException("span");
}

SourceText SourceText::From(std::istream& stream, std::string path, std::optional<platform::TextEncoding> encoding) {
    if (!stream.good()) throw ArgumentException("Stream must support read operation.", "stream");
    // Read in bulk: the size when the stream can tell it, else in large pieces.
    std::string bytes;
    const auto start = stream.tellg();
    if (start != std::istream::pos_type(-1) && stream.seekg(0, std::ios::end)) {
        const auto end = stream.tellg();
        stream.seekg(start);
        if (end != std::istream::pos_type(-1) && end >= start) bytes.reserve(static_cast<std::size_t>(end - start));
    }
    stream.clear();
    char buffer[65536];
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(stream.gcount()));
        if (!stream) break;
    }
    if (stream.bad()) throw ArgumentException("Stream must support read operation.", "stream");
    return FromBytes(bytes, std::move(path), std::move(encoding));
}

SourceText SourceText::FromBytes(std::string_view bytes, std::string path,
                                 std::optional<platform::TextEncoding> encoding) {
    auto span = platform::AsBytes(bytes);
    if (!encoding) encoding = platform::DetectEncoding(span).value_or(platform::TextEncoding::Utf8());
    const auto bom = platform::DetectByteOrderMark(span);
    const platform::TextEncoding& used = bom ? bom->Encoding : *encoding;
    if (used.Kind() == platform::TextEncodingKind::Utf8) return SourceText(DecodeUtf8Text(bytes.substr(bom ? bom->Length : 0)), std::move(path));
    return SourceText(platform::DecodeTextToUtf16(span, *encoding), std::move(path));
}

const platform::TextEncoding& SourceText::ShiftJis() {
    static const platform::TextEncoding encoding = platform::TextEncoding::ShiftJis();
    return encoding;
}

std::u16string SourceText::GetText(TextSpan span) const { return std::u16string(GetCharacters(span)); }

std::u16string_view SourceText::GetCharacters(TextSpan span) const {
    CheckSpan(span);
    return std::u16string_view(text_).substr(static_cast<std::size_t>(span.Start), static_cast<std::size_t>(span.Length));
}

std::int32_t SourceText::GetLineIndex(std::int32_t position) const {
    if (position < 0 || position > Length()) throw ArgumentOutOfRangeException("position");
    // Last line whose start is at or below the position.
    auto it = std::upper_bound(lines_.begin(), lines_.end(), position,
                               [](std::int32_t p, const TextSpan& line) { return p < line.Start; });
    return static_cast<std::int32_t>(std::distance(lines_.begin(), it)) - 1;
}

TextSpan SourceText::GetLineSpan(std::int32_t position) const { return lines_[GetLineIndex(position)]; }

} // namespace kv::script
