/*
 * Splits a pattern into parts and matches it against entity paths. Parts hold offsets, not views,
 * so they remain usable when the query and its text are copied or moved. Up to two parts live
 * inline, and count_ tells Parts() which storage is current.
 */
#include "script/primitives/EntityQuery.h"

namespace kv::script {

EntityQuery EntityQuery::Parse(std::string_view text) {
    EntityQuery query;
    query.text_ = std::string(text);
    PathPartEnumerator parts(query.text_);
    while (parts.MoveNext()) {
        const PathPart& p = parts.Current();
        std::string_view t = parts.CurrentText();
        // The empty checks guard front() and back(); an empty part is kept with both flags false.
        query.Append(EntityQueryPart{p.Start, p.Length, p.End, p.IsLast, !t.empty() && t.front() == '@',
                                     !t.empty() && t.back() == '*'});
    }
    return query;
}

void EntityQuery::Append(const EntityQueryPart& part) {
    if (count_ < inline_.size()) {
        inline_[count_++] = part;
        return;
    }
    // Runs once, on the third part: the two inline parts are copied over first, so the heap then
    // holds the whole sequence in order.
    if (heap_.empty()) {
        heap_.reserve(4);
        heap_.assign(inline_.begin(), inline_.end());
    }
    heap_.push_back(part);
    ++count_;
}

std::span<const EntityQueryPart> EntityQuery::Parts() const noexcept {
    if (count_ <= inline_.size()) return std::span<const EntityQueryPart>(inline_.data(), count_);
    return heap_;
}

std::string_view EntityQuery::PartText(const EntityQueryPart& part) const noexcept {
    return std::string_view(text_).substr(static_cast<std::size_t>(part.Start), static_cast<std::size_t>(part.Length));
}

bool EntityQuery::HasWildcard() const noexcept {
    for (const auto& p : Parts())
        if (p.IsWildcard) return true;
    return false;
}

bool EntityQuery::PartMatches(std::string_view queryPart, std::string_view name) noexcept {
    if (!queryPart.empty() && queryPart.back() == '*') return name.starts_with(queryPart.substr(0, queryPart.size() - 1));
    return queryPart == name;
}

bool EntityQuery::Matches(std::string_view path) const noexcept {
    PathPartEnumerator names(path);
    for (const auto& part : Parts()) {
        if (!names.MoveNext()) return false;
        if (!PartMatches(PartText(part), names.CurrentText())) return false;
    }
    return !names.MoveNext();
}

} // namespace kv::script
