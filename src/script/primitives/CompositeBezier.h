// Bézier curves as scripts build them: control points of coordinates, cubic segments, and the immutable whole curve.
#pragma once

#include "script/primitives/KvCoordinate.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv::script {

struct BezierControlPoint {
    KvCoordinate X;
    KvCoordinate Y;

    friend bool operator==(const BezierControlPoint&, const BezierControlPoint&) = default;
    std::int32_t GetHashCode() const noexcept;
    // "BezierControlPoint { X = x, Y = y }"
    std::string ToString() const;
};

struct CubicBezierSegment {
    BezierControlPoint P0;
    BezierControlPoint P1;
    BezierControlPoint P2;
    BezierControlPoint P3;

    friend bool operator==(const CubicBezierSegment&, const CubicBezierSegment&) = default;
    std::int32_t GetHashCode() const noexcept;
    // "CubicBezierSegment { P0 = p0, P1 = p1, P2 = p2, P3 = p3 }"
    std::string ToString() const;
};

// The segments in the order the script gave them; never changed once built.
class CompositeBezier {
public:
    CompositeBezier() = default;
    explicit CompositeBezier(std::vector<CubicBezierSegment> segments) : segments_(std::move(segments)) {}

    std::span<const CubicBezierSegment> Segments() const noexcept { return segments_; }
    std::size_t Size() const noexcept { return segments_.size(); }
    bool Empty() const noexcept { return segments_.empty(); }

    friend bool operator==(const CompositeBezier&, const CompositeBezier&) = default;
    std::int32_t GetHashCode() const noexcept;
    // "CompositeBezier { Segments = [s0, s1] }"
    std::string ToString() const;

private:
    std::vector<CubicBezierSegment> segments_;
};

} // namespace kv::script
