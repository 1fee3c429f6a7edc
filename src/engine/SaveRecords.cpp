/*
 * Reads and writes the small values that save records share, and turns byte colours into float
 * vectors. The vector readers pass each component through ReadFiniteFloat, so NaN or infinity
 * raises an exception instead of landing in a vector.
 */
#include "engine/SaveRecords.h"

#include "common/Errors.h"

#include <cmath>

namespace kv::engine {

Vector2 ReadVector2(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(2);
    Vector2 v;
    v.X = ReadFiniteFloat(r);
    v.Y = ReadFiniteFloat(r);
    return v;
}

Vector3 ReadVector3(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(3);
    Vector3 v;
    v.X = ReadFiniteFloat(r);
    v.Y = ReadFiniteFloat(r);
    v.Z = ReadFiniteFloat(r);
    return v;
}

Vector4 ReadVector4(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(4);
    Vector4 v;
    v.X = ReadFiniteFloat(r);
    v.Y = ReadFiniteFloat(r);
    v.Z = ReadFiniteFloat(r);
    v.W = ReadFiniteFloat(r);
    return v;
}

void WriteOptionalInt(platform::MsgPackWriter& w, std::optional<std::int32_t> value) {
    platform::WriteOptional(w, value, [&](std::int32_t v) { w.WriteInt(v); });
}

std::optional<std::int32_t> ReadOptionalInt(platform::MsgPackReader& r) {
    // Nil is tried first and stands for an absent value, which keeps a stored 0 distinct from
    // none.
    if (r.TryReadNil()) return std::nullopt;
    return r.ReadInt32();
}

float ReadFiniteFloat(platform::MsgPackReader& r) {
    // Taken before the read, so the message points at the start of the number.
    std::size_t at = r.Position();
    float f = r.ReadFloat();
    if (!std::isfinite(f))
        throw FormatException("A saved number at offset " + std::to_string(at) + " is not finite.");
    return f;
}

Vector4 ColorToVector(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t) {
    // The float divisor avoids integer division, which would turn 254 into 0; (255, 51, 0) gives
    // (1, 0.2, 0, 1).
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

Vector4 ColorToVector(const script::KvColor& color) { return ColorToVector(color.R, color.G, color.B); }

Vector4 ColorWithAlpha(Vector4& color, float alpha) {
    // The caller's own vector changes too; the result is a copy of it.
    color.W = alpha;
    return color;
}

} // namespace kv::engine
