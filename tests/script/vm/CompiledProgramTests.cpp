#include "MachineFixture.h"

#include "common/Errors.h"
#include "support/TempFolder.h"
#include "script/compiler/Compilation.h"
#include "script/compiler/SourceReferenceResolver.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

using Ids = std::vector<std::uint32_t>;

// Compiled from source: main forks a worker, calls a function, calls lib's chapter and joins it, runs a select loop,
// fails twice and ends in a type error. (Every module compiles its own copy of an included function, so compiled
// code makes no far calls; the far-call trace is covered with hand-assembled modules.)
TEST(KvScriptVM, CompiledThreeThreadProgramOverSeveralFrames) {
    testing::TempFolder out;
    DefaultSourceReferenceResolver resolver(std::string(KV_SOURCE_DIR) + "/tests/fixtures/script/vm/threads");
    Compilation compilation(resolver, out.Path(), "_globals", platform::TextEncoding::Utf8());
    const std::string roots[] = {"main.kvs"};
    compilation.Emit(compilation.GetSourceModules(roots));
    ASSERT_TRUE(compilation.GetDiagnostics().empty());

    FileSystemKvxModuleLocator locator(out.Path());
    ManualClock clock;
    KvScriptVM vm(locator, ReadAllBytes(out.Path() / "_globals"), clock);
    std::vector<std::string> lines;
    vm.SetConsole([&](std::string_view line) { lines.emplace_back(line); });
    test::WaitingBuiltIns builtins;
    builtins.SelectAfter = 1;
    auto process = vm.CreateProcess("main", "main");
    auto frame = [&] {
        lines.clear();
        auto r = vm.Run(process, builtins);
        clock.AdvanceMilliseconds(16);
        return r;
    };
    auto text = [&] {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    };

    auto r = frame();
    EXPECT_EQ(text(), "[VM]: start\n"
                      "[VM]: tick0\n"
                      "[VM]: helper 5\n"
                      "[VM]: chap\n"
                      "[VM]: helper 1\n");
    EXPECT_EQ(r.CreatedThreadIds, (Ids{1, 2, 3}));
    r = frame(); // 16 ms
    EXPECT_EQ(text(), "[VM]: tick1\n");
    r = frame(); // 32 ms: the chapter ends and main goes on in the same frame, up to its first select pass
    EXPECT_EQ(text(), "[VM]: tick2\n[VM]: chap done\n[VM]: back 2\n");
    EXPECT_EQ(r.TerminatedThreadIds, Ids{3});
    r = frame(); // 48 ms: the worker ends; the choice is taken
    EXPECT_EQ(text(), "[VM]: picked\n");
    EXPECT_EQ(r.TerminatedThreadIds, Ids{2});
    EXPECT_EQ(builtins.Asked, (std::vector<std::string>{"choice", "choice"}));
    try {
        frame();
        FAIL() << "no type error";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Operator '-' cannot be applied to operands of type 'String' and 'Numeric'.");
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 7), "main + ");
    EXPECT_TRUE(lines[0].ends_with(": test failed."));
    EXPECT_TRUE(lines[1].ends_with(": \"bye\"."));
    EXPECT_EQ(builtins.SelectEnds, 1);
    EXPECT_EQ(vm.LastStackTrace().at(0).Module, "main");
}

} // namespace
} // namespace kv::script
