/*
 * Parses markup, flattens it into a Dialogue and checks the segments and run styles that come out.
 * Flatten() does both steps for most tests; Describe() then turns a dialogue into one line of text
 * for the table of shapes, while RunAt() picks out single runs for the style tests. The last tests
 * cover ParseTextSegment, which accepts only markup that yields a single text segment, and the
 * range checks of TextSlice.
 */
#include "text/Dialogue.h"

#include "common/Errors.h"
#include "common/Utf.h"
#include "script/syntax/MarkupParser.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kv::text {
namespace {

const FontFaceKey Gothic{"VL Gothic", FontStyle::Regular};
const FontFaceKey GothicItalic{"VL Gothic", FontStyle::Italic};
const Vector4 White{1, 1, 1, 1};
const Vector4 Black{0, 0, 0, 1};

// Sizes count 64ths of a point, so 1600 is 25 points. The italic font and the outline colour are
// left unset unless asked for, which lets the tests check the fallbacks.
FontSettings Settings(bool italicFont = false, bool outline = false) {
    FontSettings s;
    s.DefaultFont = Gothic;
    if (italicFont) s.ItalicFont = GothicItalic;
    s.DefaultFontSize = PtFontSize(1600);
    s.DefaultTextColor = White;
    if (outline) s.DefaultOutlineColor = Black;
    return s;
}

Dialogue Flatten(std::u16string_view markup, const FontSettings& settings = Settings()) {
    auto content = script::MarkupParser::Parse(markup);
    return Dialogue::Flattener().Flatten(*content, settings);
}

std::string Escaped(std::u16string_view text) {
    std::string out;
    // Working byte by byte is sound here, because no byte of a multi-byte UTF-8 sequence equals a
    // line feed.
    for (char c : Utf16ToUtf8(text)) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// "T[a|b{ruby}]", "V(name,file,Play)", "M(Halt)" for each segment, separated by spaces.
std::string Describe(const Dialogue& dialogue) {
    std::string out;
    for (const auto& segment : dialogue.Segments()) {
        // The separator goes in front of each segment but the first, so an empty dialogue gives an
        // empty string.
        if (!out.empty()) out += ' ';
        // The kind decides which static_cast is valid, so each case may cast only to its own
        // segment type.
        switch (segment->Kind()) {
        case DialogueSegmentKind::Text: {
            out += "T[";
            bool first = true;
            for (const auto& run : static_cast<const TextSegment&>(*segment).TextRuns()) {
                if (!first) out += '|';
                first = false;
                out += Escaped(run.Text.View());
                if (run.HasRuby()) out += "{" + Escaped(run.RubyText.View()) + "}";
            }
            out += "]";
            break;
        }
        case DialogueSegmentKind::Voice: {
            const auto& voice = static_cast<const VoiceSegment&>(*segment);
            // An absent attribute prints as null, which keeps it apart from one that is present
            // but empty.
            out += "V(" + (voice.CharacterName() ? Escaped(*voice.CharacterName()) : "null") + "," +
                   (voice.FileName() ? Escaped(*voice.FileName()) : "null") + "," +
                   (voice.Action() == VoiceAction::Play ? "Play" : "Stop") + ")";
            break;
        }
        case DialogueSegmentKind::Marker:
            out += static_cast<const MarkerSegment&>(*segment).Marker() == MarkerKind::Halt ? "M(Halt)" : "M(NoLinebreaks)";
            break;
        }
    }
    return out;
}

// Nothing is checked: the segment must be a text segment and both indices must be in range. The
// reference points into the dialogue's segments, so callers keep the Dialogue in a local variable
// instead of passing a temporary.
const TextRun& RunAt(const Dialogue& dialogue, std::size_t segment, std::size_t run) {
    return static_cast<const TextSegment&>(*dialogue.Segments()[segment]).TextRuns()[run];
}

struct ShapeCase {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and has to be unique in the table.
    const char* name;
    std::u16string markup;
    const char* shape;
};

class DialogueShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(DialogueShape, FlattensIntoSegments) {
    EXPECT_EQ(Describe(Flatten(GetParam().markup)), GetParam().shape);
}

// A line break becomes a run of its own, while a halt or a voice ends the text segment. In
// VoiceFirst the line feed right after the voice tag is dropped, so the text is just "line". Ruby
// goes to the first run of its base only, and is discarded if its element closes before any text:
// in RubyEndsWithItsElement the "b" stays bare. Style elements start new runs within the same
// segment.
INSTANTIATE_TEST_SUITE_P(Markup, DialogueShape, testing::Values(
    ShapeCase{"Empty", u"", ""},
    ShapeCase{"PlainText", u"hello", "T[hello]"},
    ShapeCase{"LineBreakSplitsRuns", u"a<BR>b", "T[a|\\n|b]"},
    ShapeCase{"HaltSplitsSegments", u"a<K>b", "T[a] M(Halt) T[b]"},
    ShapeCase{"NoLinebreaksMarker", u"<?>a", "M(NoLinebreaks) T[a]"},
    ShapeCase{"VoiceFirst", u"<voice name=A src=a01>\nline", "V(A,a01,Play) T[line]"},
    ShapeCase{"VoiceStop", u"x<voice name=A src=a01 mode=off>", "T[x] V(A,a01,Stop)"},
    ShapeCase{"VoiceWithoutAttributes", u"<voice>", "V(null,null,Play)"},
    ShapeCase{"VoicePathKeptAsWritten", u"<voice src=../../x\\y>", "V(null,../../x\\y,Play)"},
    ShapeCase{"ElementsJoinOneSegment", u"a<FONT size=40>b</FONT><I>c</I><SPAN value=9>d</SPAN>e", "T[a|b|c|d|e]"},
    ShapeCase{"RubyOnOneRun", u"<RUBY text=kan>\u6F22</RUBY>x", "T[\u6F22{kan}|x]"},
    ShapeCase{"RubyOnlyOnFirstRunOfBase", u"<RUBY text=r>a<I>b</I></RUBY>", "T[a{r}|b]"},
    ShapeCase{"EmptyRubyText", u"<RUBY text=>a</RUBY>", "T[a]"},
    ShapeCase{"RubyWithoutText", u"<RUBY>a</RUBY>", "T[a]"},
    ShapeCase{"RubyEndsWithItsElement", u"<RUBY text=r></RUBY>b", "T[b]"},
    ShapeCase{"UnderlineInserted", u"<U>a</U>b", "T[a|b]"},
    ShapeCase{"MarkersBackToBack", u"<K><K>", "M(Halt) M(Halt)"},
    ShapeCase{"EmptyElementAddsNothing", u"<FONT size=3></FONT>", ""}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(DialogueTest, RemembersTheLastVoice) {
    Dialogue d = Flatten(u"<voice name=A src=a01>one<K><voice name=B src=b02>two");
    ASSERT_NE(d.LastVoice(), nullptr);
    EXPECT_EQ(*d.LastVoice()->CharacterName(), u"B");
    // The segments are voice, text, halt, voice, text, so index 3 is the second voice. Comparing
    // pointers shows that LastVoice() is that very segment and not a copy.
    EXPECT_EQ(d.LastVoice().get(), d.Segments()[3].get());
    EXPECT_EQ(Flatten(u"no voice").LastVoice(), nullptr);
}

TEST(DialogueTest, RunsTakeTheDefaultStyle) {
    Dialogue d = Flatten(u"abc");
    const TextRun& run = RunAt(d, 0, 0);
    EXPECT_EQ(run.Text.View(), u"abc");
    EXPECT_TRUE(run.RubyText.IsEmpty());
    EXPECT_EQ(run.Font, Gothic);
    EXPECT_EQ(run.Size, PtFontSize(1600));
    EXPECT_EQ(run.TextColor, White);
    EXPECT_EQ(run.Flags, TextRunFlags::None);
}

TEST(DialogueTest, NestedFontWithoutSizeFallsBackToTheDefaultSize) {
    // The four runs are x, y, z and w. Size 40 is 40 * 64 = 2560, but y gets the default 1600: an
    // inner FONT that names no size does not inherit the outer one.
    Dialogue d = Flatten(u"<FONT size=40>x<FONT incolor=#FF0000>y</FONT>z</FONT>w");
    EXPECT_EQ(RunAt(d, 0, 0).Size, PtFontSize(2560));
    EXPECT_EQ(RunAt(d, 0, 0).TextColor, White);
    EXPECT_EQ(RunAt(d, 0, 1).Size, PtFontSize(1600));
    EXPECT_EQ(RunAt(d, 0, 1).TextColor, (Vector4{1, 0, 0, 1}));
    // The outer element's style is back after the inner one, and the default after both.
    EXPECT_EQ(RunAt(d, 0, 2).Size, PtFontSize(2560));
    EXPECT_EQ(RunAt(d, 0, 2).TextColor, White);
    EXPECT_EQ(RunAt(d, 0, 3).Size, PtFontSize(1600));
}

TEST(DialogueTest, SpanSetsSizeAndKeepsColour) {
    // A value replaces the size and leaves the enclosing blue alone. Without a value the size goes
    // back to the default 1600, not to the enclosing 12 points, which would be 768.
    Dialogue d = Flatten(u"<FONT incolor=#0000FF size=12><SPAN value=30>a</SPAN><SPAN>b</SPAN></FONT>");
    EXPECT_EQ(RunAt(d, 0, 0).Size, PtFontSize(30 * 64));
    EXPECT_EQ(RunAt(d, 0, 0).TextColor, (Vector4{0, 0, 1, 1}));
    EXPECT_EQ(RunAt(d, 0, 1).Size, PtFontSize(1600));
}

TEST(DialogueTest, FractionalAndHugeSizesAreWholePoints) {
    // The fraction is cut off, not rounded: 20.9 becomes 20 points. The other two values do not
    // fit in 32 bits, so narrowing them before clamping would give some unrelated size.
    Dialogue d = Flatten(u"<FONT size=20.9>a</FONT><FONT size=99999999999>b</FONT><FONT size=-99999999999>c</FONT>");
    EXPECT_EQ(RunAt(d, 0, 0).Size, PtFontSize(20 * 64));
    // Clamped to the sizes a profile allows: FreeType refuses the extremes.
    EXPECT_EQ(RunAt(d, 0, 1).Size, PtFontSize(PtFontSize::MaxPoints * 64));
    EXPECT_EQ(RunAt(d, 0, 2).Size, PtFontSize(PtFontSize::MinPoints * 64));
}

TEST(DialogueTest, ColoursScaleBytesToUnitFloats) {
    Dialogue d = Flatten(u"<FONT incolor=#336699 outcolor=#FF8000>a</FONT>");
    const TextRun& run = RunAt(d, 0, 0);
    // The comparison is exact, so the expected values use the same float division by 255; 0x33 is
    // 51 / 255, about 0.2. The markup gives no alpha, and it comes out as 1.
    EXPECT_EQ(run.TextColor, (Vector4{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f}));
    EXPECT_EQ(run.OutlineColor, (Vector4{1.0f, 0x80 / 255.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(run.HasOutline());
}

TEST(DialogueTest, OutlineComesFromTheElementOrTheSettings) {
    struct Case {
        bool settingsOutline;
        std::u16string markup;
        bool hasOutline;
        Vector4 color;
    };
    // An element's own outline colour wins over the one in the settings, and it gives an outline
    // even where the settings have none. Setting only the text colour leaves the outline from the
    // settings in force.
    const Case cases[] = {
        {false, u"a", false, {}},
        {true, u"a", true, Black},
        {false, u"<FONT outcolor=#FF0000>a</FONT>", true, {1, 0, 0, 1}},
        {true, u"<FONT outcolor=#FF0000>a</FONT>", true, {1, 0, 0, 1}},
        {true, u"<FONT incolor=#FF0000>a</FONT>", true, Black},
    };
    for (const auto& c : cases) {
        Dialogue d = Flatten(c.markup, Settings(false, c.settingsOutline));
        const TextRun& run = RunAt(d, 0, 0);
        EXPECT_EQ(run.HasOutline(), c.hasOutline) << Utf16ToUtf8(c.markup);
        // The colour is compared only for outlined runs, so the empty colour in the first row is
        // never looked at.
        if (c.hasOutline) {
            EXPECT_EQ(run.OutlineColor, c.color) << Utf16ToUtf8(c.markup);
        }
    }
}

TEST(DialogueTest, ItalicUsesTheItalicFontOnlyWhenThereIsOne) {
    Dialogue with = Flatten(u"<I>a</I>b", Settings(true));
    EXPECT_EQ(RunAt(with, 0, 0).Font, GothicItalic);
    EXPECT_EQ(RunAt(with, 0, 1).Font, Gothic);
    Dialogue without = Flatten(u"<I>a</I>", Settings(false));
    EXPECT_EQ(RunAt(without, 0, 0).Font, Gothic);
    // The italic flag is all an I element changes: an enclosing FONT's size survives it.
    Dialogue nested = Flatten(u"<FONT size=40><I>a</I></FONT>", Settings(true));
    EXPECT_EQ(RunAt(nested, 0, 0).Font, GothicItalic);
    EXPECT_EQ(RunAt(nested, 0, 0).Size, PtFontSize(2560));
}

TEST(DialogueTest, RubyRunCarriesFlagAndText) {
    Dialogue d = Flatten(u"<RUBY text=\u304B\u3093\u3058>\u6F22\u5B57</RUBY>");
    const TextRun& run = RunAt(d, 0, 0);
    // Compares the whole flag value, so a stray outline flag would fail here as well. Both
    // characters share one run and thus one ruby text.
    EXPECT_EQ(run.Flags, TextRunFlags::HasRuby);
    EXPECT_EQ(run.RubyText.View(), u"\u304B\u3093\u3058");
    EXPECT_EQ(run.Text.View(), u"\u6F22\u5B57");
}

TEST(DialogueTest, SharedFlattenerStartsEachLineAfresh) {
    // The first line leaves a voice and a halt behind; neither may show up in the second, whose
    // last voice has to be null again.
    Dialogue first = Flatten(u"<voice name=A src=a>one<K>");
    Dialogue second = Flatten(u"two");
    EXPECT_EQ(Describe(second), "T[two]");
    EXPECT_EQ(second.LastVoice(), nullptr);
    // The first result is unaffected by reuse of the flattener.
    EXPECT_EQ(Describe(first), "V(A,a,Play) T[one] M(Halt)");
}

TEST(DialogueTest, ParseTextSegmentReturnsTheOneTextSegment) {
    auto segment = Dialogue::ParseTextSegment(u"a<BR><FONT size=10>b</FONT>", Settings());
    ASSERT_NE(segment, nullptr);
    // The break counts as a run, so the three are "a", the line feed and "b", and index 2 is the
    // one with 10 * 64 = 640.
    ASSERT_EQ(segment->TextRuns().size(), 3u);
    EXPECT_EQ(segment->TextRuns()[2].Text.View(), u"b");
    EXPECT_EQ(segment->TextRuns()[2].Size, PtFontSize(640));
}

TEST(DialogueTest, ParseTextSegmentRejectsOtherShapes) {
    // Covers no segment at all, text followed by another segment, and a single segment that is not
    // text. The last row has a non-ASCII character, to check that the message quotes the markup as
    // UTF-8.
    const std::u16string rejected[] = {u"", u"a<K>b", u"<K>", u"<voice name=A>", u"a<voice name=A>", u"<?>",
                                       u"\u3042<K>"};
    for (const auto& markup : rejected) {
        try {
            Dialogue::ParseTextSegment(markup, Settings());
            // ADD_FAILURE records the failure and goes on, so one accepted string does not hide
            // the others.
            ADD_FAILURE() << "accepted " << Utf16ToUtf8(markup);
        } catch (const InvalidOperationException& e) {
            EXPECT_EQ(std::string(e.what()), "Not a valid text segment: '" + Utf16ToUtf8(markup) + "'");
        }
    }
}

TEST(DialogueTest, MarkupErrorsPropagate) {
    try {
        // The parser's own exception must arrive unchanged, not turned into the "Not a valid text
        // segment" error.
        Dialogue::ParseTextSegment(u"<b>x</b>", Settings());
        ADD_FAILURE() << "accepted an unsupported tag";
    } catch (const NotSupportedException& e) {
        EXPECT_EQ(std::string(e.what()), "Markup tag 'b' is not yet supported.");
    }
    // Attribute names are compared without regard to case, so size and SIZE count as a duplicate.
    EXPECT_THROW(Dialogue::ParseTextSegment(u"<FONT size=1 SIZE=2>x</FONT>", Settings()), FormatException);
}

TEST(TextSliceTest, ChecksItsRange) {
    auto text = std::make_shared<const std::u16string>(u"abcdef");
    // The arguments are start and length. An empty slice at the very end, 6 and 0, is valid, but 4
    // and 3 would end at 7 in a text of six characters.
    EXPECT_EQ(TextSlice(text, 2, 3).View(), u"cde");
    EXPECT_EQ(TextSlice(text, 6, 0).View(), u"");
    EXPECT_THROW(TextSlice(text, 4, 3), ArgumentOutOfRangeException);
    EXPECT_THROW(TextSlice(text, -1, 1), ArgumentOutOfRangeException);
    EXPECT_THROW(TextSlice(text, 0, -1), ArgumentOutOfRangeException);
    EXPECT_THROW(TextSlice(nullptr, 0, 1), ArgumentOutOfRangeException);
    // Equality goes by the characters, not by the buffer they lie in.
    EXPECT_EQ(TextSlice(text, 0, 2), TextSlice(u"ab"));
}

} // namespace
} // namespace kv::text
