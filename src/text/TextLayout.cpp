#include "text/TextLayout.h"

#include "common/Checked.h"
#include "common/Errors.h"
#include "common/Utf.h"
#include "text/FontData.h"
#include "text/GlyphRasterizer.h"
#include "text/LineBreaker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace kv::text {

namespace {

enum class GlyphKind : std::uint8_t { Plain = 0, RubyBase = 1, RubyText = 2 };

constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr std::size_t NoRun = static_cast<std::size_t>(-1);

bool IsControl(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }

// The White_Space property.
bool IsWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Halves to even, as the layout has always rounded.
float RoundEven(float value) { return std::nearbyint(value); }

// The lowest bitmap row below the baseline.
std::int32_t DescentOf(const GlyphDimensions& d) {
    std::int64_t descent = static_cast<std::int64_t>(d.Height) - d.Top - 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(descent, INT32_MIN, INT32_MAX));
}

// One code point of a run with a glyph: its glyph, measurements, kind and position within its word (x from the
// word's start, y from the baseline; for ruby text from the ruby baseline).
struct Character {
    std::uint32_t GlyphIndex = 0;
    GlyphDimensions Dimensions;
    GlyphKind Kind = GlyphKind::Plain;
    bool Blank = false;
    Vector2 Position;
};

// The characters up to and including a break opportunity; a ruby base with its ruby text is one word.
struct Word {
    std::size_t Run = NoRun;
    std::size_t Begin = 0, End = 0; // its characters in the builder's buffer: base characters, then ruby characters
    float X = 0;                       // on its line, once placed
    float Advance = 0;
    float Width = 0; // without trailing white space (inside a ruby base spaces count)
    float Left = Infinity, Right = -Infinity; // visible extent from the word's start
    bool HasBase = false;
    std::int32_t MaxTop = 0, MaxDescent = 0;
    bool HasRuby = false;
    std::int32_t RubyTop = 0;
    VerticalMetrics Metrics;
    bool HardBreak = false;

    void AddBitmapExtent(float x, std::uint32_t width) {
        if (width == 0) return;
        Left = std::min(Left, x);
        Right = std::max(Right, x + static_cast<float>(width));
    }
    // The visible advance counts as far as the bitmaps do.
    void CloseExtent() {
        if (Width > 0) Right = std::max(Right, Width);
    }
};

// The decoded code points of one text with the break that follows each: -1 none, else the LineBreakKind.
void Decode(std::u16string_view text, std::vector<char32_t>& codePoints, std::vector<std::int8_t>& breakAfter) {
    codePoints.clear();
    for (std::size_t pos = 0; pos < text.size();) codePoints.push_back(DecodeUtf16(text, pos));
    breakAfter.assign(codePoints.size(), -1);
    LineBreaker breaker(text);
    while (breaker.MoveNext()) {
        const LineBreak& b = breaker.Current();
        if (b.Position > 0 && static_cast<std::size_t>(b.Position) <= codePoints.size())
            breakAfter[static_cast<std::size_t>(b.Position) - 1] = static_cast<std::int8_t>(b.Kind);
    }
}

// Whole points times the multiplier, truncated to whole points, in 26.6.
PtFontSize RubySize(PtFontSize base, float multiplier) {
    float points = static_cast<float>(base.Value >> 6) * multiplier;
    std::int64_t whole = SaturatingTruncate<std::int32_t>(points);
    return PtFontSize(static_cast<std::int32_t>(std::clamp<std::int64_t>(whole * 64, INT32_MIN, INT32_MAX)));
}

} // namespace

// The state of one Append: the line being filled and where it goes.
struct TextLayout::Builder {
    Builder(TextLayout& layout, std::span<const TextRun> runs) : Layout(layout), Runs(runs) {}

    TextLayout& Layout;
    std::span<const TextRun> Runs;
    std::vector<Word> Words;  // on the line being filled
    std::vector<Character> Characters; // of those words, then of the word being built
    bool Continues = false;   // the line being filled is the layout's last line, continued at the pen
    float StartX = 0;
    float X = 0;
    std::size_t LastRunKeyRun = NoRun; // the run and kind of the last glyph run this append made
    GlyphKind LastRunKeyKind = GlyphKind::Plain;

    // Puts a word on the line, wrapping first when it does not fit; false when the layout must stop.
    bool Place(Word& word) {
        for (;;) {
            // A word of white space alone always fits: it hangs past the edge rather than opening a line.
            bool fits = word.Width == 0 || X + word.Width <= static_cast<float>(Layout.maxWidth_);
            if (fits) {
                word.X = X;
                X += word.Advance;
                bool hard = word.HardBreak;
                Words.push_back(std::move(word));
                return hard ? Commit(true) : true;
            }
            // Too wide for an empty line of its own.
            if (Words.empty() && !Continues && X == 0) return false;
            std::size_t consumed = Words.empty() ? 0 : Words.back().End;
            if (!Commit(false)) return false;
            word.Begin -= consumed;
            word.End -= consumed;
        }
    }

