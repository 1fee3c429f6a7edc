// Position, scale and rotation of a render item; the animations of the engine write into it.
#pragma once

#include "common/Vector.h"

namespace kv::graphics {

struct Transform {
    Vector3 Position{0, 0, 0};
    Vector3 Scale{1, 1, 1};
    Vector3 Rotation{0, 0, 0}; // degrees about x, y and z
    friend bool operator==(const Transform&, const Transform&) = default;
};

} // namespace kv::graphics
