/*
 * Builds the property animations from their save records, turns them back into records, and
 * computes the values that are written each frame. Restoring takes two steps: the constructor
 * binds the target and the endpoints, then ApplyTo fills in the common timed state. The target is
 * passed in by the caller because the records hold values only, never a reference to what they
 * animate.
 */
#include "engine/animations/PropertyAnimations.h"

#include "common/Checked.h"

namespace kv::engine {

Vector3AnimationSaveData Vector3Animation::ToSaveData() const {
    return {AnimationSaveData::From(*this), Start, End};
}

namespace {
template <typename A>
std::unique_ptr<A> RestoreVector3(graphics::Transform& transform, const Vector3AnimationSaveData& data) {
    // The 0.0 is a placeholder duration that ApplyTo replaces on the next line, along with Elapsed
    // and HasStarted. Without that call the animation would count as finished at its first update.
    auto a = std::make_unique<A>(transform, data.Start, data.End, 0.0, data.Animation.Easing, data.Animation.Repeat);
    data.Animation.ApplyTo(*a);
    return a;
}
} // namespace

std::unique_ptr<MoveAnimation> MoveAnimation::FromSaveData(graphics::Transform& transform,
                                                          const Vector3AnimationSaveData& data) {
    return RestoreVector3<MoveAnimation>(transform, data);
}

std::unique_ptr<ScaleAnimation> ScaleAnimation::FromSaveData(graphics::Transform& transform,
                                                            const Vector3AnimationSaveData& data) {
    return RestoreVector3<ScaleAnimation>(transform, data);
}

std::unique_ptr<RotateAnimation> RotateAnimation::FromSaveData(graphics::Transform& transform,
                                                              const Vector3AnimationSaveData& data) {
    return RestoreVector3<RotateAnimation>(transform, data);
}

BezierMoveAnimation::BezierMoveAnimation(graphics::Transform& transform, ProcessedBezierCurve curve, double durationMs,
                                         std::int32_t easing, bool repeat)
    : ValueAnimation(durationMs, easing, repeat), transform_(&transform), curve_(std::move(curve)) {
    // Refuse an empty curve now rather than mid-frame at the first update.
    curve_.ThrowIfEmpty();
}

std::unique_ptr<BezierMoveAnimation> BezierMoveAnimation::FromSaveData(graphics::Transform& transform,
                                                                      const BezierAnimationSaveData& data) {
    // The curve is copied out of the record, and the constructor checks it for emptiness before
    // ApplyTo runs.
    auto a = std::make_unique<BezierMoveAnimation>(transform, data.Curve, 0.0, data.Animation.Easing,
                                                   data.Animation.Repeat);
    data.Animation.ApplyTo(*a);
    return a;
}

BezierAnimationSaveData BezierMoveAnimation::ToSaveData() const {
    return {AnimationSaveData::From(*this), curve_};
}

void BezierMoveAnimation::Interpolate(Vector3& value, float e) {
    // The curve yields absolute positions, not offsets from where the transform stood when the
    // animation began.
    Vector2 p = curve_.Evaluate(e);
    value.X = p.X;
    value.Y = p.Y;
}

std::unique_ptr<OpacityAnimation> OpacityAnimation::FromSaveData(Vector4& color, const FloatAnimationSaveData& data) {
    auto a = std::make_unique<OpacityAnimation>(color, data.Start, data.End, 0.0, data.Animation.Easing,
                                                data.Animation.Repeat);
    data.Animation.ApplyTo(*a);
    return a;
}

FloatAnimationSaveData OpacityAnimation::ToSaveData() const {
    return {AnimationSaveData::From(*this), Start, End};
}

// The alpha is written before the end is tested, so the finishing update still applies progress 1,
// which lands on End.
bool OpacityAnimation::Advance() {
    color_->W = Start + (End - Start) * EasedProgress();
    return IsFinished();
}

void UIntAnimation::Interpolate(std::uint32_t& value, float e) {
    // Both ends become floats before the subtraction, since End - Start in unsigned arithmetic
    // would wrap for a falling range. From 5 to 2 at e = 0.5 this gives 3.5, stored as 3.
    float v = static_cast<float>(Start) + (static_cast<float>(End) - static_cast<float>(Start)) * e;
    value = SaturatingTruncate<std::uint32_t>(v);
}

} // namespace kv::engine