    // Places the line being filled and opens a new one at x = 0; false when it would pass the maximum height.
    bool Commit(bool hard) {
        std::vector<Line>& lines = Layout.lines_;
        if (Words.empty()) {
            // The continued line ends as it was.
            Continues = false;
            StartX = X = 0;
            return true;
        }
        Line line;
        float y;
        if (Continues) {
            line = lines.back();
            y = line.Y;
        } else {
            y = Layout.pen_.Y;
            if (!lines.empty()) y += Layout.fixedLineHeight_ ? *Layout.fixedLineHeight_ : lines.back().Metrics.LineHeight;
            line.Y = y;
            line.Left = StartX;
            line.Right = StartX;
            line.Metrics = Words.front().Metrics;
            line.Glyphs = {static_cast<std::uint32_t>(Layout.glyphs_.size()),
                           static_cast<std::uint32_t>(Layout.glyphs_.size())};
        }
        bool hadBase = Continues && line.Glyphs.Length() > 0 && HasBaseGlyphs(line);
        for (const Word& w : Words) {
            if (w.Metrics.LineHeight > line.Metrics.LineHeight) line.Metrics = w.Metrics;
            if (w.HasBase) {
                line.MaxAscent = hadBase ? std::max(line.MaxAscent, w.MaxTop) : w.MaxTop;
                line.MaxDescent = hadBase ? std::max(line.MaxDescent, w.MaxDescent) : w.MaxDescent;
                hadBase = true;
            }
            if (w.HasRuby) {
                line.RubyHeight = line.HasRuby ? std::max(line.RubyHeight, w.RubyTop) : w.RubyTop;
                line.HasRuby = true;
            }
            if (w.Left != Infinity) line.Left = std::min(line.Left, w.X + w.Left);
            if (w.Right != -Infinity) line.Right = std::max(line.Right, w.X + w.Right);
        }
        float height = Layout.fixedLineHeight_ ? *Layout.fixedLineHeight_ : line.Metrics.LineHeight;
        if (y + height > static_cast<float>(Layout.maxHeight_)) return false;

        float baseline = line.Metrics.Ascender;
        if (Continues && baseline != line.BaselineOffset) {
            // A taller font arrived: what is already on the line moves down. Ruby stays above the line's top.
            float delta = baseline - line.BaselineOffset;
            for (std::uint32_t i = line.Glyphs.Start; i < line.Glyphs.End; ++i) {
                if (Layout.kinds_[i] != static_cast<std::uint8_t>(GlyphKind::RubyText)) Layout.glyphs_[i].Position.Y += delta;
            }
        }
        line.BaselineOffset = baseline;
        float rubyBaseline = y - 2; // 2 pixels above the line's top edge (pen y + baseline - ascender)
        for (const Word& w : Words) {
            for (std::size_t i = w.Begin; i < w.End; ++i) {
                const Character& c = Characters[i];
                Vector2 position{w.X + c.Position.X,
                                 (c.Kind == GlyphKind::RubyText ? rubyBaseline : y + baseline) + c.Position.Y};
                Emit(w.Run, c, position);
            }
        }
        line.Glyphs.End = static_cast<std::uint32_t>(Layout.glyphs_.size());
        line.PenX = X;
        line.HardBreak = hard;
        if (Continues) Layout.UpdateLastLine(line);
        else Layout.AddLine(line);
        Layout.pen_ = {X, y};

        Characters.erase(Characters.begin(), Characters.begin() + static_cast<std::ptrdiff_t>(Words.back().End));
        Words.clear();
        Continues = false;
        StartX = X = 0;
        return true;
    }

    bool HasBaseGlyphs(const Line& line) const {
        for (std::uint32_t i = line.Glyphs.Start; i < line.Glyphs.End; ++i) {
            if (Layout.kinds_[i] != static_cast<std::uint8_t>(GlyphKind::RubyText)) return true;
        }
        return false;
    }

