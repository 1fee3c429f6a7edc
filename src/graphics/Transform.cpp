/*
 * Turns a position, scale and rotation into one matrix for row vectors, and stores the three
 * vectors as a MessagePack array. The helper matrices set just the entries that differ from the
 * identity, so they rely on a new Matrix4x4 being one. GetMatrix multiplies them left to right in
 * the order they apply to a point.
 */
#include "graphics/Transform.h"

#include "engine/SaveRecords.h"

#include <cmath>
#include <numbers>

namespace kv::graphics {

void Transform::Write(platform::MsgPackWriter& w) const {
    w.WriteArrayHeader(3);
    engine::WriteVector3(w, Position);
    engine::WriteVector3(w, Scale);
    engine::WriteVector3(w, Rotation);
}

// Reads the vectors in the order Write stores them; a change to one needs the same change to the
// other.
Transform Transform::Read(platform::MsgPackReader& r) {
    r.ExpectArrayHeader(3);
    Transform t;
    t.Position = engine::ReadVector3(r);
    t.Scale = engine::ReadVector3(r);
    t.Rotation = engine::ReadVector3(r);
    return t;
}

namespace {

Matrix4x4 Translation(float x, float y, float z) {
    Matrix4x4 m;
    m.At(4, 1) = x;
    m.At(4, 2) = y;
    m.At(4, 3) = z;
    return m;
}

// Conjugates m by a move of the centre to the origin, so m acts about the centre.
Matrix4x4 About(const Matrix4x4& m, Vector3 c) {
    if (c.X == 0 && c.Y == 0 && c.Z == 0) return m;
    // With centre x = 50 and a scale of 2, x = 0 moves to -50, scales to -100 and moves back to
    // -50, while x = 50 stays put.
    return Translation(-c.X, -c.Y, -c.Z) * m * Translation(c.X, c.Y, c.Z);
}

float Radians(float degrees) { return degrees * (std::numbers::pi_v<float> / 180.0f); }

Matrix4x4 RotationX(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    Matrix4x4 m;
    m.At(2, 2) = c;
    m.At(2, 3) = s;
    m.At(3, 2) = -s;
    m.At(3, 3) = c;
    return m;
}

Matrix4x4 RotationY(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    Matrix4x4 m;
    m.At(1, 1) = c;
    m.At(1, 3) = -s;
    m.At(3, 1) = s;
    m.At(3, 3) = c;
    return m;
}

Matrix4x4 RotationZ(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    Matrix4x4 m;
    m.At(1, 1) = c;
    m.At(1, 2) = s;
    m.At(2, 1) = -s;
    m.At(2, 2) = c;
    return m;
}

} // namespace

Matrix4x4 Transform::GetMatrix(const Transform& transform, std::optional<SizeF> size) {
    // The centre has z = 0, so a size shifts the pivot in the item's plane alone.
    const Vector3 c = size ? Vector3{size->Width / 2, size->Height / 2, 0} : Vector3{0, 0, 0};
    Matrix4x4 scale;
    scale.At(1, 1) = transform.Scale.X;
    scale.At(2, 2) = transform.Scale.Y;
    scale.At(3, 3) = transform.Scale.Z;
    const Vector3& r = transform.Rotation;
    return About(scale, c) * About(RotationZ(Radians(r.Z)), c) * About(RotationY(Radians(r.Y)), c) *
           About(RotationX(Radians(r.X)), c) *
           Translation(transform.Position.X, transform.Position.Y, transform.Position.Z);
}

} // namespace kv::graphics
