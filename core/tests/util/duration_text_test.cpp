/*
 * Checks duration_text against a table of exact strings: the unit changes at each factor of 1000
 * up to seconds, 61.02 seconds still reads in seconds, and a negative count reads 0ns.
 */
#include "util/duration_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace zelm {
namespace {

using std::chrono::nanoseconds;

TEST(DurationText, LargestUnitWithEveryDigitAndNoTrailingZeros) {
    struct Case {
        long long ns;
        std::string text;
    };
    // Neighbours such as 999'999 and 1'000'000 pin the unit switch: 999.999µs must not round up to
    // 1ms.
    const Case cases[] = {
        {0, "0ns"},
        {1, "1ns"},
        {999, "999ns"},
        {1'000, "1µs"},
        {1'500, "1.5µs"},
        {12'004, "12.004µs"},
        {999'999, "999.999µs"},
        {1'000'000, "1ms"},
        {250'000'000, "250ms"},
        {1'234'567, "1.234567ms"},
        {20'000'001, "20.000001ms"},
        {999'999'999, "999.999999ms"},
        {1'000'000'000, "1s"},
        {1'500'000'000, "1.5s"},
        {1'000'000'001, "1.000000001s"},
        {61'020'000'000, "61.02s"},
        {-5, "0ns"},  // a clock that stepped back
    };
    for (const auto& c : cases) EXPECT_EQ(duration_text(nanoseconds(c.ns)), c.text) << c.ns;
}

}  // namespace
}  // namespace zelm
