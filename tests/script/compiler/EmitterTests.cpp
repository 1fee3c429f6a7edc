// What each construct compiles to, and the faults the emitter must not have.
#include "script/vm/KvxDisassembler.h"

#include "script/compiler/CompileHelpers.h"
#include "script/compiler/StackBalance.h"
#include "script/vm/HexBytes.h"
#include "script/vm/ModuleGoldens.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

using test::CodeOf;
using test::Compile;
using test::FromHex;
using test::ToHex;

std::string MainCode(const std::string& body, const std::string& rest = {}) {
    return ToHex(CodeOf(Compile({{"a.kvs", "chapter main {\n" + body + "\n}\n" + rest}}), "main"));
}

TEST(Emitter, GoldenModulesAndGlobals) {
    auto wait = Compile({{"a.kvs", "chapter main { Wait(100); }"}});
    EXPECT_TRUE(wait.Diagnostics.empty());
    EXPECT_EQ(ToHex(wait.Modules.at("a")), ToHex(FromHex(test::WaitModuleGolden)));
    EXPECT_EQ(ToHex(wait.Globals), "00 00 00 00 00 00 00 00");

    auto store = Compile({{"a.kvs", "chapter main { $x = \"hi\"; #f = 2; }"}});
    EXPECT_EQ(ToHex(store.Modules.at("a")), ToHex(FromHex(test::StoreModuleGolden)));
    EXPECT_EQ(ToHex(store.Globals), ToHex(FromHex(test::StoreGlobalsGolden)));
    // Compile, load and disassemble agree.
    auto module = store.Load("a");
    EXPECT_EQ(DisassembleCode(*module, 0),
              "  0000: PushImmediate str[0] \"hi\"\n  0004: StoreGlobal $0\n  0007: PushImmediate 2\n  000D: StoreFlag #0\n"
              "  0010: Return\n");
}

TEST(Emitter, ExpressionShapes) {
    struct Case { const char* body; const char* code; };
    const Case cases[] = {
        {"$x += 1;", "11 17 00 00 22 03 18 00 00 37"},
        {"$x *= 2;", "16 02 00 00 00 40 17 00 00 22 00 18 00 00 37"},
        // x++ loads, increments and stores: nothing stays on the stack.
        {"$x++;", "17 00 00 1B 18 00 00 37"},
        {"#f--;", "19 00 00 1C 1A 00 00 37"},
        // Right grouping, right operand first: 1 - (2 - 3).
        {"$a = 1 - 2 - 3;", "16 02 00 00 40 40 16 02 00 00 00 40 22 04 11 22 04 18 00 00 37"},
        {"$e = $a == $b;", "17 01 00 17 02 00 20 18 00 00 37"},
        {"$e = $a != 0;", "10 17 01 00 21 18 00 00 37"},
        {"$e = $a && $b;", "17 01 00 17 02 00 22 0B 18 00 00 37"},
        {"$n = null; $t = true; $f = false; $s = \"\";", "14 18 00 00 12 18 01 00 13 18 02 00 15 18 03 00 37"},
        {"$d = -$x; $e = !$x; $g = @5; $h = +$x;",
         "17 01 00 1D 18 00 00 17 01 00 1E 18 02 00 16 02 00 00 A0 40 1F 18 03 00 17 01 00 18 04 00 37"},
        // A bare constant name is the constant; a quoted one outside built-in arguments stays text.
        {"$y = center;", "16 06 01 18 00 00 37"},
        {"$y = \"Center\";", "16 05 00 00 18 00 00 37"},
        // A bare name that is neither a variable nor a constant is its own text; one that is a '$' name loads it.
        {"$y = hello;", "16 05 00 00 18 00 00 37"},
        {"$y = 1; $z = y;", "11 18 00 00 17 00 00 18 01 00 37"},
        // The first built-in argument keeps its text; later ones become constants.
        {"Wait(\"Center\");", "16 05 00 00 33 05 01 37"},
        {"Fade(\"a\", 100, \"Center\");", "16 05 00 00 16 02 00 00 C8 42 16 06 01 33 18 03 37"},
        {"Wai(100);", "16 02 00 00 C8 42 33 05 01 37"},
        {"Waitkey();", "33 06 00 37"},
        {"Move(\"a\", 1, (0, 0) {1, 1} {2, \"top\"} (3, 3));",
         "16 05 00 00 11 44 10 10 11 11 16 02 00 00 00 40 16 06 0A 16 02 00 00 40 40 16 02 00 00 40 40 45 46 33 19 03 37"},
    };
    for (const auto& c : cases) EXPECT_EQ(MainCode(c.body), ToHex(FromHex(c.code))) << c.body;
}

