#include "script/syntax/SourceText.h"

#include "common/Errors.h"
#include "common/Utf.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <ios>
#include <limits>

namespace kv::script {

namespace {

std::vector<TextSpan> BuildLines(std::u16string_view text) {
    std::vector<TextSpan> lines;
    lines.reserve(text.size() / 80);
    const auto n = static_cast<std::int32_t>(text.size());
    std::int32_t lineStart = 0;
    std::int32_t pos = 0;
    while (pos < n) {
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
