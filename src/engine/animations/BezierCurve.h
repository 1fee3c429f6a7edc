// A Bézier path in screen units, made from a script curve by the Bézier-move built-in.
#pragma once

#include "common/Vector.h"

#include <vector>

namespace kv::engine {

struct ProcessedBezierSegment {
    Vector2 P0, P1, P2, P3;
    friend bool operator==(const ProcessedBezierSegment&, const ProcessedBezierSegment&) = default;
};

struct ProcessedBezierCurve {
    std::vector<ProcessedBezierSegment> Segments;
    friend bool operator==(const ProcessedBezierCurve&, const ProcessedBezierCurve&) = default;

    // The point at eased progress e: segment ⌊e·n⌋ (clamped) at its local parameter; e = 1 gives the last P3.
    // An empty curve raises the argument error of a clamp whose bounds are crossed.
    Vector2 Evaluate(float e) const;
    // Raises the error of Evaluate for an empty curve, so animations refuse one when built or read.
    void ThrowIfEmpty() const;
};

} // namespace kv::engine
