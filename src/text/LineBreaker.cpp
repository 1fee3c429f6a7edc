/*
 * Walks the text one code point at a time, looks up its class and feeds it to the pair table,
 * whose entry gives both the next state and whether a break precedes that code point. Offset,
 * position and state persist between MoveNext calls, so each call resumes just after the code
 * point that triggered the last break. When the text runs out, one final break is reported at its
 * end.
 */
#include "text/LineBreaker.h"

#include "common/Errors.h"
#include "text/LineBreakTables.h"

namespace kv::text {

namespace {

constexpr std::uint8_t BreakBit = 0x80;
constexpr std::uint8_t HardBit = 0x40;
// Only entries with BreakBit are masked, so a state entered by a break is below 64; elsewhere 0x40
// is part of the state number, which can reach 88.
constexpr std::uint8_t StateMask = 0x3F;

std::uint8_t PairEntry(std::uint8_t state, LineBreakClass cls) {
    return LineBreakTables::Data[LineBreakTables::PairTableOffset + state * LineBreakTables::ClassCount +
                                 static_cast<std::size_t>(cls)];
}

} // namespace

LineBreakClass LineBreaker::GetBreakClass(char32_t codePoint) {
    using T = LineBreakTables;
    if (codePoint < 0x800) return static_cast<LineBreakClass>(T::T0[codePoint]);
    if (codePoint < 0x10000) {
        std::size_t block = T::Data[T::BmpIndexOffset + (codePoint >> 6)];
        return static_cast<LineBreakClass>(T::T1[block * 64 + (codePoint & 63)]);
    }
    if (codePoint > 0x10FFFF) throw IndexOutOfRangeException();
    std::size_t t2Block = T::Data[T::SupplementaryIndexOffset + (codePoint >> 12)];
    std::size_t t3Block = T::T2[t2Block * 64 + ((codePoint >> 6) & 63)];
    return static_cast<LineBreakClass>(T::Data[T::T3Offset + t3Block * 64 + (codePoint & 63)]);
}

char32_t LineBreaker::ReadCodePoint() {
    char16_t unit = text_[offset_++];
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    if (unit <= 0xDBFF && offset_ < text_.size()) {
        char16_t low = text_[offset_];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++offset_;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return 0xFFFD; // unpaired surrogate
}

bool LineBreaker::MoveNext() {
    if (done_) return false;
    while (offset_ < text_.size()) {
        std::int32_t index = position_++;
        LineBreakClass cls = GetBreakClass(ReadCodePoint());
        if (!started_) {
            started_ = true;
            // The first class number serves as the starting state, so the first 43 pair-table rows
            // must follow class order.
            state_ = static_cast<std::uint8_t>(cls);
            continue;
        }
        std::uint8_t entry = PairEntry(state_, cls);
        if (entry & BreakBit) {
            state_ = entry & StateMask;
            current_ = {index, (entry & HardBit) ? LineBreakKind::Hard : LineBreakKind::Soft};
            return true;
        }
        state_ = entry;
    }
    // The end of the text, once, judged by the XX column.
    done_ = true;
    std::uint8_t entry = PairEntry(state_, LineBreakClass::XX);
    current_ = {position_, entry >= (BreakBit | HardBit) ? LineBreakKind::Hard : LineBreakKind::Soft};
    return true;
}

} // namespace kv::text
