// Interpreter throughput on loops, arithmetic, user calls (with and without an argument) and built-in calls, and the
// cost of a thread switch, each beside `lua5.4` running the equivalent program in the same run (Lua times its own
// loop with os.clock, so its start-up is not counted). Script variables are global, so the Lua programs use globals
// too; an argument travels through its parameter's global, as the compiler emits it.
#include "script/vm/KvScriptVM.h"
#include "script/vm/VmTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace kv::script;
using test::Asm;
using O = Opcode;
using BO = BinaryOperatorByte;
using F = BuiltInFunction;

constexpr std::uint16_t N = test::SlotN, X = test::SlotA;

// while ($n < count) { body; $n++; }
Asm Loop(float count, const std::function<void(Asm&)>& body) {
    Asm a;
    a.Num(0).StoreG(N);
    const auto top = a.Here();
    a.Num(count).LoadG(N).Bin(BO::LessThan);
    const auto done = a.JumpForward(O::JumpIfFalse);
    body(a);
    a.LoadG(N).Op(O::Increment).StoreG(N).JumpTo(O::Jump, top);
    a.Land(done).Ret();
    return a;
}

struct Case {
    const char* Name;
    std::function<void(test::TestModule&, float)> Build;
    const char* Lua; // %d is the count
};

const Case Cases[] = {
    {"loop", [](test::TestModule& m, float n) { m.Sub("main", Loop(n, [](Asm&) {})); },
     "n = 0 while n < %d do n = n + 1 end"},
    {"arithmetic", [](test::TestModule& m, float n) {
         m.Sub("main", Loop(n, [](Asm& a) {
             // $x = ($x * 0.5 + 3) - $n / 4
             a.Num(4).LoadG(N).Bin(BO::Divide).Num(3).Num(0.5f).LoadG(X).Bin(BO::Multiply).Bin(BO::Add)
                 .Bin(BO::Subtract).StoreG(X);
         }));
     },
     "x = 0 n = 0 while n < %d do x = (x * 0.5 + 3) - n / 4 n = n + 1 end"},
    {"user call", [](test::TestModule& m, float n) {
         m.Sub("main", Loop(n, [](Asm& a) { a.Call(1, 0); }));
         m.Sub("f", std::move(Asm().Ret()), SubroutineKind::Function);
     },
     "function f() end n = 0 while n < %d do f() n = n + 1 end"},
    {"call with arg", [](test::TestModule& m, float n) {
         // f($n): the argument travels through the parameter's '$' variable; f stores it.
         m.Sub("main", Loop(n, [](Asm& a) { a.LoadG(N).StoreG(test::SlotB).Call(1, 1); }));
         m.Sub("f", std::move(Asm().LoadG(test::SlotB).StoreG(X).Ret()), SubroutineKind::Function);
     },
     "function f(b) x = b end n = 0 while n < %d do f(n) n = n + 1 end"},
    {"built-in call", [](test::TestModule& m, float n) {
         m.Sub("main", Loop(n, [](Asm& a) { a.LoadG(N).Builtin(F::Integer, 1).StoreG(X); }));
     },
     "n = 0 while n < %d do x = math.floor(n) n = n + 1 end"},
    {"thread switch", [](test::TestModule& m, float n) {
         // Two threads that yield on every built-in call: each call is one switch.
         m.Strings = {"t"};
         Asm a;
         a.Str(0).Str(0).Builtin(F::CreateProcess, 2);
         Asm body = Loop(n / 2, [](Asm& b) { b.Builtin(F::Platform, 0).StoreG(X); });
         auto code = body.Take();
         for (auto byte : code) a.U8(byte);
         m.Sub("main", std::move(a));
         m.Sub("t", Loop(n / 2, [](Asm& b) { b.Builtin(F::Platform, 0).StoreG(test::SlotB); }));
     },
     "local function w() local n = 0 while n < %d / 2 do coroutine.yield() n = n + 1 end end "
     "local a, b = coroutine.wrap(w), coroutine.wrap(w) n = 0 while n < %d / 2 do a() b() n = n + 1 end"},
};

// The second thread of the thread-switch case: CreateProcess makes it, everything else keeps the defaults.
class Forking final : public BuiltInFunctions {
public:
    void CreateProcess(const EntityPath&, const std::string& target) override {
        VM()->CreateThread(*VM()->CurrentProcess(), "main", target);
    }
};

double RunVm(const Case& c, int count) {
    test::MemoryLocator locator;
    test::TestModule image;
    c.Build(image, static_cast<float>(count));
    locator.Add("main", image);
    kv::ManualClock clock;
    KvScriptVM vm(locator, test::TestGlobals(), clock);
    Forking builtins;
    auto process = vm.CreateProcess("main", "main");
    const auto start = std::chrono::steady_clock::now();
    vm.Run(process, builtins);
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    if (!process->Threads().empty() || process->PendingActionCount() > 1) std::fprintf(stderr, "%s did not finish\n", c.Name);
    return d.count();
}

// Seconds of Lua's own loop, or a negative number when lua5.4 cannot run.
double RunLua(const Case& c, int count) {
    std::string program(c.Lua);
    for (auto at = program.find("%d"); at != std::string::npos; at = program.find("%d"))
        program.replace(at, 2, std::to_string(count));
    const auto path = std::filesystem::temp_directory_path() / "kv_bench_vm.lua";
    std::ofstream(path) << "local t0 = os.clock()\n" << program << "\nio.write(string.format('%.9f', os.clock() - t0))\n";
    const std::string command = "lua5.4 " + path.string() + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[64] = {};
    const auto got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    const int status = pclose(pipe);
    if (status != 0 || got == 0) return -1;
    return std::atof(buffer);
}

template <typename Fn>
double Best(int runs, Fn fn) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) best = std::min(best, fn());
    return best;
}

void BM_Vm(benchmark::State& state, const Case* c) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(RunVm(*c, count));
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

int main(int argc, char** argv) {
    for (const auto& c : Cases) benchmark::RegisterBenchmark((std::string("vm/") + c.Name).c_str(), BM_Vm, &c)->Arg(200000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    constexpr int count = 2'000'000;
    std::printf("\n%-14s %14s %14s %8s   (iterations per second, best of 3, %d iterations)\n", "case", "kv", "lua5.4",
                "kv/lua", count);
    for (const auto& c : Cases) {
        const double vm = Best(3, [&] { return RunVm(c, count); });
        const double lua = Best(3, [&] { return RunLua(c, count); });
        const double vmRate = count / vm;
        if (lua <= 0) {
            std::printf("%-14s %12.2fM/s %14s\n", c.Name, vmRate / 1e6, "(no lua5.4)");
            continue;
        }
        const double luaRate = count / lua;
        std::printf("%-14s %12.2fM/s %12.2fM/s %8.2f\n", c.Name, vmRate / 1e6, luaRate / 1e6, vmRate / luaRate);
    }
    return 0;
}
