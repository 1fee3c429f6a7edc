// What the script tools share on their command lines: the source encoding option and the diagnostic lines.
#pragma once

#include "platform/encoding/TextEncoding.h"
#include "script/compiler/Compilation.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string_view>

namespace kv::tools {

// "utf8", "cp932", or "detect" (no fixed encoding: the detector decides); false for anything else.
inline bool ParseEncoding(std::string_view value, std::optional<platform::TextEncoding>& encoding) {
    if (value == "utf8") encoding = platform::TextEncoding::Utf8();
    else if (value == "cp932") encoding = platform::TextEncoding::ShiftJis();
    else if (value == "detect") encoding = std::nullopt;
    else return false;
    return true;
}

// Each diagnostic as "file:line:column: code N", line and column counted from 1.
inline void PrintDiagnostics(const script::Compilation& compilation, std::ostream& out) {
    for (const auto& d : compilation.GetDiagnostics()) {
        const auto& source = d.Tree->Source();
        const auto line = source.GetLineIndex(d.Item.Span.Start);
        const auto column = d.Item.Span.Start - source.Lines()[static_cast<std::size_t>(line)].Start;
        out << source.Path() << ':' << line + 1 << ':' << column + 1 << ": code " << d.Item.Code << '\n';
    }
}

} // namespace kv::tools
