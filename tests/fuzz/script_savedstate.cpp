// Any bytes into the saved-state readers, then into a restore and one run over a small fixed module:
// a clean error or a working process, never a crash.
#include "common/Clock.h"
#include "common/Errors.h"
#include "platform/msgpack/MsgPackReader.h"
#include "script/compiler/KvxModuleWriter.h"
#include "script/vm/KvScriptVM.h"
#include "script/format/Opcode.h"
#include "script/vm/SavedScriptState.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace kv::script;

class FixedLocator final : public KvxModuleLocator {
public:
    // A dump that names a module other than "main" gets an exception here instead of bytes. The
    // image is built and serialized on the first accepted call, and later calls return copies of
    // it.
    std::vector<std::uint8_t> Open(std::string_view name) override {
        if (name != "main") throw kv::FileNotFoundException("no module");
        static const std::vector<std::uint8_t> bytes = [] {
            auto op = [](Opcode o) { return static_cast<std::uint8_t>(o); };
            KvxModuleImage image;
            KvxSubroutineImage main;
            main.Name = "main";
            // Two values from the stack added, a jump back, a built-in call with two arguments, return.
            main.Code = {op(Opcode::Binary), 3, op(Opcode::CallBuiltIn), 5, 2, op(Opcode::PushNull),
                         op(Opcode::SelectLoop), op(Opcode::Return)};
            image.Subroutines.push_back(main);
            // The push above stored a copy, so this one can change its name and code without
            // touching "main".
            KvxSubroutineImage other = main;
            other.Name = "other";
            other.Code = {op(Opcode::PushOne), op(Opcode::Return)};
            image.Subroutines.push_back(other);
            return SerializeKvxModule(image, "main");
        }();
        return bytes;
    }
};

std::vector<std::uint8_t> Globals() {
    GlobalNameTable globals;
    globals.Names = {"a"};
    for (std::size_t i = 0; i < RequiredSystemVariableCount; ++i) {
        // The index is taken before the name is appended, so it is the slot the name is about to
        // fill. With "a" in slot 0, system variable 0 gets index 1 and variable i gets i + 1.
        // Swapping the two lines would make every index one too high.
        globals.SystemIndices.push_back(static_cast<std::uint16_t>(globals.Names.size()));
        globals.Names.emplace_back(SystemVariableName(static_cast<SystemVariable>(i)));
    }
    GlobalNameTable flags;
    flags.Names = {"f"};
    return SerializeGlobals(globals, flags);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The locator and the globals bytes do not depend on the input, so they are built once. The
    // clock and the VM are new on each call, so restored state does not carry over to the next
    // input.
    static FixedLocator locator;
    static const auto globals = Globals();
    const std::span<const std::uint8_t> bytes(data, size);
    kv::ManualClock clock;
    KvScriptVM vm(locator, globals, clock);
    vm.SetConsole([](std::string_view) {});
    BuiltInFunctions builtins;
    try {
        kv::platform::MsgPackReader r(bytes);
        const auto dump = KvScriptProcessDump::Read(r);
        auto process = vm.RestoreProcess(dump);
        vm.Run(process, builtins);
        // The second run sees a later time than the first, so a process restored in a timed wait
        // has a chance to move past it.
        clock.Advance(10'000'000);
        vm.Run(process, builtins);
        (void)vm.DumpProcess(*process);
    } catch (const kv::Exception&) {
    }
    // The same bytes are read again from the start, now as a variable dump. The separate try block
    // lets this happen even when they were refused as a process.
    try {
        kv::platform::MsgPackReader r(bytes);
        vm.RestoreVariables(GlobalTableKind::Globals, VariableDump::Read(r));
        (void)vm.DumpVariables(GlobalTableKind::Globals);
    } catch (const kv::Exception&) {
    }
    return 0;
}
