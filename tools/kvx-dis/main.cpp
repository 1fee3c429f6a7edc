// kvx-dis MODULE.kvx: prints a compiled module's sections and the code of every subroutine.
#include "script/format/ByteReader.h"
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
        auto bytes = kv::script::ReadAllBytes(path);
        kv::script::ByteReader header(bytes);
        // The five 32-bit reads below start at byte 12 and end at byte 32. Operands of << are
        // evaluated left to right, so each label gets its field in file order.
        header.Skip(12);
        std::cout << "header SUB " << header.ReadU32() << " RTI " << header.ReadU32() << " IMP " << header.ReadU32();
        std::cout << " STR " << header.ReadU32() << " code " << header.ReadU32() << " size " << bytes.size() << '\n';
        // Moves bytes away, so the header and size are printed first. The module is named by the
        // file's stem: "out/a.kvx" gives "a".
        auto module = kv::script::KvxModule::Load(path.stem().string(), std::move(bytes));
        // Throwing here skips the disassembly, though the header line is already written.
        module->VerifyAll();
        std::cout << kv::script::Disassemble(*module);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kvx-dis: " << e.what() << "\n";
        return 1;
    }
}
