/*
 * Checks the text form of singles and doubles, including the non-finite values.
 */
#include "common/FloatText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv {
namespace {

TEST(FloatText, ShortestSingleThatReadsBack) {
    struct Row { float value; const char* text; };
    // The single nearest to 0.1 is not exactly 0.1, yet "0.1" is enough to read the same value
    // back, so no further digits appear.
    const Row rows[] = {{1.0f, "1"}, {0.5f, "0.5"}, {-12.25f, "-12.25"}, {0.1f, "0.1"}, {16777216.0f, "16777216"},
                        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
                        {std::numeric_limits<float>::infinity(), "Infinity"},
                        {-std::numeric_limits<float>::infinity(), "-Infinity"}};
    for (const auto& r : rows) EXPECT_EQ(FloatText(r.value), r.text) << r.text;
}

TEST(FloatText, DoubleFixedOrExponentForm) {
    struct Row { double value; const char* text; };
    // Fixed form lasts down to 0.0001 and through the 15-digit integer; 0.00001 and 1e15 switch to
    // an exponent with a sign and at least two digits. Negative zero keeps its sign.
    const Row rows[] = {{100000, "100000"}, {123.25, "123.25"}, {-0.5, "-0.5"}, {0.0001, "0.0001"},
                        {0.00001, "1E-05"}, {1e15, "1E+15"}, {1.5e-7, "1.5E-07"}, {123456789012345, "123456789012345"},
                        {-0.0, "-0"}, {std::nan(""), "NaN"}, {-HUGE_VAL, "-Infinity"}};
    for (const auto& r : rows) EXPECT_EQ(DoubleText(r.value), r.text) << r.text;
}

} // namespace
} // namespace kv
