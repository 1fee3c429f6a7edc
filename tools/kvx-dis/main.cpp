// kvx-dis MODULE.kvx: prints a compiled module's sections and the code of every subroutine.
#include "script/vm/KvxDisassembler.h"
#include "script/vm/KvxModule.h"
#include "script/vm/KvxModuleLocator.h"

#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kvx-dis MODULE.kvx\n";
        return 2;
    }
    try {
        const std::filesystem::path path = argv[1];
        auto module = kv::script::KvxModule::Load(path.stem().string(), kv::script::ReadAllBytes(path));
        module->VerifyAll();
        std::cout << kv::script::Disassemble(*module);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kvx-dis: " << e.what() << "\n";
        return 1;
    }
}
