// kvs-dump [--encoding utf8|cp932|detect] FILE: prints a script's tokens, its syntax tree and its diagnostics.
// Without --encoding the character-set detector chooses; a byte-order mark always wins.
#include "script/syntax/Lexer.h"
#include "script/syntax/SourceText.h"
#include "script/syntax/SyntaxDump.h"
#include "script/syntax/SyntaxTree.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

using namespace kv::script;

namespace {

// Returns the exit status, so main can leave with "return Usage()": 2 for a bad command line, 1
// for a failure while reading or parsing.
int Usage() {
    std::cerr << "usage: kvs-dump [--encoding utf8|cp932|detect] FILE\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<kv::platform::TextEncoding> encoding;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A trailing --encoding with no value fails this test, then the file test because of its
        // dash, and so ends in Usage.
        if (arg == "--encoding" && i + 1 < argc) {
            std::string name = argv[++i];
            // The last --encoding wins: "utf8" followed by "detect" empties the optional again.
            if (name == "utf8") encoding = kv::platform::TextEncoding::Utf8();
            else if (name == "cp932") encoding = SourceText::ShiftJis();
            else if (name == "detect") encoding.reset();
            else return Usage();
        } else if (file.empty() && !arg.empty() && arg[0] != '-') {
            // Taken once: a second name, an empty argument or a lone "-" goes to Usage.
            file = arg;
        } else {
            return Usage();
        }
    }
    if (file.empty()) return Usage();
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "kvs-dump: cannot open " << file << "\n";
            return 1;
        }
        SourceText source = SourceText::From(in, file, encoding);
        std::vector<SyntaxToken> tokens;
        {
            // The lexer borrows source, so its scope closes before source is moved into the tree.
            Lexer lexer(source);
            tokens = lexer.LexAll();
        }
        // From here source is moved from; the dumps must read the text through tree->Source().
        auto tree = SyntaxTree::Parse(std::move(source));
        std::cout << "== tokens\n" << DumpTokens(tree->Source(), tokens);
        std::cout << "== tree\n" << DumpTree(*tree);
        std::cout << "== diagnostics\n" << DumpDiagnostics(tree->Source(), tree->Diagnostics());
        // Diagnostics in the script do not change the status; only an exception or an unopened
        // file gives 1.
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kvs-dump: " << e.what() << "\n";
        return 1;
    }
}