    void Emit(std::size_t runIndex, const Character& c, Vector2 position) {
        auto& glyphs = Layout.glyphs_;
        auto& runs = Layout.glyphRuns_;
        auto index = static_cast<std::uint32_t>(glyphs.size());
        glyphs.push_back({c.GlyphIndex, c.Blank ? PositionedGlyph::BlankFlag : std::uint8_t{0}, position});
        Layout.opacities_.push_back(1.0f);
        Layout.kinds_.push_back(static_cast<std::uint8_t>(c.Kind));
        if (runIndex == LastRunKeyRun && c.Kind == LastRunKeyKind && !runs.empty() && runs.back().Glyphs.End == index) {
            runs.back().Glyphs.End = index + 1;
            return;
        }
        const TextRun& run = Runs[runIndex];
        GlyphRun glyphRun;
        glyphRun.Font = run.Font;
        glyphRun.Size = run.Size;
        glyphRun.TextColor = run.TextColor;
        glyphRun.OutlineColor = run.OutlineColor;
        switch (c.Kind) {
        case GlyphKind::Plain:
            glyphRun.Flags = run.HasOutline() ? GlyphRunFlags::Outline : GlyphRunFlags::None;
            break;
        case GlyphKind::RubyBase:
            glyphRun.Flags = run.HasOutline() ? GlyphRunFlags::RubyBase | GlyphRunFlags::Outline : GlyphRunFlags::RubyBase;
            break;
        case GlyphKind::RubyText:
            glyphRun.Size = RubySize(run.Size, Layout.rubySizeMultiplier_);
            glyphRun.Flags = GlyphRunFlags::RubyText;
            break;
        }
        glyphRun.Glyphs = {index, index + 1};
        runs.push_back(glyphRun);
        LastRunKeyRun = runIndex;
        LastRunKeyKind = c.Kind;
    }
};

namespace {
std::uint64_t NextContentId() {
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}
} // namespace

TextLayout::TextLayout(std::optional<std::uint32_t> maxWidth, std::optional<std::uint32_t> maxHeight,
                       std::optional<float> fixedLineHeight, float rubySizeMultiplier)
    : maxWidth_(maxWidth.value_or(NoLimit)), maxHeight_(maxHeight.value_or(NoLimit)),
      fixedLineHeight_(fixedLineHeight), rubySizeMultiplier_(rubySizeMultiplier), layoutId_(NextContentId()) {
    Clear();
}

void TextLayout::Clear() {
    contentId_ = NextContentId();
    glyphs_.clear();
    opacities_.clear();
    kinds_.clear();
    glyphRuns_.clear();
    lines_.clear();
    pen_ = {0, 0};
    constexpr float largest = std::numeric_limits<float>::max();
    bounds_ = {largest, largest, -Infinity, -Infinity};
    settledBounds_ = bounds_;
}

