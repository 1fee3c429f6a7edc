/*
 * Finds the built-in function or constant that a UTF-16 name stands for. The alias table is
 * applied first, then the name is copied as ASCII into a small stack buffer, and the matching
 * parser gets a view of that copy. A name that cannot be copied gives nullopt.
 */
#include "script/compiler/BuiltInNames.h"

#include "common/Utf.h"

namespace kv::script {
namespace {

// Built-in names are short ASCII; anything else cannot match and must not be narrowed into a false match.
struct AsciiName {
    char Buffer[32];
    std::size_t Length = 0;
    std::string_view View() const { return {Buffer, Length}; }
};

bool ToAscii(std::u16string_view name, AsciiName& out) {
    // A name of exactly 32 characters still fits, because the length is kept apart and no
    // terminator is stored.
    if (name.size() > sizeof out.Buffer) return false;
    for (char16_t c : name) {
        if (c >= 0x80) return false;
        out.Buffer[out.Length++] = static_cast<char>(c);
    }
    return true;
}

} // namespace

std::u16string_view ApplyBuiltInAlias(std::u16string_view name) noexcept {
    // The comparison is exact, so "waite" comes back unchanged.
    if (name == u"Waitkey") return u"WaitKey";
    if (name == u"Wai" || name == u"Wat" || name == u"Waite") return u"Wait";
    if (name == u"Reqiest") return u"Request";
    return name;
}

std::optional<BuiltInFunction> LookupBuiltInFunction(std::u16string_view name) {
    AsciiName ascii;
    if (!ToAscii(ApplyBuiltInAlias(name), ascii)) return std::nullopt;
    return TryParseBuiltInFunction(ascii.View());
}

std::optional<BuiltInConstant> LookupBuiltInConstant(std::u16string_view name) {
    AsciiName ascii;
    if (!ToAscii(ApplyBuiltInAlias(name), ascii)) return std::nullopt;
    return TryParseBuiltInConstant(ascii.View());
}

} // namespace kv::script
