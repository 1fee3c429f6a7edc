// The enumerations that built-in constant arguments convert to, each with its conversion from a constant code.
#pragma once

#include "script/primitives/BuiltInConstant.h"

#include <cstdint>

namespace kv::script {

enum class KvEaseFunction : std::int32_t {
    None = 0, Axl1 = 1, Axl2 = 2, Axl3 = 3, Dxl1 = 4, Dxl2 = 5, Dxl3 = 6, AxlAuto = 7, DxlAuto = 8, AxlDxl = 9, DxlAxl = 10,
};

enum class KvAudioKind : std::int32_t { BackgroundMusic = 0, SoundEffect = 1, Voice = 2 };

enum class KvEntityAction : std::int32_t {
    Lock = 0, Unlock = 1, Disused = 2, Erase = 3, Enter = 4, Start = 5, Stop = 6, Smoothing = 7, AddRender = 8,
    SubRender = 9, MulRender = 10, Play = 11, Pause = 12, Resume = 13, PushText = 14, Other = 15,
};

enum class KvOutlineOffset : std::int32_t {
    Unspecified = 0, Center = 1, Left = 2, Top = 3, TopLeft = 4, TopRight = 5, Right = 6, BottomLeft = 7,
    BottomRight = 8, Bottom = 9,
};

enum class KvFocusDirection : std::int32_t { Left = 0, Up = 1, Right = 2, Down = 3 };

enum class KvScrollDirection : std::int32_t { Vertical = 0, Horizontal = 1 };

// _None and Axl1 ... DxlAxl; others raise "Unexpected value." (parameter "val").
KvEaseFunction ToKvEaseFunction(BuiltInConstant constant);
// BGM, SE, Voice; others raise "Unexpected value." (parameter "val").
KvAudioKind ToKvAudioKind(BuiltInConstant constant);
// The fifteen action constants; any other constant is Other, never an error.
KvEntityAction ToKvEntityAction(BuiltInConstant constant) noexcept;
// Left, Right, Up, Down, LeftUp, RightUp, LeftDown, RightDown, LightDown (Unspecified), Around (Center);
// others raise "Unexpected value of type KvOutlineOffset.".
KvOutlineOffset ToKvOutlineOffset(BuiltInConstant constant);
// Left, Up, Right, Down; others raise "Unexpected value of type KvFocusDirection.".
KvFocusDirection ToKvFocusDirection(BuiltInConstant constant);
// Vertical, Horizon; others raise "Unexpected value of type KvScrollDirection.".
KvScrollDirection ToKvScrollDirection(BuiltInConstant constant);

} // namespace kv::script
