/*
 * Walks the text one code point at a time, mapping ASCII directly and passing the rest through
 * DecodeUtf8, the locale's table and AppendUtf8; malformed bytes therefore come out as U+FFFD.
 */
#include "common/LowerCase.h"

#include "common/Utf.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace kv {
namespace {

// Created once, on first use, and kept from then on. It is null when the locale cannot be created,
// and ToLower then leaves non-ASCII letters as they are.
locale_t Utf8Locale() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l;
    }();
    return locale;
}

} // namespace

std::string ToLower(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        auto c = static_cast<unsigned char>(utf8[pos]);
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : static_cast<char>(c));
            ++pos;
            continue;
        }
        char32_t cp = DecodeUtf8(utf8, pos);
        if (locale_t l = Utf8Locale()) cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), l));
        AppendUtf8(out, cp);
    }
    return out;
}

} // namespace kv
