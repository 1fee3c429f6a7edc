/*
 * Reads one markup string by recursive descent. ParseContent sends each '<' to ParseTag and other
 * characters to ParseText; ParseTag reads the name and attributes, builds the element and calls
 * ParseContent again for its children, so one shared position runs through the whole tree. Sizes
 * and colours that do not read are dropped quietly, while the structural problems it detects throw
 * and abandon the partial tree. The depth counter is shared by the open tags and bounds the
 * recursion.
 */
#include "script/syntax/MarkupParser.h"

#include "common/AsciiCase.h"
#include "common/Errors.h"
#include "common/Utf.h"

#include <charconv>
#include <unordered_set>

namespace kv::script {

namespace {

bool IsTagBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x3000; }

struct DepthGuard {
    explicit DepthGuard(int& d) : depth(d) {
        if (++depth > MarkupParser::MaxDepth) {
            // A constructor that throws gets no destructor call, so the count is taken back here;
            // otherwise it would stay one too high.
            --depth;
            throw FormatException("Markup elements are nested too deeply.");
        }
    }
    ~DepthGuard() { --depth; }
    int& depth;
};

} // namespace

std::unique_ptr<MarkupContent> MarkupParser::Parse(std::u16string_view text) {
    MarkupParser parser(text);
    auto content = std::make_unique<MarkupContent>();
    // An empty closing name matches no end tag, so this outermost call reads to the end of the
    // text.
    parser.ParseContent(*content, {});
    return content;
}

void MarkupParser::SkipLineBreaks() {
    while (ConsumeLineBreak()) {}
}

bool MarkupParser::SkipCommentLine() {
    if (Peek() != '/' || Peek(1) != '/') return false;
    SkipToEndOfLine();
    // The line breaks after the comment go with it, so a comment on its own line leaves no blank
    // line in the text.
    SkipLineBreaks();
    return true;
}

void MarkupParser::ParseContent(MarkupContent& content, std::u16string_view closingName) {
    while (!AtEnd()) {
        if (SkipCommentLine()) continue;
        if (AtEnd()) break;
        if (Peek() == '<') {
            // For "FONT" the name is compared at pos_ + 2 and '>' is expected at pos_ + 6; the
            // jump of 3 + 4 = 7 is the length of "</FONT>". An element that is never closed ends
            // with the text, without an error.
            if (!closingName.empty() && Peek(1) == '/' && Matches(pos_ + 2, closingName) &&
                PeekAt(pos_ + 2 + static_cast<std::int32_t>(closingName.size())) == '>') {
                pos_ += 3 + static_cast<std::int32_t>(closingName.size());
                return;
            }
            ParseTag(content);
        } else {
            ParseText(content);
        }
    }
}

void MarkupParser::ParseText(MarkupContent& content) {
    std::u16string text;
    while (!AtEnd() && Peek() != '<') {
        int c = Peek();
        // An escape: '&' or '\' before '.' or ',' puts only the mark into the text. Before any
        // other character the two are ordinary text.
        if ((c == '&' || c == '\\') && (Peek(1) == '.' || Peek(1) == ',')) {
            text.push_back(static_cast<char16_t>(Peek(1)));
            pos_ += 2;
        } else if (c == '/' && Peek(1) == '/') {
            SkipToEndOfLine();
            SkipLineBreaks();
        } else {
            text.push_back(static_cast<char16_t>(c));
            ++pos_;
        }
    }
    if (!text.empty()) content.Children.push_back(std::make_unique<MarkupText>(std::move(text)));
}

// Starts after the tag name and consumes the closing '>'. A bare name gets no value, while name=""
// gets an empty one, a difference Find passes on to its callers. A '>' inside quotes belongs to
// the value.
MarkupParser::Attributes MarkupParser::ParseAttributes() {
    Attributes attributes;
    std::unordered_set<std::u16string> seen;
    for (;;) {
        while (IsTagBlank(Peek())) ++pos_;
        if (AtEnd()) break; // a tag left open at the end of the text
        if (Peek() == '>') {
            ++pos_;
            break;
        }
        const std::int32_t nameStart = pos_;
        while (!AtEnd() && !IsTagBlank(Peek()) && Peek() != '=' && Peek() != '>') ++pos_;
        std::u16string name(text_.substr(static_cast<std::size_t>(nameStart), static_cast<std::size_t>(pos_ - nameStart)));
        std::optional<std::u16string> value;
        if (Peek() == '=') {
            ++pos_;
            std::int32_t valueStart = pos_;
            if (Peek() == '"') {
                valueStart = ++pos_;
                while (!AtEnd() && Peek() != '"') ++pos_;
                value.emplace(text_.substr(static_cast<std::size_t>(valueStart), static_cast<std::size_t>(pos_ - valueStart)));
                if (!AtEnd()) ++pos_;
            } else {
                while (!AtEnd() && !IsTagBlank(Peek()) && Peek() != '>') ++pos_;
                value.emplace(text_.substr(static_cast<std::size_t>(valueStart), static_cast<std::size_t>(pos_ - valueStart)));
            }
        }
        // Tags carry a handful of attributes; a set takes over only for long lists, which would be quadratic.
        bool repeated = false;
        if (attributes.Count() < 8) {
            for (const auto& a : attributes.AsSpan()) repeated = repeated || EqualsIgnoreAsciiCase(a.first, name);
        } else {
            // On the ninth attribute the set is still empty and takes in the eight names already
            // checked; from then on each insert both tests a name and records it. Names are
            // lowered because the linear check ignores case too.
            if (seen.empty())
                for (const auto& a : attributes.AsSpan()) seen.insert(ToLowerAscii(a.first));
            repeated = !seen.insert(ToLowerAscii(name)).second;
        }
        if (repeated) throw FormatException("Attribute '" + Utf16ToUtf8(name) + "' specified more than once.");
        attributes.Add({std::move(name), std::move(value)});
    }
    return attributes;
}

