// kvsc [--encoding utf8|cp932|detect] --root SCRIPT_ROOT --out OUT_DIR ROOT_FILE...
// Compiles the root files and every module they reach; prints each diagnostic as "file:line:column: code N".
#include "../common/ScriptToolOptions.h"
#include "script/compiler/Compilation.h"
#include "script/compiler/SourceReferenceResolver.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::cerr << "usage: kvsc [--encoding utf8|cp932|detect] --root SCRIPT_ROOT --out OUT_DIR ROOT_FILE...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kv::script;
    std::optional<kv::platform::TextEncoding> encoding = kv::platform::TextEncoding::ShiftJis();
    std::string root;
    std::string out;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--encoding" || arg == "--root" || arg == "--out") && i + 1 >= argc) return Usage();
        if (arg == "--encoding") {
            if (!kv::tools::ParseEncoding(argv[++i], encoding)) return Usage();
        } else if (arg == "--root") {
            root = argv[++i];
        } else if (arg == "--out") {
            out = argv[++i];
        } else if (arg.starts_with("--")) {
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    if (root.empty() || out.empty() || files.empty()) return Usage();
    try {
        // Both live until the process ends: handing the trees back to the system at exit costs nothing, taking
        // them apart node by node costs a tenth of the compile. Static pointers keep them reachable to the end, as
        // any object that outlives main is, rather than lost when main's frame goes.
        static DefaultSourceReferenceResolver* resolver = nullptr;
        static Compilation* compilation = nullptr;
        resolver = new DefaultSourceReferenceResolver(root);
        compilation = new Compilation(*resolver, out, std::string(Compilation::DefaultGlobalsFileName), encoding);
        compilation->Emit(compilation->GetSourceModules(files));
        kv::tools::PrintDiagnostics(*compilation, std::cout);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kvsc: " << e.what() << '\n';
        return 1;
    }
}
