// The built-in line-break tables: code point classes (Unicode 10.0.0 Line_Break) and the pair table of the breaking
// state machine. Generated into LineBreakTables.cpp by tools/linebreak-tables/generate.py.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::text {

struct LineBreakTables {
    static constexpr std::size_t ClassCount = 43;
    static constexpr std::size_t StateCount = 89;

    // Data holds, in this order: the supplementary index (code point >> 12 -> T2 block), the BMP index
    // (code point >> 6 -> T1 block), the pair table (state x class), five zero bytes, and T3.
    static constexpr std::size_t SupplementaryIndexOffset = 0;
    static constexpr std::size_t BmpIndexOffset = 272;
    static constexpr std::size_t PairTableOffset = 1296;
    static constexpr std::size_t T3Offset = 5128;
    static constexpr std::size_t DataLength = 14536;

    static const std::uint8_t Data[DataLength];
    static const std::uint8_t T0[2048];   // classes of U+0000..U+07FF
    static const std::uint8_t T1[11712];  // 64-entry class blocks of the BMP
    static const std::uint8_t T2[960];    // 64-entry blocks of T3 block numbers
};

static_assert(LineBreakTables::PairTableOffset + LineBreakTables::StateCount * LineBreakTables::ClassCount + 5 ==
              LineBreakTables::T3Offset);
static_assert(LineBreakTables::T3Offset + 147 * 64 == LineBreakTables::DataLength);

} // namespace kv::text