// Null means the attribute is not there; a pointer to an empty optional means it was written
// without a value. The pointer leads into `attributes` and lasts only as long as that list.
const std::optional<std::u16string>* MarkupParser::Find(const Attributes& attributes, std::u16string_view name) {
    for (const auto& a : attributes.AsSpan())
        if (EqualsIgnoreAsciiCase(a.first, name)) return &a.second;
    return nullptr;
}

std::optional<float> MarkupParser::Number(const Attributes& attributes, std::u16string_view name) {
    auto* v = Find(attributes, name);
    if (!v || !*v) return std::nullopt;
    std::string ascii;
    for (char16_t c : **v) {
        if (c > 0x7F) return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    float value = 0;
    auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::fixed);
    // The whole value must be a number: "12" reads as 12, while "12pt" and "1e3" stop early at a
    // letter and give no value.
    if (ascii.empty() || ec != std::errc() || ptr != ascii.data() + ascii.size()) return std::nullopt;
    return value;
}

std::optional<KvColor> MarkupParser::Color(const Attributes& attributes, std::u16string_view name) {
    auto* v = Find(attributes, name);
    if (!v || !*v) return std::nullopt;
    // A colour that does not read is left out, as a size that does not read is.
    try {
        return KvColor::FromText(Utf16ToUtf8(**v));
    } catch (const ArgumentException&) {
        return std::nullopt;
    }
}

void MarkupParser::ParseTag(MarkupContent& content) {
    // Held until the children are read, so depth_ is the number of tags open at this point.
    DepthGuard guard(depth_);
    ++pos_; // '<'
    while (Peek() == '/') ++pos_;
    const std::int32_t nameStart = pos_;
    while (!AtEnd() && !IsTagBlank(Peek()) && Peek() != '>') ++pos_;
    const std::u16string name(text_.substr(static_cast<std::size_t>(nameStart), static_cast<std::size_t>(pos_ - nameStart)));
    Attributes attributes = ParseAttributes();

    if (name == u"FONT") {
        auto e = std::make_unique<FontElement>();
        e->Size = Number(attributes, u"size");
        e->TextColor = Color(attributes, u"incolor");
        e->OutlineColor = Color(attributes, u"outcolor");
        ParseContent(e->Content, name);
        content.Children.push_back(std::move(e));
    } else if (name == u"SPAN" || name == u"span") {
        auto e = std::make_unique<SpanElement>();
        e->Size = Number(attributes, u"value");
        ParseContent(e->Content, name);
        content.Children.push_back(std::move(e));
    } else if (name == u"RUBY") {
        auto e = std::make_unique<RubyElement>();
        if (auto* t = Find(attributes, u"text")) e->RubyText = *t;
        ParseContent(e->Base, name);
        content.Children.push_back(std::move(e));
    } else if (name == u"voice") {
        auto e = std::make_unique<VoiceElement>();
        if (auto* v = Find(attributes, u"name")) e->CharacterName = *v;
        if (auto* v = Find(attributes, u"src")) e->FileName = *v;
        if (auto* v = Find(attributes, u"mode")) e->Stop = *v && **v == u"off";
        // Line breaks after a voice tag are dropped, so one on its own line adds no empty line to
        // the dialogue.
        SkipLineBreaks();
        content.Children.push_back(std::move(e));
    } else if (name == u"BR" || name == u"br") {
        content.Children.push_back(std::make_unique<LinebreakElement>());
    } else if (name == u"K" || name == u"k") {
        content.Children.push_back(std::make_unique<HaltElement>());
    } else if (name == u"?") {
        content.Children.push_back(std::make_unique<NoLinebreaksElement>());
    } else if (name == u"I" || name == u"i") {
        auto e = std::make_unique<ItalicElement>();
        ParseContent(e->Content, name);
        content.Children.push_back(std::move(e));
    } else if (name == u"U" || name == u"u") {
        // No element of its own: the children take its place.
        MarkupContent inner;
        ParseContent(inner, name);
        for (auto& child : inner.Children) content.Children.push_back(std::move(child));
    } else if (name == u"pre" || name == u"PRE") {
        // Everything up to the end tag becomes one text node as it stands: tags, comments and
        // escapes are not read. Without an end tag the rest of the text is taken; otherwise the 6
        // skipped characters are "</pre>".
        const std::int32_t start = pos_;
        while (!AtEnd() && !Matches(pos_, u"</pre>") && !Matches(pos_, u"</PRE>")) ++pos_;
        content.Children.push_back(std::make_unique<MarkupText>(
            std::u16string(text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(pos_ - start)))));
        if (!AtEnd()) pos_ += 6;
    } else {
        throw NotSupportedException("Markup tag '" + Utf16ToUtf8(name) + "' is not yet supported.");
    }
}

} // namespace kv::script
