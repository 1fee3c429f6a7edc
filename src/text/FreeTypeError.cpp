/*
 * Turns FreeType error codes into sentences and exceptions, looking them up in a table built at
 * compile time from FreeType's own error list.
 */
#include "text/FreeTypeError.h"

#include "common/Errors.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cctype>

namespace kv::text {
namespace {

struct ErrorText {
    int Code;
    const char* Text;
};

// The table FreeType's error list expands to; its texts are lower-case phrases.
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
// The null text marks the end of the table, where the search stops.
#define FT_ERROR_END_LIST {0, nullptr}};
constexpr ErrorText kErrorTexts[] =
#include FT_ERRORS_H

} // namespace

std::string FreeTypeErrorText(int error) {
    // Drops the module number that some FreeType builds add to a code; an unknown code is still
    // reported whole.
    int base = FT_ERROR_BASE(error);
    for (const auto& entry : kErrorTexts) {
        if (entry.Text == nullptr) break;
        if (entry.Code != base) continue;
        std::string text = entry.Text;
        if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        return text + ".";
    }
    return "Unknown error " + std::to_string(error) + ".";
}

void ThrowFreeTypeError(int error) {
    throw FreeTypeException("FreeType error: " + FreeTypeErrorText(error), error);
}

} // namespace kv::text
