/*
 * Builds view and projection matrices for row vectors and multiplies them. Since a vector stands
 * on the left, the product view * projection applies the view first, so operand order matters to
 * callers. The translation therefore sits in row 4 and the perspective divisor in column 4.
 */
#include "graphics/Matrix4x4.h"

#include "common/Errors.h"

#include <cmath>
#include <numbers>

namespace kv::graphics {

namespace {

using Vec = std::array<float, 3>;

Vec Sub(Vec a, Vec b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(Vec a, Vec b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float Dot(Vec a, Vec b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Normalize(Vec a) {
    float length = std::sqrt(Dot(a, a));
    return {a[0] / length, a[1] / length, a[2] / length};
}

} // namespace

Matrix4x4 Matrix4x4::CreateLookAt(Vec eye, Vec target, Vec up) {
    // The z axis points from the target back to the eye, so what is looked at has negative z. An
    // eye equal to the target, or an up vector parallel to z, gives a zero length and no usable
    // axes.
    Vec z = Normalize(Sub(eye, target));
    Vec x = Normalize(Cross(up, z));
    Vec y = Cross(z, x);
    Matrix4x4 m;
    m.At(1, 1) = x[0], m.At(1, 2) = y[0], m.At(1, 3) = z[0], m.At(1, 4) = 0;
    m.At(2, 1) = x[1], m.At(2, 2) = y[1], m.At(2, 3) = z[1], m.At(2, 4) = 0;
    m.At(3, 1) = x[2], m.At(3, 2) = y[2], m.At(3, 3) = z[2], m.At(3, 4) = 0;
    m.At(4, 1) = -Dot(x, eye), m.At(4, 2) = -Dot(y, eye), m.At(4, 3) = -Dot(z, eye), m.At(4, 4) = 1;
    return m;
}

Matrix4x4 Matrix4x4::CreatePerspectiveFieldOfView(float fieldOfView, float aspectRatio, float nearPlane,
                                                   float farPlane) {
    // The negated comparisons also reject NaN, which fails every comparison.
    if (!(fieldOfView > 0 && fieldOfView < std::numbers::pi_v<float>)) throw ArgumentOutOfRangeException("fieldOfView");
    if (!(nearPlane > 0)) throw ArgumentOutOfRangeException("nearPlaneDistance");
    if (!(farPlane > 0)) throw ArgumentOutOfRangeException("farPlaneDistance");
    if (nearPlane >= farPlane) throw ArgumentOutOfRangeException("nearPlaneDistance");
    float yScale = 1.0f / std::tan(fieldOfView * 0.5f);
    float xScale = yScale / aspectRatio;
    Matrix4x4 m;
    m.M.fill(0);
    m.At(1, 1) = xScale;
    m.At(2, 2) = yScale;
    m.At(3, 3) = farPlane / (nearPlane - farPlane);
    // Makes w equal -z. At z = -near the depth is 0 / near = 0, at z = -far it is far / far = 1.
    m.At(3, 4) = -1;
    m.At(4, 3) = nearPlane * farPlane / (nearPlane - farPlane);
    return m;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            float sum = 0;
            for (int k = 1; k <= 4; ++k) sum += a.At(i, k) * b.At(k, j);
            r.At(i, j) = sum;
        }
    return r;
}

} // namespace kv::graphics
