// Walks a markup tree; every method does nothing by default.
#pragma once

#include "script/syntax/MarkupNode.h"

namespace kv::script {

// Lets a consumer act on chosen node types by overriding just their methods; no default descends
// into children, so an override that wants the nested nodes must call Accept on them itself, or
// they stay unvisited.
class MarkupNodeVisitor {
public:
    virtual ~MarkupNodeVisitor() = default;
    virtual void VisitContent(const MarkupContent&) {}
    virtual void VisitText(const MarkupText&) {}
    virtual void VisitVoice(const VoiceElement&) {}
    virtual void VisitFont(const FontElement&) {}
    virtual void VisitSpan(const SpanElement&) {}
    virtual void VisitRuby(const RubyElement&) {}
    virtual void VisitHalt(const HaltElement&) {}
    virtual void VisitNoLinebreaks(const NoLinebreaksElement&) {}
    virtual void VisitItalic(const ItalicElement&) {}
    virtual void VisitLinebreak(const LinebreakElement&) {}
};

} // namespace kv::script
