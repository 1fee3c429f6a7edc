// Animations of one property of a render item or icon: move, scale, rotate, Bézier move, opacity, frame index.
#pragma once

#include "common/Vector.h"
#include "engine/animations/Animation.h"
#include "engine/animations/AnimationSaveData.h"
#include "engine/animations/BezierCurve.h"
#include "graphics/Transform.h"

#include <cstdint>
#include <memory>

namespace kv::engine {

// Shared part of the animations that drive one Vector3 of a transform. A subclass only picks the
// vector through GetPropertyRef; timing, easing and the finish test come from the bases.
class Vector3Animation : public ValueAnimation<Vector3> {
public:
    Vector3 Start;
    Vector3 End;

    // Move, scale and rotate share this record shape and it carries no kind, so whoever stores it
    // must remember which FromSaveData to call.
    Vector3AnimationSaveData ToSaveData() const;

protected:
    // A duration that cannot be held as ticks throws from the base constructor, before the members
    // here are set.
    Vector3Animation(graphics::Transform& transform, Vector3 start, Vector3 end, double durationMs, std::int32_t easing,
                     bool repeat)
        : ValueAnimation(durationMs, easing, repeat), Start(start), End(end), transform_(&transform) {}
    // Computed afresh from Start on each update rather than added to the current value, so
    // rounding does not build up and other writes to the property are overwritten. From 100 to 300
    // at e = 0.25 a component becomes 150.
    void Interpolate(Vector3& value, float e) override { value = Start + (End - Start) * e; }
    graphics::Transform& Target() { return *transform_; }

private:
    // Not owned: the transform must stay alive and at the same address for as long as the
    // animation is updated.
    graphics::Transform* transform_;
};

// Moves the transform's position.
class MoveAnimation final : public Vector3Animation {
public:
    MoveAnimation(graphics::Transform& transform, Vector3 start, Vector3 end, double durationMs, std::int32_t easing,
                  bool repeat = false)
        : Vector3Animation(transform, start, end, durationMs, easing, repeat) {}
    static std::unique_ptr<MoveAnimation> FromSaveData(graphics::Transform& transform, const Vector3AnimationSaveData& data);

protected:
    Vector3& GetPropertyRef() override { return Target().Position; }
};

// Scales the transform (the zoom requests).
class ScaleAnimation final : public Vector3Animation {
public:
    ScaleAnimation(graphics::Transform& transform, Vector3 start, Vector3 end, double durationMs, std::int32_t easing,
                   bool repeat = false)
        : Vector3Animation(transform, start, end, durationMs, easing, repeat) {}
    static std::unique_ptr<ScaleAnimation> FromSaveData(graphics::Transform& transform, const Vector3AnimationSaveData& data);

protected:
    Vector3& GetPropertyRef() override { return Target().Scale; }
};

// Rotates the transform (degrees).
class RotateAnimation final : public Vector3Animation {
public:
    RotateAnimation(graphics::Transform& transform, Vector3 start, Vector3 end, double durationMs, std::int32_t easing,
                    bool repeat = false)
        : Vector3Animation(transform, start, end, durationMs, easing, repeat) {}
    static std::unique_ptr<RotateAnimation> FromSaveData(graphics::Transform& transform, const Vector3AnimationSaveData& data);

protected:
    // The angles are interpolated per component with no wrapping: 0 to 350 passes through 175 at
    // the midpoint instead of turning back by 10.
    Vector3& GetPropertyRef() override { return Target().Rotation; }
};

// Moves the transform's x and y along a curve; z is kept. An empty curve is refused when the animation is built.
class BezierMoveAnimation final : public ValueAnimation<Vector3> {
public:
    BezierMoveAnimation(graphics::Transform& transform, ProcessedBezierCurve curve, double durationMs, std::int32_t easing,
                        bool repeat = false);
    // Throws for an empty curve or an unusable duration, so a caller never receives a
    // half-restored animation.
    static std::unique_ptr<BezierMoveAnimation> FromSaveData(graphics::Transform& transform,
                                                              const BezierAnimationSaveData& data);
    BezierAnimationSaveData ToSaveData() const;
    const ProcessedBezierCurve& Curve() const { return curve_; }

protected:
    // Hands out the whole position, so keeping z depends on Interpolate writing only X and Y.
    Vector3& GetPropertyRef() override { return transform_->Position; }
    void Interpolate(Vector3& value, float e) override;

private:
    graphics::Transform* transform_;
    ProcessedBezierCurve curve_;
};

// Fades the alpha of a colour; the other components are kept.
class OpacityAnimation final : public AnimationWithDuration {
public:
    OpacityAnimation(Vector4& color, float start, float end, double durationMs, std::int32_t easing, bool repeat = false)
        : AnimationWithDuration(durationMs, easing, repeat), Start(start), End(end), color_(&color) {}
    static std::unique_ptr<OpacityAnimation> FromSaveData(Vector4& color, const FloatAnimationSaveData& data);
    FloatAnimationSaveData ToSaveData() const;
    // Overridden directly instead of going through ValueAnimation, because the target is one
    // component of the colour.
    bool Advance() override;

    float Start;
    float End;

private:
    // Points at the caller's colour, which must outlive the animation; nothing here owns it.
    Vector4* color_;
};

// An unsigned property (an icon's frame index): Start + (End − Start) × e in float, truncated.
class UIntAnimation : public ValueAnimation<std::uint32_t> {
public:
    // The endpoints stay unsigned and are converted to float only while interpolating, so values
    // above 2^24 may lose their lowest bits.
    std::uint32_t Start;
    std::uint32_t End;

protected:
    UIntAnimation(std::uint32_t start, std::uint32_t end, double durationMs, std::int32_t easing, bool repeat)
        : ValueAnimation(durationMs, easing, repeat), Start(start), End(end) {}
    // Truncation means that a rising range shows End only once e reaches 1: from 0 to 3, e = 0.9
    // gives 2.7 and thus 2.
    void Interpolate(std::uint32_t& value, float e) override;
};

} // namespace kv::engine
