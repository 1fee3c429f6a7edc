// Small helpers for the script front-end tests.
#pragma once

#include "common/Utf.h"
#include "script/syntax/Lexer.h"
#include "script/syntax/SourceText.h"
#include "script/syntax/SyntaxDump.h"
#include "script/syntax/StringInternTable.h"
#include "script/syntax/SyntaxTree.h"

#include <string>
#include <vector>

namespace kv::script::testing {

inline SourceText Source(std::string_view utf8) { return SourceText(Utf8ToUtf16(utf8), "test.kvs"); }

// The tokens of a text as "Kind <text>", without the final EndOfFileToken.
inline std::vector<std::string> LexToStrings(std::string_view utf8, std::vector<Diagnostic>* diagnostics = nullptr) {
    // The loop below turns tokens into text through this object, so it has to live until the loop
    // is done.
    SourceText source = Source(utf8);
    DiagnosticBuilder builder;
    Lexer lexer(source, builder);
    std::vector<std::string> out;
    for (const auto& t : lexer.LexAll())
        if (t.Kind != SyntaxTokenKind::EndOfFileToken) out.push_back(TokenToString(source, t));
    // Taken after LexAll has run, and it replaces what the caller's vector held.
    if (diagnostics) *diagnostics = builder.Take();
    return out;
}

// Keeps order and duplicates, so a test can compare the whole list.
inline std::vector<int> Codes(const std::vector<Diagnostic>& diagnostics) {
    std::vector<int> codes;
    for (const auto& d : diagnostics) codes.push_back(d.Code);
    return codes;
}

inline std::unique_ptr<SyntaxTree> ParseText(std::string_view utf8) { return SyntaxTree::Parse(Source(utf8)); }

} // namespace kv::script::testing
