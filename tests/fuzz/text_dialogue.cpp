// libFuzzer target: dialogue markup parsed and flattened into segments over arbitrary UTF-8 text. The markup parser's
// documented exceptions are expected; every run must cover its slice of text.
#include "common/Errors.h"
#include "common/Utf.h"
#include "script/syntax/MarkupParser.h"
#include "text/Dialogue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string markup = kv::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    kv::text::FontSettings settings;
    settings.DefaultFont = {"VL Gothic", kv::text::FontStyle::Regular};
    settings.ItalicFont = kv::text::FontFaceKey{"VL Gothic", kv::text::FontStyle::Italic};
    settings.DefaultFontSize = kv::text::PtFontSize(1600);
    try {
        auto content = kv::script::MarkupParser::Parse(markup);
        kv::text::Dialogue dialogue = kv::text::Dialogue::Flattener().Flatten(*content, settings);
        for (const auto& segment : dialogue.Segments()) {
            if (segment->Kind() != kv::text::DialogueSegmentKind::Text) continue;
            for (const auto& run : static_cast<const kv::text::TextSegment&>(*segment).TextRuns()) {
                if (run.Text.IsEmpty() || run.HasRuby() == run.RubyText.IsEmpty()) std::abort();
            }
        }
    } catch (const kv::Exception&) {
        // Unsupported tags, repeated attributes, bad colours and deep nesting.
    }
    return 0;
}
