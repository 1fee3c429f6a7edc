/*
 * Builds small globals tables in memory and checks how SystemVariableLookup finds system variables
 * in them. TableWith serializes a list of names and reads it back, so a variable's expected slot
 * is its position in that list. The tests then cover found and missing names, and where values
 * written through Get end up.
 */
#include "common/Errors.h"
#include "script/compiler/KvxModuleWriter.h"
#include "script/vm/SystemVariableLookup.h"

#include <gtest/gtest.h>

#include <array>

namespace kv::script {
namespace {

GlobalsLookupTable TableWith(std::size_t requiredCount, std::vector<std::string> extra) {
    GlobalNameTable globals;
    // This name takes slot 0 and moves the system variables up by one, so a slot cannot be
    // mistaken for the enum value.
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
    // The required names fill slots 1 to 20, which puts the first extra name at 21.
    EXPECT_EQ(lookup.Slot(SystemVariable::BacklogRowInterval), 20);
    EXPECT_EQ(lookup.Slot(SystemVariable::Skip), 21);
    EXPECT_EQ(lookup.Slot(SystemVariable::LastText), -1);
    try {
        // One name fewer drops the last required variable, and construction itself must throw.
        SystemVariableLookup missing(TableWith(RequiredSystemVariableCount - 1, {}));
        FAIL();
    } catch (const KeyNotFoundException& e) {
        EXPECT_STREQ(e.what(), "The given key 'SYSTEM_backlog_row_interval' was not present in the dictionary.");
    }
}

TEST(SystemVariableLookup, AbsentOptionalVariablesDoNotShareStorage) {
    SystemVariableLookup lookup(TableWith(RequiredSystemVariableCount, {"SYSTEM_skip"}));
    // The table is longer than the list of names, so stray writes past the last slot are noticed
    // too.
    std::vector<ConstantValue> table(40);
    // What the backlog stores in an absent SYSTEM_last_text must not reach SYSTEM_menu_lock or the table.
    lookup.Get(SystemVariable::LastText, table) = ConstantValue::String("line");
    lookup.Get(SystemVariable::Skip, table) = ConstantValue::Boolean(true);
    lookup.Get(SystemVariable::SkipLock, table) = ConstantValue::Boolean(true);
    EXPECT_EQ(lookup.Get(SystemVariable::MenuLock, table).Type(), BuiltInType::Uninitialized);
    // An absent variable still keeps its value between calls to Get, outside the table.
    EXPECT_EQ(lookup.Get(SystemVariable::LastText, table).Text(), "line");
    EXPECT_EQ(lookup.Get(SystemVariable::SkipLock, table).AsBool(), true);
    EXPECT_EQ(table[21].AsBool(), true);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i == 21) continue;
        EXPECT_EQ(table[i].Type(), BuiltInType::Uninitialized) << i;
    }
}

} // namespace
} // namespace kv::script
