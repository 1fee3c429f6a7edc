#include "common/Errors.h"
#include "script/compiler/KvxModuleWriter.h"
#include "script/vm/SystemVariableLookup.h"

#include <gtest/gtest.h>

#include <array>

namespace kv::script {
namespace {

GlobalsLookupTable TableWith(std::size_t requiredCount, std::vector<std::string> extra) {
    GlobalNameTable globals;
    globals.Names = {"x"};
    for (std::size_t i = 0; i < requiredCount; ++i) globals.Names.emplace_back(SystemVariableName(static_cast<SystemVariable>(i)));
    for (auto& e : extra) globals.Names.push_back(std::move(e));
    for (std::size_t i = 0; i < globals.Names.size(); ++i)
        if (globals.Names[i].starts_with("SYSTEM")) globals.SystemIndices.push_back(static_cast<std::uint16_t>(i));
    return GlobalsLookupTable(SerializeGlobals(globals, {}));
}

TEST(SystemVariableLookup, RequiredSlotsAndMissingOnes) {
    SystemVariableLookup lookup(TableWith(RequiredSystemVariableCount, {"SYSTEM_skip"}));
    EXPECT_EQ(lookup.Slot(SystemVariable::SavePath), 1);
    EXPECT_EQ(lookup.Slot(SystemVariable::BacklogRowInterval), 20);
    EXPECT_EQ(lookup.Slot(SystemVariable::Skip), 21);
    EXPECT_EQ(lookup.Slot(SystemVariable::LastText), -1);
    try {
        SystemVariableLookup missing(TableWith(RequiredSystemVariableCount - 1, {}));
        FAIL();
    } catch (const KeyNotFoundException& e) {
        EXPECT_STREQ(e.what(), "The given key 'SYSTEM_backlog_row_interval' was not present in the dictionary.");
    }
}

TEST(SystemVariableLookup, AbsentOptionalVariablesDoNotShareStorage) {
    SystemVariableLookup lookup(TableWith(RequiredSystemVariableCount, {"SYSTEM_skip"}));
    std::array<int, 40> table{};
    std::array<int, SystemVariableCount> scratch{};
    lookup.Get<int>(SystemVariable::LastText, table, scratch) = 7;
    lookup.Get<int>(SystemVariable::Skip, table, scratch) = 1;
    EXPECT_EQ(lookup.Get<int>(SystemVariable::MenuLock, table, scratch), 0);
    EXPECT_EQ(lookup.Get<int>(SystemVariable::LastText, table, scratch), 7);
    EXPECT_EQ(table[21], 1);
    EXPECT_EQ(std::count(table.begin(), table.end(), 7), 0);
}

} // namespace
} // namespace kv::script
