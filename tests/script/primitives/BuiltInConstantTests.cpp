/*
 * Checks the mapping between constant codes and names in both directions. Codes up to 80 have a
 * name that parses back in any letter case, 81 to 110 have generated speaker names that do not
 * parse, and higher codes raise.
 */
#include "script/primitives/BuiltInConstant.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

namespace kv::script {
namespace {

TEST(BuiltInConstantTest, NamesByCode) {
    struct Row {
        int code;
        const char* name;
    };
    // Samples both ends and points in between, so a shifted table shows up. From 81 on the name is
    // "Speaker" plus the code itself.
    const Row rows[] = {{0, "_None"},       {1, "Center"},      {6, "Left"},     {18, "Bottom"},  {25, "LightDown"},
                        {27, "None"},       {30, "Whited"},     {34, "Blue"},    {35, "Axl1"},    {44, "DxlAxl"},
                        {45, "Lock"},       {59, "PushText"},   {62, "CompulsorySuspend"},        {65, "SCREEN"},
                        {68, "Inherit"},    {71, "Heavy"},      {74, "Horizon"}, {75, "BGM"},     {77, "Voice"},
                        {80, "Xxx"},        {81, "Speaker81"},  {99, "Speaker99"},                {110, "Speaker110"}};
    for (const auto& r : rows) EXPECT_EQ(BuiltInConstantName(static_cast<BuiltInConstant>(r.code)), r.name);
}

TEST(BuiltInConstantTest, EveryNamedCodeParsesBack) {
    // Stops before the speaker codes, whose names do not parse back.
    for (int code = 0; code < NamedBuiltInConstantCount; ++code) {
        auto c = static_cast<BuiltInConstant>(code);
        EXPECT_EQ(TryParseBuiltInConstant(BuiltInConstantName(c)), c) << code;
    }
}

TEST(BuiltInConstantTest, ParseIgnoresCaseAndRejectsPlaceholders) {
    EXPECT_EQ(TryParseBuiltInConstant("red"), BuiltInConstant::Red);
    EXPECT_EQ(TryParseBuiltInConstant("screen"), BuiltInConstant::SCREEN);
    EXPECT_EQ(TryParseBuiltInConstant("NONE"), BuiltInConstant::None);
    EXPECT_EQ(TryParseBuiltInConstant("_none"), BuiltInConstant::_None);
    EXPECT_FALSE(TryParseBuiltInConstant("Speaker81"));
    EXPECT_FALSE(TryParseBuiltInConstant(""));
    EXPECT_FALSE(TryParseBuiltInConstant("#red"));
    // A prefix of Red is no match.
    EXPECT_FALSE(TryParseBuiltInConstant("Re"));
    EXPECT_FALSE(TryParseBuiltInConstant(std::string(200, 'r')));
    // The explicit length keeps the trailing zero byte, so the view has four characters and must
    // not match "red".
    EXPECT_FALSE(TryParseBuiltInConstant(std::string_view("red\0", 4)));
}

TEST(BuiltInConstantTest, CodePastTheTableRaises) {
    // 110 is the last valid code, so 111 is the first one to raise.
    EXPECT_THROW((void)BuiltInConstantName(static_cast<BuiltInConstant>(111)), ArgumentOutOfRangeException);
    EXPECT_THROW((void)BuiltInConstantName(static_cast<BuiltInConstant>(255)), ArgumentOutOfRangeException);
}

} // namespace
} // namespace kv::script
