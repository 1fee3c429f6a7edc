/*
 * Evaluates a chain of cubic Bézier segments, each taking an equal share of the progress whatever
 * its length.
 */
#include "engine/animations/BezierCurve.h"

#include "common/Checked.h"
#include "common/Errors.h"

#include <algorithm>

namespace kv::engine {

void ProcessedBezierCurve::ThrowIfEmpty() const {
    // The index clamp of Evaluate would have the bounds 0 and n - 1 crossed.
    if (Segments.empty()) throw ArgumentException("'0' cannot be greater than -1.");
}

Vector2 ProcessedBezierCurve::Evaluate(float e) const {
    ThrowIfEmpty();
    auto n = static_cast<std::int32_t>(Segments.size());
    float x = e * static_cast<float>(n);
    // With n = 4, e = 0.625 gives x = 2.5: segment 2 at u = 0.5. At e = 1, x = 4 is clamped to
    // segment 3, leaving u = 1.
    std::int32_t index = std::clamp(SaturatingTruncate<std::int32_t>(x), 0, n - 1);
    float u = x - static_cast<float>(index);
    float c = 1 - u;
    const auto& s = Segments[static_cast<std::size_t>(index)];
    float b0 = c * c * c, b1 = 3 * c * c * u, b2 = 3 * c * u * u, b3 = u * u * u;
    return {s.P0.X * b0 + s.P1.X * b1 + s.P2.X * b2 + s.P3.X * b3,
            s.P0.Y * b0 + s.P1.Y * b1 + s.P2.Y * b2 + s.P3.Y * b3};
}

} // namespace kv::engine