TEST(Emitter, StatementShapes) {
    struct Case { const char* body; const char* code; };
    const Case cases[] = {
        {"if ($x) { $y = 1; } else { $y = 0; }", "17 00 00 32 0A 00 11 18 01 00 30 07 00 10 18 01 00 37"},
        {"if ($x) { $y = 1; }", "17 00 00 32 07 00 11 18 01 00 37"},
        {"while (true) { break; }", "12 32 09 00 30 06 00 30 F9 FF 37"},
        // A break in a select lands on SelectEnd.
        {"select { case a: { break; } }", "40 41 00 00 32 06 00 30 07 00 42 32 F6 FF 43 37"},
        {"return;", "37 37"},
        {"call_scene @->s;", "36 00 00 01 00 37"},
    };
    for (const auto& c : cases) EXPECT_EQ(MainCode(c.body, "scene s { }"), ToHex(FromHex(c.code))) << c.body;
}

TEST(Emitter, ArgumentsAreAllEvaluatedBeforeAnyIsStored) {
    // b takes slot 0 and a slot 1; both are loaded before either parameter is stored, so they swap.
    EXPECT_EQ(MainCode("f($b, $a);", "function f(a, b) { }"), ToHex(FromHex("17 00 00 17 01 00 18 00 00 18 01 00 34 01 00 02 37")));
    EXPECT_EQ(MainCode("f($x, 2.5);", "function f(a, b) { }"),
              ToHex(FromHex("17 00 00 16 02 00 00 20 40 18 02 00 18 01 00 34 01 00 02 37")));
    // Extra arguments are not emitted but count; missing ones leave their parameters alone.
    EXPECT_EQ(MainCode("f(1, 2, 3);", "function f(a) { }"), ToHex(FromHex("11 18 00 00 34 01 00 03 37")));
    EXPECT_EQ(MainCode("f();", "function f(a) { }"), ToHex(FromHex("34 01 00 00 37")));
    // Inside a user call's arguments, constant names in strings stay text.
    EXPECT_EQ(MainCode("f(\"Center\");", "function f(a) { }"), ToHex(FromHex("16 05 00 00 18 00 00 34 01 00 01 37")));
}

TEST(Emitter, DialogueBlocks) {
    auto result = Compile({{"a.kvs", "chapter main {\n$x = 1;\n<pre box1>[blk]\nline one\nline two\n\nsecond\n</pre>\n}\n"}});
    EXPECT_TRUE(result.Diagnostics.empty());
    auto module = result.Load("a");
    const auto& info = module->GetRuntimeInfo(0);
    ASSERT_EQ(info.DialogueBlocks.size(), 1u);
    EXPECT_EQ(info.DialogueBlocks[0], (std::pair<std::string, std::string>{"box1", "blk"}));
    const auto& sub = module->GetSubroutineCode(0);
    ASSERT_EQ(sub.BlockOffsets.size(), 1u);
    // The body: the assignment, the block statement, Return; then the block: one BeginLine per paragraph.
    EXPECT_EQ(ToHex(sub.Code), ToHex(FromHex("11 18 00 00 50 00 00 37 | 51 52 00 00 53 51 52 01 00 37")));
    EXPECT_EQ(sub.BlockOffsets[0], 8);
    EXPECT_EQ(module->GetString(0), "line one\nline two");
    EXPECT_EQ(test::CheckStackBalance(sub), "");
}

