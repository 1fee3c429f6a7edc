// Developer text forms of tokens, syntax trees and diagnostics (used by kvs-dump and tests). UTF-8 output; line and
// column are 1-based, columns count UTF-16 code units.
#pragma once

#include "script/syntax/Diagnostic.h"
#include "script/syntax/SyntaxToken.h"

#include <string>
#include <vector>

namespace kv::script {

class SourceText;
class SyntaxTree;

// "Kind <text>", the token's text form (the text as it is).
std::string TokenToString(const SourceText& source, const SyntaxToken& token);
// "line:column".
std::string PositionToString(const SourceText& source, std::int32_t position);

// One line per token: line:column, kind, the text with line breaks escaped, and the flags when set.
std::string DumpTokens(const SourceText& source, const std::vector<SyntaxToken>& tokens);
std::string DumpTree(const SyntaxTree& tree);
// One line per diagnostic: code, line:column, the text at the span in quotes, then the arguments.
std::string DumpDiagnostics(const SourceText& source, const std::vector<Diagnostic>& diagnostics);

} // namespace kv::script
