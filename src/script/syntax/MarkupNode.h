// The tree of one dialogue markup string. Each node calls the visitor method of its type; texts are UTF-16.
#pragma once

#include "script/primitives/KvColor.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::script {

class MarkupNodeVisitor;

class MarkupNode {
public:
    virtual ~MarkupNode() = default;
    virtual void Accept(MarkupNodeVisitor& visitor) const = 0;
};

using MarkupNodePtr = std::unique_ptr<MarkupNode>;

// A sequence of nodes: the whole text, or the children of an element.
class MarkupContent final : public MarkupNode {
public:
    void Accept(MarkupNodeVisitor& visitor) const override;
    std::vector<MarkupNodePtr> Children;
};

class MarkupText final : public MarkupNode {
public:
    explicit MarkupText(std::u16string text) : Text(std::move(text)) {}
    void Accept(MarkupNodeVisitor& visitor) const override;
    std::u16string Text;
};

// <voice name=.. src=.. mode=off>; absent attributes stay empty optionals.
class VoiceElement final : public MarkupNode {
public:
    void Accept(MarkupNodeVisitor& visitor) const override;
    std::optional<std::u16string> CharacterName;
    std::optional<std::u16string> FileName; // passed through as written: the consumer confines it to the content
    bool Stop = false;                      // mode "off"
};

class FontElement final : public MarkupNode {
public:
    void Accept(MarkupNodeVisitor& visitor) const override;
    MarkupContent Content;
    std::optional<float> Size; // points, as written; the rasteriser clamps it
    std::optional<KvColor> TextColor;
    std::optional<KvColor> OutlineColor;
};

class SpanElement final : public MarkupNode {
public:
    void Accept(MarkupNodeVisitor& visitor) const override;
    MarkupContent Content;
    std::optional<float> Size;
};

class RubyElement final : public MarkupNode {
public:
    void Accept(MarkupNodeVisitor& visitor) const override;
    MarkupContent Base;
    std::optional<std::u16string> RubyText;
};

class HaltElement final : public MarkupNode {
public:
    void Accept(MarkupNodeVisitor& visitor) const override;
};

class NoLinebreaksElement final : public MarkupNode {
public:
    void Accept(MarkupNodeVisitor& visitor) const override;
};

class ItalicElement final : public MarkupNode {
public:
    void Accept(MarkupNodeVisitor& visitor) const override;
    MarkupContent Content;
};

class LinebreakElement final : public MarkupNode {
public:
    void Accept(MarkupNodeVisitor& visitor) const override;
};

} // namespace kv::script
