/*
 * Turns the text of a file-name list into a map from lower-case name to member index. The line
 * reader hands out one line at a time as a view into the caller's text, the integer parser reads
 * the count and each index, and every failure ends in the same exception, so a caller gets a whole
 * map or none.
 */
#include "content/FileNameList.h"

#include "common/Errors.h"
#include "common/LowerCase.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace kv::content {
namespace {

[[noreturn]] void Malformed() { throw ArchiveException("AFS", "Malformed INI file."); }

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// An integer with optional surrounding white space and a leading sign; no value when malformed or out of range.
std::optional<std::int32_t> ParseInteger(std::string_view s) {
    while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // from_chars takes a minus sign itself, so without this digit check "+-5" or "--5" would pass
    // as a number.
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    // Negated in 64 bits before the range check, so "-2147483648" is accepted while "2147483648"
    // is not.
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Lines end at "\r\n", "\r" or "\n"; a final line needs no terminator.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    std::optional<std::string_view> Next() {
        if (pos_ >= text_.size()) return std::nullopt;
        std::size_t end = text_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view line = text_.substr(pos_, end - pos_);
        // After an unterminated last line this lands one past the end, which the check at the top
        // of Next treats as finished.
        pos_ = end + 1;
        if (end < text_.size() && text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        return line;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

std::unordered_map<std::string, std::int32_t> ParseFileNameList(std::string_view text) {
    LineReader lines(text);
    auto first = lines.Next();
    if (!first) Malformed();
    auto count = ParseInteger(*first);
    if (!count) Malformed();

    std::unordered_map<std::string, std::int32_t> names;
    // A count of zero or less gives an empty map; lines beyond the count are never read.
    for (std::int32_t i = 0; i < *count; ++i) {
        auto line = lines.Next();
        if (!line) Malformed();
        // The first comma splits the line, so "a,b,3" is malformed: "b,3" is no integer.
        std::size_t comma = line->find(',');
        if (comma == std::string_view::npos) Malformed();
        auto index = ParseInteger(line->substr(comma + 1));
        if (!index) Malformed();
        names.insert_or_assign(ToLower(line->substr(0, comma)), *index);
    }
    return names;
}

} // namespace kv::content
