/*
 * Reveals text by writing glyph opacities into the layout. EnqueueGlyphRuns zeroes the text and
 * queues reveals in pairs, one pair for a ruby base with its text or for a stretch of other runs.
 * Until a skip, Update runs the front pair alone and drops it once both members are done. Skip
 * replaces the queued reveals with short fades, and Update then runs the pairs together. The
 * layout is held by plain pointer and must outlive the animations.
 */
#include "engine/animations/TypewriterAnimation.h"

#include "common/Checked.h"

#include <algorithm>
#include <cmath>

namespace kv::engine {

GlyphRunRevealAnimation::GlyphRunRevealAnimation(RevealLayout& layout, GlyphRange range, float timePerGlyph)
    : TimePerGlyph(timePerGlyph), layout_(&layout), range_(range), remaining_{range.Start, layout.GlyphCount()} {}

bool GlyphRunRevealAnimation::Advance() {
    auto opacities = layout_->GetOpacities(range_.Start, range_.End);
    const std::int32_t length = range_.Length();
    // Due glyphs are counted from the total elapsed time, so a late frame catches up: at 50 per
    // glyph and 120 elapsed, two are due and the third gets opacity 0.4. With a zero TimePerGlyph
    // the quotient is infinite once time has passed and saturates, which shows the whole run.
    std::int64_t due = SaturatingTruncate<std::int64_t>(Elapsed / TimePerGlyph) - Revealed;
    while (due > 0 && Next < length) {
        opacities[static_cast<std::size_t>(Next)] = 1.0f;
        // A blank is shown without using up a due glyph, so spaces add no pause between letters.
        if (!layout_->IsBlankGlyph(range_.Start + Next)) {
            ++Revealed;
            --due;
        }
        ++Next;
    }
    if (Next < length) {
        float fraction = std::fmod(Elapsed, TimePerGlyph) / TimePerGlyph;
        // fmod by a zero TimePerGlyph gives NaN, which must not reach the layout.
        opacities[static_cast<std::size_t>(Next)] = std::isfinite(fraction) ? fraction : 0.0f;
    }
    remaining_ = {range_.Start + Next, layout_->GlyphCount()};
    return Next == length;
}

GlyphRunSkipAnimation::GlyphRunSkipAnimation(RevealLayout& layout, GlyphRange range)
    : AnimationWithDuration(DurationMs, 0, false), layout_(&layout), empty_(range.Length() <= 0) {
    if (empty_) return;
    first_ = {range.Start, range.Start + 1};
    rest_ = {range.Start + 1, std::max(range.Start + 1, layout.GlyphCount())};
    // Read before the fade writes anything, so a half-revealed glyph carries on from its opacity:
    // from 0.4, half progress gives 0.7 while the rest stands at 0.5.
    FirstStart = layout.GetOpacities(first_.Start, first_.End)[0];
}

bool GlyphRunSkipAnimation::Advance() {
    if (empty_) return true;
    float e = EasedProgress();
    FirstValue = FirstStart + (1 - FirstStart) * e;
    RestValue = e;
    std::ranges::fill(layout_->GetOpacities(first_.Start, first_.End), FirstValue);
    std::ranges::fill(layout_->GetOpacities(rest_.Start, rest_.End), RestValue);
    return IsFinished();
}

TypewriterAnimation::TypewriterAnimation(RevealLayout& layout, std::int32_t firstRun, float timePerGlyph)
    : TimePerGlyph(timePerGlyph), layout_(&layout) {
    EnqueueGlyphRuns(firstRun);
}

void TypewriterAnimation::EnqueueGlyphRuns(std::int32_t firstRun) {
    const std::int32_t runCount = layout_->GlyphRunCount();
    for (std::int32_t i = std::max(firstRun, 0); i < runCount; ++i) {
        RevealRun run = layout_->GetGlyphRun(i);
        std::ranges::fill(layout_->GetOpacities(run.Start, run.End), 0.0f);
    }

    auto countNonBlank = [&](GlyphRange r) {
        std::int32_t n = 0;
        for (std::int32_t g = r.Start; g < r.End; ++g) n += layout_->IsBlankGlyph(g) ? 0 : 1;
        return n;
    };
    auto reveal = [&](GlyphRange r, float time) {
        return std::make_unique<GlyphRunRevealAnimation>(*layout_, r, time);
    };

    bool gathering = false;
    GlyphRange gathered;
    for (std::int32_t i = std::max(firstRun, 0); i < runCount; ++i) {
        RevealRun run = layout_->GetGlyphRun(i);
        bool rubyPair = (run.Flags & RevealRunRubyBase) != 0 && i + 1 < runCount &&
                        (layout_->GetGlyphRun(i + 1).Flags & RevealRunRubyText) != 0;
        if (rubyPair) {
            // The runs gathered so far go in before the pair, which keeps the queue in layout
            // order.
            if (gathering && gathered.Length() > 0) queue_.push_back({reveal(gathered, TimePerGlyph), nullptr});
            gathering = false;
            RevealRun ruby = layout_->GetGlyphRun(i + 1);
            GlyphRange baseRange{run.Start, run.End}, rubyRange{ruby.Start, ruby.End};
            // At 50 per glyph, two base glyphs and four ruby glyphs give the ruby 25 each, so both
            // sides take 100.
            std::int32_t baseGlyphs = countNonBlank(baseRange), rubyGlyphs = countNonBlank(rubyRange);
            // Both end together; a blank side would give 0 or ∞ per glyph, so then both run at the base pace.
            float rubyTime = baseGlyphs > 0 && rubyGlyphs > 0
                                 ? TimePerGlyph * static_cast<float>(baseGlyphs) / static_cast<float>(rubyGlyphs)
                                 : TimePerGlyph;
            queue_.push_back({reveal(baseRange, TimePerGlyph), reveal(rubyRange, rubyTime)});
            ++i;
            continue;
        }
        if (!gathering) {
            gathered = {run.Start, run.End};
            gathering = true;
        } else {
            gathered.End = run.End;
        }
    }
    if (gathering && gathered.Length() > 0) queue_.push_back({reveal(gathered, TimePerGlyph), nullptr});
}

bool TypewriterAnimation::UpdatePair(AnimationPair& pair, float dt) {
    bool running = pair.First->Update(dt);
    if (pair.Second && pair.Second->Update(dt)) running = true;
    return running;
}

bool TypewriterAnimation::Update(float dt) {
    if (!IsSkipped) {
        if (!queue_.empty() && !UpdatePair(queue_.front(), dt)) queue_.pop_front();
    } else {
        bool anyRunning = false;
        // UpdatePair stands left of the || so that each pair is updated even after another has
        // reported running.
        for (auto& pair : queue_) anyRunning = UpdatePair(pair, dt) || anyRunning;
        if (!anyRunning) queue_.clear();
    }
    // The base runs last, so a queue emptied above already counts as finished in this call.
    return Animation::Update(dt);
}

void TypewriterAnimation::Skip() {
    if (IsSkipped) return;
    auto skipOf = [&](const std::unique_ptr<Animation>& member) -> std::unique_ptr<Animation> {
        if (!member) return nullptr;
        GlyphRange remaining{0, 0};
        if (auto* r = dynamic_cast<GlyphRunRevealAnimation*>(member.get())) remaining = r->Remaining();
        return std::make_unique<GlyphRunSkipAnimation>(*layout_, remaining);
    };
    // Each unfinished range reaches to the layout's end, so the fades overlap; pairs update in
    // queue order and the later write stands.
    for (auto& pair : queue_) pair = AnimationPair{skipOf(pair.First), skipOf(pair.Second)};
    IsSkipped = true;
}

} // namespace kv::engine
