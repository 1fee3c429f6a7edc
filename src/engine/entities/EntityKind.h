// The kinds of entities a World holds; the numbers are those that save tables and records use.
#pragma once

#include <cstdint>

namespace kv::engine {

enum class EntityKind : std::int32_t {
    Basic = 0,
    Image = 1,
    Sprite = 2,
    AlphaMask = 3,
    BacklogView = 4,
    ColorSource = 5,
    Cube = 6,
    DialogueBox = 7,
    DialoguePage = 8,
    Scrollbar = 9,
    TextBlock = 10,
    VmThread = 11,
    Sound = 12,
    Video = 13,
};

} // namespace kv::engine
