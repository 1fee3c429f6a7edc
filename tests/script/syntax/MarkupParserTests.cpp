/*
 * Parses dialogue markup and compares the resulting tree with a compact one-line text. Describe
 * converts the UTF-8 input to UTF-16, parses it and sends a visitor through the tree, which writes
 * each node and descends into its content. The table covers accepted markup, including malformed
 * values that are tolerated. The other tests cover input that must raise an exception: unsupported
 * tags, repeated attributes and nesting that is too deep.
 */
#include "common/Errors.h"
#include "common/Utf.h"
#include "script/syntax/MarkupNodeVisitor.h"
#include "script/syntax/MarkupParser.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace kv::script {
namespace {

// Writes a markup tree as a compact text: Text"..", Font(size,in,out){..}, Voice(name,src,stop), ...
class Describer final : public MarkupNodeVisitor {
public:
    // Grows over the whole visit, so each tree needs a fresh Describer.
    std::string out;

    // Writes no mark of its own, so children appear directly between the braces of the enclosing
    // element. This is also why the content of a U tag shows up as plain siblings.
    void VisitContent(const MarkupContent& c) override {
        for (const auto& child : c.Children) child->Accept(*this);
    }
    void VisitText(const MarkupText& t) override { out += "Text\"" + Utf16ToUtf8(t.Text) + "\""; }
    void VisitVoice(const VoiceElement& v) override {
        out += "Voice(" + Opt(v.CharacterName) + "," + Opt(v.FileName) + (v.Stop ? ",stop)" : ")");
    }
    void VisitFont(const FontElement& f) override {
        out += "Font(" + Num(f.Size) + "," + Col(f.TextColor) + "," + Col(f.OutlineColor) + "){";
        VisitContent(f.Content);
        out += "}";
    }
    void VisitSpan(const SpanElement& s) override {
        out += "Span(" + Num(s.Size) + "){";
        VisitContent(s.Content);
        out += "}";
    }
    void VisitRuby(const RubyElement& r) override {
        out += "Ruby(" + Opt(r.RubyText) + "){";
        VisitContent(r.Base);
        out += "}";
    }
    void VisitHalt(const HaltElement&) override { out += "Halt"; }
    void VisitNoLinebreaks(const NoLinebreaksElement&) override { out += "NoLinebreaks"; }
    void VisitItalic(const ItalicElement& i) override {
        out += "Italic{";
        VisitContent(i.Content);
        out += "}";
    }
    void VisitLinebreak(const LinebreakElement&) override { out += "BR"; }

private:
    // An absent value prints as "-", which keeps it apart from a value that is present but empty.
    static std::string Opt(const std::optional<std::u16string>& s) { return s ? Utf16ToUtf8(*s) : "-"; }
    static std::string Num(const std::optional<float>& f) { return f ? fmt::format("{}", *f) : "-"; }
    // Six padded digits keep leading zeros, so 00ff00 prints as 00FF00.
    static std::string Col(const std::optional<KvColor>& c) { return c ? fmt::format("{:06X}", c->ToRgb()) : "-"; }
};

std::string Describe(std::string_view markup) {
    auto content = MarkupParser::Parse(Utf8ToUtf16(markup));
    Describer d;
    content->Accept(d);
    return d.out;
}

struct MarkupCase {
    const char* name;
    const char* markup;
    const char* tree;
};

class MarkupTable : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTable, Tree) { EXPECT_EQ(Describe(GetParam().markup), GetParam().tree); }

