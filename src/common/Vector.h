// Small single-precision vectors for positions, scales, rotations and colours.
#pragma once

namespace kv {

// Plain float aggregates whose components default to 0. Equality is exact per component, with no
// tolerance, so 0 equals -0 and a vector holding NaN differs from itself. Vector3 alone adds sum,
// difference and scaling, each returning a new value.
struct Vector2 {
    float X = 0, Y = 0;
    friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
    float X = 0, Y = 0, Z = 0;
    friend bool operator==(const Vector3&, const Vector3&) = default;
    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
    friend Vector3 operator*(Vector3 a, float s) { return {a.X * s, a.Y * s, a.Z * s}; }
};

struct Vector4 {
    float X = 0, Y = 0, Z = 0, W = 0;
    friend bool operator==(const Vector4&, const Vector4&) = default;
};

} // namespace kv
