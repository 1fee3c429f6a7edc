// The threshold of a sprite's mask transition, with the mask texture it holds while it runs.
#pragma once

#include "engine/animations/Animation.h"
#include "engine/animations/AnimationSaveData.h"

#include <memory>
#include <string>

namespace kv::engine {

// A held reference to a mask texture; destroying it releases the reference once.
class TransitionMask {
public:
    virtual ~TransitionMask() = default;
};

// Where a restored transition asks for its mask again; null when the content has nothing under that path.
class TransitionMaskSource {
public:
    virtual ~TransitionMaskSource() = default;
    virtual std::unique_ptr<TransitionMask> RequestMask(const std::string& path) = 0;
};

// Move-only: the mask is owned, so a copy can never release it twice.
class TransitionAnimation final : public AnimationWithDuration {
public:
    TransitionAnimation(std::unique_ptr<TransitionMask> mask, std::string maskPath, float start, float end,
                        double durationMs, std::int32_t easing, bool repeat = false);

    // Requests the mask again by path. When the content has no such mask the saved transition is skipped: the
    // result is null and the caller restores the sprite without it (and logs the event).
    static std::unique_ptr<TransitionAnimation> FromSaveData(const TransitionAnimationSaveData& data,
                                                              TransitionMaskSource& masks);
    TransitionAnimationSaveData ToSaveData() const;

    bool Advance() override;
    // Releases the mask early; the destructor does so otherwise.
    void Dispose() { mask_.reset(); }

    float Start;
    float End;
    float Value;
    const TransitionMask* Mask() const { return mask_.get(); }
    const std::string& MaskPath() const { return maskPath_; }

private:
    std::unique_ptr<TransitionMask> mask_;
    std::string maskPath_;
};

} // namespace kv::engine
