// Both numberings are part of the compiled module format: every code by name, through the machine's names and
// the compiler's lookups.
#include "script/compiler/BuiltInNames.h"
#include "script/format/BuiltInFunction.h"
#include "script/primitives/BuiltInConstant.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::script {
namespace {

// In code order: the index is the code.
const char* const FunctionNames[] = {
        "Request", "SetAlias", "Delete", "CreateProcess", "CreateName", "Wait", "WaitKey", "LoadImage", "LoadColor",
        "CreateColor", "CreateTexture", "CreateClipTexture", "CreateMask", "CreateWindow", "CreateChoice",
        "CreateText", "LoadFont", "LoadText", "SetFont", "WaitText", "CreateCube", "SetFov", "CreateMovie",
        "WaitPlay", "Fade", "Move", "Zoom", "Rotate", "MoveCube", "BezierMove", "DrawTransition", "WaitMove",
        "WaitAction", "Shake", "SetBlur", "CreateEffect", "SetTone", "SetShade", "Draw", "SetVertex", "CreateSound",
        "SetVolume", "SetLoop", "SetLoopPoint", "DurationTime", "PassageTime", "RemainTime", "ImageHorizon",
        "ImageVertical", "Random", "SoundAmplitude", "Platform", "ModuleFileName", "String", "Time", "Integer",
        "DateTime", "CursorPosition", "Position", "SetNextFocus", "MoveCursor", "LoadFile", "UnloadFile", "Save",
        "Load", "ExistSave", "ClearScore", "Reset", "DeleteSaveFile", "MountSavedata", "AvailableFile", "Escape",
        "CreateBacklog", "SetBacklog", "EnableBacklog", "ClearBacklog", "CreateScrollbar", "SetScrollbar",
        "ScrollbarValue", "SetScrollSpeed", "SetFrequency", "SetPan", "SetStream", "Exit", "XBOX360_LockVideo",
        "XBOX360_Presence", "XBOX360_AwardGameIcon", "XBOX360_Achieved", "XBOX360_IsAchieved", "XBOX360_InitUser",
        "XBOX360_IsSignin", "XBOX360_CheckStorage", "XBOX360_SelectStorage", "XBOX360_ExistContent",
        "XBOX360_StorageSize", "XBOX360_UserIndex", "XBOX360_PadTrigger", "XBOX360_CurrentStorage", "log", "assert",
        "assert_eq", "fail", "fail_msg",
};

// Position is the code here too, so an entry inserted or removed in the middle shifts the expected
// code of everything after it. _None at 0 and None at 27 are separate constants and both have to
// stay.
const char* const ConstantNames[] = {
        "_None", "Center", "Middle", "InLeft", "OnLeft", "OutLeft", "Left", "InTop", "OnTop", "OutTop", "Top",
        "InRight", "OnRight", "OutRight", "Right", "InBottom", "OnBottom", "OutBottom", "Bottom", "Up", "Down",
        "LeftUp", "RightUp", "LeftDown", "RightDown", "LightDown", "Around", "None", "Black", "White", "Whited",
        "Gray", "Red", "Green", "Blue", "Axl1", "Axl2", "Axl3", "Dxl1", "Dxl2", "Dxl3", "AxlAuto", "DxlAuto",
        "AxlDxl", "DxlAxl", "Lock", "Unlock", "Disused", "Erase", "Enter", "Start", "Stop", "Pause", "Resume",
        "AddRender", "SubRender", "MulRender", "Smoothing", "Play", "PushText", "NoLog", "NoIcon",
        "CompulsorySuspend", "EntrustSuspend", "Hideable", "SCREEN", "Video", "Auto", "Inherit", "Normal", "Medium",
        "Heavy", "Monochrome", "Vertical", "Horizon", "BGM", "SE", "Voice", "Local", "Global", "Xxx",
};

// Widens one char to one UTF-16 unit without decoding anything, which is correct for ASCII only.
// The tables above hold plain ASCII names, so they can pass through it.
std::u16string Wide(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Walks the table in both directions: code to name, then name back to code. A code that is
// renumbered or a name that is respelled on one side alone breaks one of the two checks.
TEST(Numbering, EveryBuiltInFunctionCodeByName) {
    // The loop is bounded by the table, so without this check a newly added code with no entry
    // here would go unnoticed.
    ASSERT_EQ(std::size(FunctionNames), static_cast<std::size_t>(BuiltInFunctionCodeCount));
    for (std::size_t code = 0; code < std::size(FunctionNames); ++code) {
        SCOPED_TRACE(FunctionNames[code]);
        EXPECT_EQ(BuiltInFunctionName(static_cast<BuiltInFunction>(code)), FunctionNames[code]);
        const auto found = LookupBuiltInFunction(Wide(FunctionNames[code]));
        // Has to be an ASSERT because the next line dereferences the optional. It ends the test at
        // the first name that cannot be found.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(static_cast<std::size_t>(*found), code);
    }
}

TEST(Numbering, EveryNamedBuiltInConstantCodeByName) {
    // The count covers the named codes 0 to 80. Speaker codes lie above it and have no entry in
    // the table.
    ASSERT_EQ(std::size(ConstantNames), static_cast<std::size_t>(NamedBuiltInConstantCount));
    for (std::size_t code = 0; code < std::size(ConstantNames); ++code) {
        SCOPED_TRACE(ConstantNames[code]);
        // Fixes spelling and case exactly, as in SCREEN or _None.
        EXPECT_EQ(BuiltInConstantName(static_cast<BuiltInConstant>(code)), ConstantNames[code]);
        const auto found = LookupBuiltInConstant(Wide(ConstantNames[code]));
        ASSERT_TRUE(found.has_value());
        // Two codes sharing one name would fail here, since a lookup by name can return just one
        // of them.
        EXPECT_EQ(static_cast<std::size_t>(*found), code);
    }
}

} // namespace
} // namespace kv::script