void TextLayout::Append(GlyphRasterizer& rasterizer, std::span<const TextRun> runs) {
    if (runs.empty()) return;
    contentId_ = NextContentId();
    Builder builder(*this, runs);
    if (!lines_.empty() && !lines_.back().HardBreak) {
        builder.Continues = true;
        builder.StartX = builder.X = pen_.X;
    }

    std::vector<char32_t> codePoints;
    std::vector<std::int8_t> breakAfter;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const TextRun& run = runs[r];
        FontData& font = rasterizer.GetFont(run.Font);
        VerticalMetrics metrics = font.GetVerticalMetrics(run.Size);
        bool ruby = run.HasRuby();

        Word word;
        auto startWord = [&] {
            word = Word{};
            word.Run = r;
            word.Begin = word.End = builder.Characters.size();
            word.Metrics = metrics;
        };
        startWord();
        Decode(run.Text.View(), codePoints, breakAfter);
        for (std::size_t i = 0; i < codePoints.size(); ++i) {
            char32_t cp = codePoints[i];
            if (!IsControl(cp)) {
                Character c;
                c.GlyphIndex = font.GetGlyphIndex(cp);
                c.Dimensions = font.GetGlyphDimensions(c.GlyphIndex, run.Size);
                c.Kind = ruby ? GlyphKind::RubyBase : GlyphKind::Plain;
                c.Blank = IsWhiteSpace(cp);
                c.Position = {word.Advance + static_cast<float>(c.Dimensions.Left), static_cast<float>(-c.Dimensions.Top)};
                if (!c.Blank) word.AddBitmapExtent(c.Position.X, c.Dimensions.Width);
                word.MaxTop = word.HasBase ? std::max(word.MaxTop, c.Dimensions.Top) : c.Dimensions.Top;
                word.MaxDescent = word.HasBase ? std::max(word.MaxDescent, DescentOf(c.Dimensions)) : DescentOf(c.Dimensions);
                word.HasBase = true;
                word.Advance += c.Dimensions.Advance;
                if (!c.Blank || ruby) word.Width = word.Advance;
                builder.Characters.push_back(c);
            }
            // A ruby base is one word with its ruby text: only its end counts as a break.
            bool last = i + 1 == codePoints.size();
            if (breakAfter[i] < 0 || (ruby && !last)) continue;
            word.HardBreak = breakAfter[i] == static_cast<std::int8_t>(LineBreakKind::Hard);
            if (ruby) break;
            word.End = builder.Characters.size();
            word.CloseExtent();
            if (!builder.Place(word)) return;
            startWord();
        }
        if (!ruby) continue;

        // Ruby text at the ruby size, spread over the base in equal cells or overhanging it equally on both sides.
        PtFontSize rubySize = RubySize(run.Size, rubySizeMultiplier_);
        std::size_t rubyStart = builder.Characters.size();
        float rubyAdvance = 0;
        float rubyWidth = 0;
        Decode(run.RubyText.View(), codePoints, breakAfter);
        for (char32_t cp : codePoints) {
            if (IsControl(cp)) continue;
            Character c;
            c.GlyphIndex = font.GetGlyphIndex(cp);
            c.Dimensions = font.GetGlyphDimensions(c.GlyphIndex, rubySize);
            c.Kind = GlyphKind::RubyText;
            c.Blank = IsWhiteSpace(cp);
            c.Position = {rubyAdvance, static_cast<float>(-c.Dimensions.Top)};
            rubyAdvance += c.Dimensions.Advance;
            if (!c.Blank) rubyWidth = rubyAdvance;
            word.RubyTop = word.HasRuby ? std::max(word.RubyTop, c.Dimensions.Top) : c.Dimensions.Top;
            word.HasRuby = true;
            builder.Characters.push_back(c);
        }
        word.End = builder.Characters.size();
        std::size_t rubyCount = word.End - rubyStart;
        float baseWidth = word.Advance;
        if (rubyCount > 0) {
            bool spread = rubyWidth <= baseWidth;
            float cell = std::floor(baseWidth / static_cast<float>(rubyCount));
            float start = spread ? 0 : -RoundEven((rubyWidth - baseWidth) / 2);
            for (std::size_t k = 0; k < rubyCount; ++k) {
                Character& c = builder.Characters[rubyStart + k];
                if (spread) {
                    c.Position.X = static_cast<float>(k) * cell + std::floor(cell / 2) -
                                   RoundEven(static_cast<float>(c.Dimensions.Width) / 2);
                } else {
                    c.Position.X = start + c.Position.X + static_cast<float>(c.Dimensions.Left);
                }
                if (!c.Blank) word.AddBitmapExtent(c.Position.X, c.Dimensions.Width);
            }
        }
        word.CloseExtent();
        if (word.End > word.Begin || word.HardBreak) {
            if (!builder.Place(word)) return;
        }
    }
    if (!builder.Words.empty()) builder.Commit(false);
}

std::span<float> TextLayout::GetOpacities(RangeIndex start, RangeIndex end) {
    auto count = static_cast<std::int64_t>(opacities_.size());
    auto resolve = [count](RangeIndex index) {
        return index.IsFromEnd ? count - index.Value : static_cast<std::int64_t>(index.Value);
    };
    std::int64_t from = resolve(start);
    std::int64_t to = resolve(end);
    if (start.Value < 0 || from < 0 || from > count) throw ArgumentOutOfRangeException("start");
    if (end.Value < 0 || to < from || to > count) throw ArgumentOutOfRangeException("end");
    return std::span<float>(opacities_).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

std::optional<TextLayout::BoundingBox> TextLayout::BoxOf(const Line& line) const {
    if (line.Glyphs.IsEmpty()) return std::nullopt;
    float top = line.Y + line.BaselineOffset - static_cast<float>(line.MaxAscent);
    if (line.HasRuby) top -= static_cast<float>(line.RubyHeight) + 2;
    float bottom = line.Y + (fixedLineHeight_ ? *fixedLineHeight_
                                              : line.BaselineOffset + static_cast<float>(line.MaxDescent) + 1);
    return BoundingBox{line.Left, top, line.Right - line.Left, bottom - top};
}

TextLayout::BoundingBox TextLayout::Union(const BoundingBox& box, const BoundingBox& other) {
    float left = std::min(box.X, other.X);
    float top = std::min(box.Y, other.Y);
    float right = std::max(box.X + box.Width, other.X + other.Width);
    float bottom = std::max(box.Y + box.Height, other.Y + other.Height);
    return {left, top, right - left, bottom - top};
}

void TextLayout::AddLine(const Line& line) {
    if (!lines_.empty()) {
        if (auto box = BoxOf(lines_.back())) settledBounds_ = Union(settledBounds_, *box);
    }
    lines_.push_back(line);
    UpdateLastLine(line);
}

void TextLayout::UpdateLastLine(const Line& line) {
    lines_.back() = line;
    auto box = BoxOf(line);
    bounds_ = box ? Union(settledBounds_, *box) : settledBounds_;
}

} // namespace kv::text