TEST(Emitter, CallsIntoIncludedFilesStayInTheModule) {
    auto result = Compile({{"a.kvs", "#include \"lib/b.kvs\"\nchapter main { g(1); }\n"},
                           {"lib/b.kvs", "function g(v) { Wait($v); }\nscene s { }\n"}});
    EXPECT_TRUE(result.Diagnostics.empty());
    // One module: the included file gets no module of its own, and its function is a near Call.
    EXPECT_EQ(result.Modules.size(), 1u);
    auto module = result.Load("a");
    ASSERT_EQ(module->SubroutineCount(), 3u); // main, s, g
    EXPECT_EQ(module->GetRuntimeInfo(1).Name, "s");
    EXPECT_EQ(module->GetRuntimeInfo(2).Name, "g");
    EXPECT_EQ(ToHex(module->GetSubroutineCode(0).Code), ToHex(FromHex("11 18 00 00 34 02 00 01 37")));
}

TEST(Emitter, ChapterAndSceneCallsImportTheirModules) {
    auto result = Compile({{"a.kvs", "chapter main { call_chapter sub/b; call_scene sub/b -> s; call_chapter R/sub/b; }\n"},
                           {"sub/b.kvs", "chapter main { }\nscene s { }\n"}});
    EXPECT_TRUE(result.Diagnostics.empty());
    EXPECT_EQ(result.Modules.size(), 2u);
    auto module = result.Load("a");
    EXPECT_EQ(module->ImportNames(), std::vector<std::string>{"sub/b"});
    EXPECT_EQ(ToHex(module->GetSubroutineCode(0).Code), ToHex(FromHex("36 00 00 00 00 36 00 00 01 00 36 00 00 00 00 37")));
}

TEST(Emitter, LaterFunctionOfANameWinsAndBothAreKept) {
    auto result = Compile({{"a.kvs", "chapter main { f(); }\nfunction f() { Wait(1); }\nfunction f() { Wait(2); }\n"}});
    auto module = result.Load("a");
    ASSERT_EQ(module->SubroutineCount(), 3u);
    EXPECT_EQ(ToHex(module->GetSubroutineCode(0).Code), ToHex(FromHex("34 02 00 00 37")));
    EXPECT_EQ(module->FindSubroutine("f"), 2);
}

TEST(Emitter, Diagnostics) {
    struct Case { const char* body; int code; const char* argument; };
    const Case cases[] = {
        {"foo();", 17, "foo"},
        {"call_scene @->nope;", 17, "nope"},
        {"x = 1;", 18, nullptr},
        {"call_chapter nowhere;", 19, "nowhere"},
        {"call_chapter b;", 20, nullptr},
        {"break;", 101, nullptr},
        {"$q = f();", 102, nullptr},
        {"if (Wait(1)) { }", 102, nullptr},
        {"Wait($y = 1);", 102, nullptr},
        {"Move(\"a\", 1, (0, 0) {1, 1});", 103, nullptr},
    };
    for (const auto& c : cases) {
        auto result = Compile({{"a.kvs", std::string("chapter main {\n") + c.body + "\n}\nfunction f() { }\n"}, {"b.kvs", "scene s { }"}});
        SCOPED_TRACE(c.body);
        ASSERT_EQ(result.Codes(), std::vector<int>{c.code}) << c.body;
        const auto& d = result.Diagnostics[0].Item;
        if (c.argument) {
            EXPECT_EQ(d.Arguments, std::vector<std::u16string>{Utf8ToUtf16(c.argument)}) << c.body;
        }
        // The span lies on the statement's line.
        EXPECT_EQ(result.DiagnosticLines[0], 1) << c.body;
        // Code is still emitted and balanced: a null stands where a value is missing, nothing for the rest.
        auto module = result.Load("a");
        EXPECT_EQ(test::CheckStackBalance(module->GetSubroutineCode(0)), "") << c.body;
    }
    // A break outside a loop does not stop the compilation of what follows.
    EXPECT_EQ(MainCode("break;\n$x = 1;"), ToHex(FromHex("11 18 00 00 37")));
    EXPECT_EQ(MainCode("$q = f();", "function f() { }"), ToHex(FromHex("34 01 00 00 14 18 00 00 37")));
}

} // namespace
} // namespace kv::script
