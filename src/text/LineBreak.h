// One line-break opportunity: the code point index before which a line may (Soft) or must (Hard) end.
#pragma once

#include <cstdint>
#include <string>

namespace kv::text {

enum class LineBreakKind : std::uint8_t {
    Hard = 0,
    Soft = 1,
};

inline const char* ToString(LineBreakKind kind) { return kind == LineBreakKind::Hard ? "Hard" : "Soft"; }

struct LineBreak {
    std::int32_t Position = 0; // in code points; the end of the text is the code point count
    LineBreakKind Kind = LineBreakKind::Soft;

    bool operator==(const LineBreak&) const = default;
    // "<position, kind>"
    std::string ToString() const { return "<" + std::to_string(Position) + ", " + text::ToString(Kind) + ">"; }
};

} // namespace kv::text
