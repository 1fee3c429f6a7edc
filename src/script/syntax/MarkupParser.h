// Parses dialogue markup (FONT, SPAN, RUBY, voice, BR, K, ?, I, U, pre) into a MarkupContent tree.
// An unsupported tag, a repeated attribute or too deep nesting raise exceptions.
#pragma once

#include "common/SmallList.h"
#include "script/syntax/MarkupNode.h"
#include "script/syntax/TextScanner.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kv::script {

class MarkupParser : public TextScanner {
public:
    // Elements nested deeper than this raise a format error instead of recursing further.
    static constexpr int MaxDepth = 256;

    static std::unique_ptr<MarkupContent> Parse(std::u16string_view text);

private:
    using Attribute = std::pair<std::u16string, std::optional<std::u16string>>;
    using Attributes = SmallList<Attribute>;

    explicit MarkupParser(std::u16string_view text) : TextScanner(text) {}

    // Reads nodes into `content` until the end or "</closingName>" (exact case), which is consumed.
    void ParseContent(MarkupContent& content, std::u16string_view closingName);
    void ParseText(MarkupContent& content);
    void ParseTag(MarkupContent& content);
    Attributes ParseAttributes();
    bool SkipCommentLine();
    void SkipLineBreaks();

    static const std::optional<std::u16string>* Find(const Attributes& attributes, std::u16string_view name);
    static std::optional<float> Number(const Attributes& attributes, std::u16string_view name);
    static std::optional<KvColor> Color(const Attributes& attributes, std::u16string_view name);

    int depth_ = 0;
};

} // namespace kv::script