// An '&' makes the next character literal, so "a&.b" gives "a.b", but inside pre it stays as
// written. A comment also takes the line breaks after it, which joins "ab" and "cd" into one text.
// An attribute value that cannot be read counts as absent and raises nothing: size=big prints "-".
// Tags left open at the end of the text are closed silently.
const MarkupCase Cases[] = {
    {"Escapes", "a&.b\\,c&x", "Text\"a.b,c&x\""},
    {"CommentInText", "ab// gone\n\ncd", "Text\"abcd\""},
    {"CommentLine", "// gone\n<BR>x", "BRText\"x\""},
    {"Font", "<FONT size=20>x</FONT>y", "Font(20,-,-){Text\"x\"}Text\"y\""},
    {"FontColours", "<FONT incolor=#FF0000 OUTCOLOR=00ff00>x</FONT>", "Font(-,FF0000,00FF00){Text\"x\"}"},
    {"FontColourConstant", "<FONT incolor=white>x</FONT>", "Font(-,FFFFFF,-){Text\"x\"}"},
    {"BadNumberIsAbsent", "<FONT size=big>x</FONT>", "Font(-,-,-){Text\"x\"}"},
    {"BadColourIsAbsent", "<FONT size=9 incolor=#GG0000 outcolor=nocolour>x</FONT>", "Font(9,-,-){Text\"x\"}"},
    {"QuotedValueAndBlankAttribute", "<FONT size=\"12.5\" bold>x</FONT>", "Font(12.5,-,-){Text\"x\"}"},
    {"Span", "<span value=30>a</span><SPAN>b</SPAN>", "Span(30){Text\"a\"}Span(-){Text\"b\"}"},
    {"Ruby", "<RUBY text=かんじ>漢字</RUBY>", "Ruby(かんじ){Text\"漢字\"}"},
    {"VoiceSwallowsLineBreaks", "<voice name=A src=a01 mode=off>\r\n\nHi", "Voice(A,a01,stop)Text\"Hi\""},
    {"VoicePlays", "<voice\nname=B\nsrc=v/b02>x", "Voice(B,v/b02)Text\"x\""},
    {"Markers", "a<BR>b<br><K><k><?>", "Text\"a\"BRText\"b\"BRHaltHaltNoLinebreaks"},
    {"Italic", "<I>x<i>y</i></I>", "Italic{Text\"x\"Italic{Text\"y\"}}"},
    {"UnderlineInlinesChildren", "a<U>b<BR></U>c", "Text\"a\"Text\"b\"BRText\"c\""},
    {"PreIsRaw", "<pre><FONT>&.</pre>x<PRE>y", "Text\"<FONT>&.\"Text\"x\"Text\"y\""},
    {"NestedSameName", "<FONT size=1>a<FONT size=2>b</FONT>c</FONT>", "Font(1,-,-){Text\"a\"Font(2,-,-){Text\"b\"}Text\"c\"}"},
    {"StrayCloseOpensItalic", "</I>x", "Italic{Text\"x\"}"},
    {"TagWithoutCloseAtEnd", "x<FONT size=3", "Text\"x\"Font(3,-,-){}"},
    {"Empty", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Markup, MarkupTable, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkupParser, ErrorTexts) {
    // Attribute names are compared without regard to case, and the message quotes the later
    // spelling. In the last row ten other attributes stand before the repeated one, so the check
    // must cover all earlier names and not just the neighbour. "Font" is refused although "FONT"
    // is known, so mixed case does not name a tag.
    const std::pair<const char*, const char*> rows[] = {
        {"<b>x</b>", "Markup tag 'b' is not yet supported."},
        {"<Font>x</Font>", "Markup tag 'Font' is not yet supported."},
        {"<FONT size=1 SIZE=2>x</FONT>", "Attribute 'SIZE' specified more than once."},
        {"<voice name=a Name=b>", "Attribute 'Name' specified more than once."},
        {"<FONT a b c d e f g h i j C>x</FONT>", "Attribute 'C' specified more than once."},
    };
    for (const auto& [markup, message] : rows) {
        try {
            MarkupParser::Parse(Utf8ToUtf16(markup));
            // Reached only when nothing was thrown; without it such a row would pass unnoticed.
            ADD_FAILURE() << markup;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(MarkupParser, DeepNestingRaises) {
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += "<I>";
    // Nesting must end in a FormatException before recursion can exhaust the stack. The second
    // half keeps the limit from being set too low: 100 open tags have to parse, so it lies
    // somewhere between 100 and 10000.
    EXPECT_THROW(MarkupParser::Parse(Utf8ToUtf16(deep)), FormatException);
    std::string fine;
    for (int i = 0; i < 100; ++i) fine += "<I>";
    EXPECT_NO_THROW(MarkupParser::Parse(Utf8ToUtf16(fine)));
}

} // namespace
} // namespace kv::script
