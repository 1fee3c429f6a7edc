/*
 * Turns built-in function codes into their script names and back, with one array as the source for
 * both directions. A name's position in the array is its code, so going from code to name is an
 * index, and going from name to code uses a hash map filled from the same array on first use.
 * Neither direction throws for an unknown input: one gives an empty view, the other an empty
 * optional.
 */
#include "script/format/BuiltInFunction.h"

#include <unordered_map>

namespace kv::script {
namespace {

// Order is the contract: entry 0 is Request and entry 44 is DurationTime, so inserting or moving a
// name renumbers the ones after it. The result list in Opcode.cpp refers to these functions by
// number and would then point at the wrong ones.
constexpr std::string_view Names[BuiltInFunctionCodeCount] = {
    "Request", "SetAlias", "Delete", "CreateProcess", "CreateName", "Wait", "WaitKey", "LoadImage", "LoadColor",
    "CreateColor", "CreateTexture", "CreateClipTexture", "CreateMask", "CreateWindow", "CreateChoice", "CreateText",
    "LoadFont", "LoadText", "SetFont", "WaitText", "CreateCube", "SetFov", "CreateMovie", "WaitPlay", "Fade",
    "Move", "Zoom", "Rotate", "MoveCube", "BezierMove", "DrawTransition", "WaitMove", "WaitAction", "Shake",
    "SetBlur", "CreateEffect", "SetTone", "SetShade", "Draw", "SetVertex", "CreateSound", "SetVolume", "SetLoop",
    "SetLoopPoint", "DurationTime", "PassageTime", "RemainTime", "ImageHorizon", "ImageVertical", "Random",
    "SoundAmplitude", "Platform", "ModuleFileName", "String", "Time", "Integer", "DateTime", "CursorPosition",
    "Position", "SetNextFocus", "MoveCursor", "LoadFile", "UnloadFile", "Save", "Load", "ExistSave", "ClearScore",
    "Reset", "DeleteSaveFile", "MountSavedata", "AvailableFile", "Escape", "CreateBacklog", "SetBacklog",
    "EnableBacklog", "ClearBacklog", "CreateScrollbar", "SetScrollbar", "ScrollbarValue", "SetScrollSpeed",
    "SetFrequency", "SetPan", "SetStream", "Exit", "XBOX360_LockVideo", "XBOX360_Presence", "XBOX360_AwardGameIcon",
    "XBOX360_Achieved", "XBOX360_IsAchieved", "XBOX360_InitUser", "XBOX360_IsSignin", "XBOX360_CheckStorage",
    "XBOX360_SelectStorage", "XBOX360_ExistContent", "XBOX360_StorageSize", "XBOX360_UserIndex",
    "XBOX360_PadTrigger", "XBOX360_CurrentStorage", "log", "assert", "assert_eq", "fail", "fail_msg"
};

} // namespace

std::string_view BuiltInFunctionName(BuiltInFunction code) noexcept {
    const auto i = static_cast<std::size_t>(code);
    // A code past the table yields an empty view instead of reading out of bounds.
    return i < std::size(Names) ? Names[i] : std::string_view{};
}

std::optional<BuiltInFunction> TryParseBuiltInFunction(std::string_view name) noexcept {
    // Built once, on the first call; the keys are views of the static names, so no text is copied.
    // Matching is exact, including case.
    static const std::unordered_map<std::string_view, BuiltInFunction> map = [] {
        std::unordered_map<std::string_view, BuiltInFunction> m;
        for (std::size_t i = 0; i < std::size(Names); ++i) m.emplace(Names[i], static_cast<BuiltInFunction>(i));
        return m;
    }();
    if (auto it = map.find(name); it != map.end()) return it->second;
    return std::nullopt;
}

} // namespace kv::script
