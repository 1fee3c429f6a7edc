// The decoded text of one script source file (UTF-16, spans count code units) with its line table.
#pragma once

#include "platform/encoding/TextEncoding.h"
#include "script/syntax/TextSpan.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::script {

class SourceText {
public:
    explicit SourceText(std::u16string text, std::string path = {});

    // Reads the whole stream. Without an encoding the character-set detector picks one (UTF-8 when it finds
    // none); a byte-order mark wins over both. Bytes that do not decode become U+FFFD.
    static SourceText From(std::istream& stream, std::string path, std::optional<platform::TextEncoding> encoding);
    static SourceText FromBytes(std::string_view bytes, std::string path,
                                std::optional<platform::TextEncoding> encoding);
    // The encoding the engine passes when the profile selects neither UTF-8 nor detection.
    static const platform::TextEncoding& ShiftJis();

    const std::u16string& Text() const { return text_; }
    std::int32_t Length() const { return static_cast<std::int32_t>(text_.size()); }
    const std::string& Path() const { return path_; }
    // Line spans, without their terminators; never empty.
    const std::vector<TextSpan>& Lines() const { return lines_; }

    // The characters at the span; a span outside the text is an argument-out-of-range error.
    std::u16string GetText(TextSpan span) const;
    std::u16string_view GetCharacters(TextSpan span) const;

    // The line holding a position in 0 .. Length() (inclusive).
    TextSpan GetLineSpan(std::int32_t position) const;
    // Zero-based index of that line.
    std::int32_t GetLineIndex(std::int32_t position) const;

private:
    void CheckSpan(TextSpan span) const;

    std::u16string text_;
    std::string path_;
    std::vector<TextSpan> lines_;
};

} // namespace kv::script
