// Module bytes worked out by hand from the format; shared by the format, loader and compiler tests.
#pragma once

namespace kv::script::test {

// chapter main { Wait(100); }
inline constexpr const char* WaitModuleGolden =
    "4B 56 58 00 | 00 00 00 00 00 00 00 00 | 20 00 00 00 | 30 00 00 00 | 45 00 00 00 | 51 00 00 00 | 5D 00 00 00"
    "| 53 55 42 00 0A 00 01 00 5D 00 00 00 FF FF FF FF"
    "| 52 54 49 00 0F 00 00 00 | 00 04 00 6D 61 69 6E 00 00 | FF FF FF FF"
    "| 49 4D 50 00 06 00 00 00 FF FF FF FF"
    "| 53 54 52 00 06 00 00 00 FF FF FF FF"
    "| 0A 00 00 00 16 02 00 00 C8 42 33 05 01 37 | FF FF FF FF";

// chapter main { $x = "hi"; #f = 2; }
inline constexpr const char* StoreModuleGolden =
    "4B 56 58 00 | 00 00 00 00 00 00 00 00 | 20 00 00 00 | 30 00 00 00 | 45 00 00 00 | 51 00 00 00 | 61 00 00 00"
    "| 53 55 42 00 0A 00 01 00 61 00 00 00 FF FF FF FF"
    "| 52 54 49 00 0F 00 00 00 | 00 04 00 6D 61 69 6E 00 00 | FF FF FF FF"
    "| 49 4D 50 00 06 00 00 00 FF FF FF FF"
    "| 53 54 52 00 0A 00 01 00 7A 00 00 00 FF FF FF FF"
    "| 11 00 00 00 | 16 05 00 00 | 18 00 00 | 16 02 00 00 00 40 | 1A 00 00 | 37 | FF FF FF FF"
    "| 02 00 68 69";

// Its globals file: '$' x, '#' f.
inline constexpr const char* StoreGlobalsGolden =
    "01 00 00 00 00 00 00 00 | 01 00 03 00 00 00 00 00 | 01 00 78 | 01 00 66";

} // namespace kv::script::test
