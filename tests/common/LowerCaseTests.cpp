#include "common/LowerCase.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(LowerCase, MapsAsciiAndOtherScriptsOneToOne) {
    struct Row { const char* in; const char* out; };
    const Row rows[] = {
        {"BG/Sky_01.PNG", "bg/sky_01.png"},
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "\xEF\xBD\x81\xEF\xBD\x82"}, // full-width A B
        {"\xD0\x96", "\xD0\xB6"},                                 // Cyrillic Zhe
        {"\xCE\xA3", "\xCF\x83"},                                 // Greek Sigma
        {"\xE3\x81\x82/\xE3\x82\xA2", "\xE3\x81\x82/\xE3\x82\xA2"}, // kana have no case
        {"ABC/Ünï/ΣΑ/カナ", "abc/ünï/σα/カナ"},
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(ToLower(r.in), r.out) << r.in;
}

} // namespace
} // namespace kv
