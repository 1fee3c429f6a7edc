// A 4×4 float matrix in row-major order, applied to row vectors (v' = v × M), as the shaders read it.
#pragma once

#include <array>

namespace kv::graphics {

struct Matrix4x4 {
    // M[row * 4 + column]; M11 is element 0, M44 element 15.
    std::array<float, 16> M{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& At(int row, int column) { return M[static_cast<std::size_t>((row - 1) * 4 + (column - 1))]; }
    float At(int row, int column) const { return M[static_cast<std::size_t>((row - 1) * 4 + (column - 1))]; }

    static Matrix4x4 Identity() { return {}; }
    // Right-handed view matrix looking from `eye` towards `target`.
    static Matrix4x4 CreateLookAt(std::array<float, 3> eye, std::array<float, 3> target, std::array<float, 3> up);
    // Right-handed perspective projection with a vertical field of view in radians; depth maps to 0..1.
    static Matrix4x4 CreatePerspectiveFieldOfView(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    friend bool operator==(const Matrix4x4&, const Matrix4x4&) = default;
};

} // namespace kv::graphics
