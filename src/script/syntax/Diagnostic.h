// Compiler problems: a numeric code, a span and optional arguments; no message text. Collected per syntax tree.
#pragma once

#include "script/syntax/TextSpan.h"

#include <string>
#include <utility>
#include <vector>

namespace kv::script {

// Codes of the front end. The binder and compiler add theirs (17 and up) to the same builder.
enum class DiagnosticCode : int {
    UnterminatedStringLiteral = 0,
    UnterminatedBlockComment = 2,
    DialogueBlockStartTagNotClosed = 3,
    DialogueBlockIdentifierNotClosed = 4,
    MalformedNumber = 5,
    MissingToken = 6,          // arguments: expected token text, found token text
    UnexpectedToken = 7,       // argument: the token's text
    MissingStatementEnd = 10,
    InvalidExpressionTerm = 11, // argument: the token's text
    InvalidExpressionStatement = 12,
    SkippedTag = 13,
    NestingTooDeep = 100,
};

struct Diagnostic {
    int Code = 0;
    TextSpan Span;
    std::vector<std::u16string> Arguments;

    bool operator==(const Diagnostic&) const = default;
};

class DiagnosticBuilder {
public:
    void Add(int code, TextSpan span, std::vector<std::u16string> arguments = {}) {
        items_.push_back(Diagnostic{code, span, std::move(arguments)});
    }
    void Add(DiagnosticCode code, TextSpan span, std::vector<std::u16string> arguments = {}) {
        Add(static_cast<int>(code), span, std::move(arguments));
    }
    const std::vector<Diagnostic>& Items() const { return items_; }
    std::vector<Diagnostic> Take() { return std::move(items_); }
    bool Empty() const { return items_.empty(); }

private:
    std::vector<Diagnostic> items_;
};

} // namespace kv::script
