// The one-byte codes of the named script constants. Compiled modules store these codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv::script {

enum class BuiltInConstant : std::uint8_t {
    _None = 0,
    Center = 1,
    Middle = 2,
    InLeft = 3,
    OnLeft = 4,
    OutLeft = 5,
    Left = 6,
    InTop = 7,
    OnTop = 8,
    OutTop = 9,
    Top = 10,
    InRight = 11,
    OnRight = 12,
    OutRight = 13,
    Right = 14,
    InBottom = 15,
    OnBottom = 16,
    OutBottom = 17,
    Bottom = 18,
    Up = 19,
    Down = 20,
    LeftUp = 21,
    RightUp = 22,
    LeftDown = 23,
    RightDown = 24,
    LightDown = 25,
    Around = 26,
    None = 27,
    Black = 28,
    White = 29,
    Whited = 30,
    Gray = 31,
    Red = 32,
    Green = 33,
    Blue = 34,
    Axl1 = 35,
    Axl2 = 36,
    Axl3 = 37,
    Dxl1 = 38,
    Dxl2 = 39,
    Dxl3 = 40,
    AxlAuto = 41,
    DxlAuto = 42,
    AxlDxl = 43,
    DxlAxl = 44,
    Lock = 45,
    Unlock = 46,
    Disused = 47,
    Erase = 48,
    Enter = 49,
    Start = 50,
    Stop = 51,
    Pause = 52,
    Resume = 53,
    AddRender = 54,
    SubRender = 55,
    MulRender = 56,
    Smoothing = 57,
    Play = 58,
    PushText = 59,
    NoLog = 60,
    NoIcon = 61,
    CompulsorySuspend = 62,
    EntrustSuspend = 63,
    Hideable = 64,
    SCREEN = 65,
    Video = 66,
    Auto = 67,
    Inherit = 68,
    Normal = 69,
    Medium = 70,
    Heavy = 71,
    Monochrome = 72,
    Vertical = 73,
    Horizon = 74,
    BGM = 75,
    SE = 76,
    Voice = 77,
    Local = 78,
    Global = 79,
    Xxx = 80,
    // 81 to 110: the speaker names of a game's cast; they only ever convert to text.
    FirstSpeaker = 81,
    LastSpeaker = 110,
};

// Number of defined codes (0 to 110).
inline constexpr int BuiltInConstantCount = 111;
// Codes below this have a known name; the speaker codes above it get placeholder names.
inline constexpr int NamedBuiltInConstantCount = 81;

// The constant's name ("Center"); speaker codes give "Speaker81" to "Speaker110".
// A code of 111 or more raises an argument-out-of-range error (such codes come only from malformed modules or saves).
std::string_view BuiltInConstantName(BuiltInConstant code);

// The named constant (codes 0 to 80) whose name matches, compared without regard to ASCII case.
// Placeholder speaker names are never matched, so they cannot capture script identifiers.
std::optional<BuiltInConstant> TryParseBuiltInConstant(std::string_view name) noexcept;

} // namespace kv::script
