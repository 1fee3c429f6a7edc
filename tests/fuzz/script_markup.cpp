// libFuzzer target: the dialogue markup parser over arbitrary UTF-8 text. Its documented exceptions are expected.
#include "common/Errors.h"
#include "common/Utf.h"
#include "script/syntax/MarkupNodeVisitor.h"
#include "script/syntax/MarkupParser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace kv::script;

namespace {

// Visits every node so that the whole tree is read back.
class Walker final : public MarkupNodeVisitor {
public:
    std::size_t count = 0;
    void VisitContent(const MarkupContent& c) override {
        for (const auto& child : c.Children) child->Accept(*this);
    }
    void VisitText(const MarkupText& t) override { count += t.Text.size(); }
    void VisitFont(const FontElement& f) override { VisitContent(f.Content); }
    void VisitSpan(const SpanElement& s) override { VisitContent(s.Content); }
    void VisitRuby(const RubyElement& r) override { VisitContent(r.Base); }
    void VisitItalic(const ItalicElement& i) override { VisitContent(i.Content); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text = kv::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        auto content = MarkupParser::Parse(text);
        Walker w;
        content->Accept(w);
    } catch (const kv::Exception&) {
        // Unsupported tags, repeated attributes, bad colours and deep nesting are reported this way.
    }
    return 0;
}
