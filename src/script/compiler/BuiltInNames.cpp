#include "script/compiler/BuiltInNames.h"

#include "common/Utf.h"

namespace kv::script {
namespace {

// Names are ASCII; anything else cannot match and must not be narrowed into a false match.
bool ToAscii(std::u16string_view name, std::string& out) {
    out.clear();
    out.reserve(name.size());
    for (char16_t c : name) {
        if (c >= 0x80) return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

} // namespace

std::u16string_view ApplyBuiltInAlias(std::u16string_view name) noexcept {
    if (name == u"Waitkey") return u"WaitKey";
    if (name == u"Wai" || name == u"Wat" || name == u"Waite") return u"Wait";
    if (name == u"Reqiest") return u"Request";
    return name;
}

std::optional<BuiltInFunction> LookupBuiltInFunction(std::u16string_view name) {
    std::string ascii;
    if (!ToAscii(ApplyBuiltInAlias(name), ascii)) return std::nullopt;
    return TryParseBuiltInFunction(ascii);
}

std::optional<BuiltInConstant> LookupBuiltInConstant(std::u16string_view name) {
    std::string ascii;
    if (!ToAscii(ApplyBuiltInAlias(name), ascii)) return std::nullopt;
    return TryParseBuiltInConstant(ascii);
}

} // namespace kv::script
