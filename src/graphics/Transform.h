// Position, scale and rotation of a render item; the animations of the engine write into it.
#pragma once

#include "common/Vector.h"
#include "graphics/Matrix4x4.h"
#include "platform/msgpack/MsgPackReader.h"
#include "platform/msgpack/MsgPackWriter.h"

#include <optional>

namespace kv::graphics {

// A width and height in pixels.
struct SizeF {
    float Width = 0;
    float Height = 0;
    friend bool operator==(const SizeF&, const SizeF&) = default;
};

struct Transform {
    Vector3 Position{0, 0, 0};
    Vector3 Scale{1, 1, 1};
    Vector3 Rotation{0, 0, 0}; // degrees about x, y and z
    friend bool operator==(const Transform&, const Transform&) = default;

    // [Position, Scale, Rotation], each three float32. Non-finite numbers from a save are refused.
    void Write(platform::MsgPackWriter& w) const;
    static Transform Read(platform::MsgPackReader& r);

    // Row vectors: scale, then rotations about z, y and x, each about the centre of `size` (the origin without one),
    // then the translation by Position.
    static Matrix4x4 GetMatrix(const Transform& transform, std::optional<SizeF> size = std::nullopt);
};

} // namespace kv::graphics
