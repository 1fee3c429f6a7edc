/*
 * Rewrites the separators in a copy of the name, then checks it component by component. Case is
 * left as given, so callers that compare names lower them afterwards.
 */
#include "script/vm/ModuleName.h"

namespace kv::script {

std::optional<std::string> NormalizeModuleName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string out(name);
    for (char& c : out) {
        if (c == '\\') c = '/';
        if (c == '\0') return std::nullopt;
    }
    if (out.front() == '/') return std::nullopt;
    if (out.size() >= 2 && out[1] == ':') return std::nullopt; // drive prefix
    std::size_t start = 0;
    while (true) {
        const std::size_t end = out.find('/', start);
        const std::string_view part = std::string_view(out).substr(start, end == std::string::npos ? end : end - start);
        // Doubled and trailing slashes show up as an empty part: "a//b" and "a/" are both refused.
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

} // namespace kv::script
