// The typewriter reveal of dialogue glyphs: runs fade in glyph by glyph, a ruby base and its ruby text together;
// a skip fades the rest of the text in at once.
#pragma once

#include "engine/animations/Animation.h"
#include "engine/animations/RevealLayout.h"

#include <deque>
#include <memory>

namespace kv::engine {

// A glyph range [Start, End) of a layout.
struct GlyphRange {
    std::int32_t Start = 0;
    std::int32_t End = 0;
    std::int32_t Length() const { return End - Start; }
    friend bool operator==(const GlyphRange&, const GlyphRange&) = default;
};

class GlyphRunRevealAnimation final : public Animation {
public:
    GlyphRunRevealAnimation(RevealLayout& layout, GlyphRange range, float timePerGlyph);
    bool Advance() override;
    // From the first glyph not yet fully shown to the end of the layout; set from the start, so a skip before the
    // first update still covers the whole range.
    GlyphRange Remaining() const { return remaining_; }

    float TimePerGlyph;
    std::int32_t Revealed = 0; // glyphs that took time
    std::int32_t Next = 0;     // index in the range

private:
    RevealLayout* layout_;
    GlyphRange range_;
    GlyphRange remaining_;
};

class GlyphRunSkipAnimation final : public AnimationWithDuration {
public:
    static constexpr double DurationMs = 120.0;

    // An empty range has nothing to do and finishes at its first update.
    GlyphRunSkipAnimation(RevealLayout& layout, GlyphRange range);
    bool Advance() override;

    float FirstStart = 0;
    float FirstValue = 0;
    float RestValue = 0;
    GlyphRange FirstRange() const { return first_; }
    GlyphRange RestRange() const { return rest_; }

private:
    RevealLayout* layout_;
    GlyphRange first_;
    GlyphRange rest_;
    bool empty_;
};

class TypewriterAnimation final : public Animation {
public:
    struct AnimationPair {
        std::unique_ptr<Animation> First;
        std::unique_ptr<Animation> Second; // the ruby text of a ruby base, or null
    };

    // Reveals glyph runs [firstRun, GlyphRunCount()) of the layout.
    TypewriterAnimation(RevealLayout& layout, std::int32_t firstRun, float timePerGlyph);

    bool Update(float dt) override;
    bool Advance() override { return queue_.empty(); }
    // Shows the rest of the text at once (a short fade); ignored once skipped.
    void Skip();

    bool IsSkipped = false;
    float TimePerGlyph;
    const std::deque<AnimationPair>& Queue() const { return queue_; }

private:
    void EnqueueGlyphRuns(std::int32_t firstRun);
    static bool UpdatePair(AnimationPair& pair, float dt);

    RevealLayout* layout_;
    std::deque<AnimationPair> queue_;
};

} // namespace kv::engine
