/*
 * Hashes and prints curves from the bottom up: a curve combines its segments, a segment its four
 * points, and a point its two coordinates. Each hash step passes the running value back in as the
 * seed, so the order of the parts counts as well as their content. The text forms nest in the same
 * way.
 */
#include "script/primitives/CompositeBezier.h"

#include "script/primitives/HashCombine.h"

namespace kv::script {

std::int32_t BezierControlPoint::GetHashCode() const noexcept {
    std::uint32_t h = detail::HashMix(0, static_cast<std::uint32_t>(X.GetHashCode()));
    return static_cast<std::int32_t>(detail::HashMix(h, static_cast<std::uint32_t>(Y.GetHashCode())));
}

std::string BezierControlPoint::ToString() const {
    return "BezierControlPoint { X = " + X.ToString() + ", Y = " + Y.ToString() + " }";
}

std::int32_t CubicBezierSegment::GetHashCode() const noexcept {
    std::uint32_t h = 0;
    for (const auto* p : {&P0, &P1, &P2, &P3}) h = detail::HashMix(h, static_cast<std::uint32_t>(p->GetHashCode()));
    return static_cast<std::int32_t>(h);
}

std::string CubicBezierSegment::ToString() const {
    return "CubicBezierSegment { P0 = " + P0.ToString() + ", P1 = " + P1.ToString() + ", P2 = " + P2.ToString() +
           ", P3 = " + P3.ToString() + " }";
}

std::int32_t CompositeBezier::GetHashCode() const noexcept {
    // Starting from the count makes an empty curve hash to 0, while a single segment is mixed into
    // seed 1.
    std::uint32_t h = static_cast<std::uint32_t>(segments_.size());
    for (const auto& s : segments_) h = detail::HashMix(h, static_cast<std::uint32_t>(s.GetHashCode()));
    return static_cast<std::int32_t>(h);
}

std::string CompositeBezier::ToString() const {
    std::string text = "CompositeBezier { Segments = [";
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        // The separator goes before each segment but the first, so an empty curve prints "Segments
        // = []".
        if (i) text += ", ";
        text += segments_[i].ToString();
    }
    text += "] }";
    return text;
}

} // namespace kv::script
