/*
 * Drives a mask transition's threshold from Start to End along the base class's eased progress,
 * and turns the running transition into save data and back. The mask is saved by path alone and
 * requested afresh on restore.
 */
#include "engine/animations/TransitionAnimation.h"

namespace kv::engine {

TransitionAnimation::TransitionAnimation(std::unique_ptr<TransitionMask> mask, std::string maskPath, float start,
                                         float end, double durationMs, std::int32_t easing, bool repeat)
    : AnimationWithDuration(durationMs, easing, repeat), Start(start), End(end), Value(start), mask_(std::move(mask)),
      maskPath_(std::move(maskPath)) {}

std::unique_ptr<TransitionAnimation> TransitionAnimation::FromSaveData(const TransitionAnimationSaveData& data,
                                                                      TransitionMaskSource& masks) {
    auto mask = masks.RequestMask(data.MaskPath);
    if (!mask) return nullptr;
    auto a = std::make_unique<TransitionAnimation>(std::move(mask), data.MaskPath, data.Start, data.End, 0.0,
                                                   data.Animation.Easing, data.Animation.Repeat);
    data.Animation.ApplyTo(*a);
    return a;
}

TransitionAnimationSaveData TransitionAnimation::ToSaveData() const {
    return {AnimationSaveData::From(*this), maskPath_, Start, End};
}

bool TransitionAnimation::Advance() {
    // Computed from Start and End on each call, not accumulated, so Value needs no place in the
    // save data: from 0.2 to 1.0, half progress gives 0.6.
    Value = Start + (End - Start) * EasedProgress();
    return IsFinished();
}

} // namespace kv::engine
