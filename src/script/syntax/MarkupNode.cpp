/*
 * Completes the double dispatch of the markup tree: a caller holding only a MarkupNode calls
 * Accept, and the node's real type picks the visitor method; the bodies sit here because the
 * header only forward-declares the visitor, whose full definition they need.
 */
#include "script/syntax/MarkupNode.h"

#include "script/syntax/MarkupNodeVisitor.h"

namespace kv::script {

void MarkupContent::Accept(MarkupNodeVisitor& v) const { v.VisitContent(*this); }
void MarkupText::Accept(MarkupNodeVisitor& v) const { v.VisitText(*this); }
void VoiceElement::Accept(MarkupNodeVisitor& v) const { v.VisitVoice(*this); }
void FontElement::Accept(MarkupNodeVisitor& v) const { v.VisitFont(*this); }
void SpanElement::Accept(MarkupNodeVisitor& v) const { v.VisitSpan(*this); }
void RubyElement::Accept(MarkupNodeVisitor& v) const { v.VisitRuby(*this); }
void HaltElement::Accept(MarkupNodeVisitor& v) const { v.VisitHalt(*this); }
void NoLinebreaksElement::Accept(MarkupNodeVisitor& v) const { v.VisitNoLinebreaks(*this); }
void ItalicElement::Accept(MarkupNodeVisitor& v) const { v.VisitItalic(*this); }
void LinebreakElement::Accept(MarkupNodeVisitor& v) const { v.VisitLinebreak(*this); }

} // namespace kv::script
