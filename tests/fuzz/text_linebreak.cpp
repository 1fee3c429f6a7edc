// libFuzzer target: line breaking over arbitrary UTF-16 text (lone surrogates included). Breaks must rise strictly
// and end at the code point count.
#include "text/LineBreaker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    std::int32_t codePoints = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (pair) ++i;
        ++codePoints;
    }
    kv::text::LineBreaker breaker(text);
    std::int32_t last = 0;
    int count = 0;
    while (breaker.MoveNext()) {
        std::int32_t pos = breaker.Current().Position;
        if ((count > 0 || codePoints > 0) && pos <= last) std::abort();
        last = pos;
        ++count;
    }
    if (last != codePoints) std::abort();
    return 0;
}
