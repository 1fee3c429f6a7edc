// libFuzzer target: the script lexer and parser over arbitrary bytes decoded as UTF-8 and as code page 932.
#include "script/syntax/Lexer.h"
#include "script/syntax/SourceText.h"
#include "script/syntax/StringInternTable.h"
#include "script/syntax/SyntaxDump.h"
#include "script/syntax/SyntaxTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace kv::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static StringInternTable interner(0);
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto encoding = (size > 0 && (data[0] & 1)) ? SourceText::ShiftJis() : kv::platform::TextEncoding::Utf8();
    auto tree = SyntaxTree::Parse(SourceText::FromBytes(bytes, "fuzz.kvs", encoding), interner);

    // Tokens come in order, inside the text, and only the end of file is empty.
    Lexer lexer(tree->Source());
    std::int32_t previousEnd = 0;
    for (const SyntaxToken& t : lexer.LexAll()) {
        if (t.Span.Start < previousEnd || t.Span.End() > tree->Source().Length()) std::abort();
        if (t.Span.Length == 0 && t.Kind != SyntaxTokenKind::EndOfFileToken) std::abort();
        previousEnd = t.Span.End();
    }
    // The dump walks every node and reads the text at every span.
    (void)DumpTree(*tree);
    (void)DumpDiagnostics(tree->Source(), tree->Diagnostics());
    return 0;
}
