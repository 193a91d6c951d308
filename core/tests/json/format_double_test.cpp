/*
 * Checks the JSON text of floating-point numbers in two ways. Tables pin the exact text of chosen
 * values, and check_one compares format_double with digits found through printf and then tests the
 * layout of the text. Random bit patterns, values spread around the plain range and the neighbours
 * of its edges all pass through check_one. The random seeds are fixed, so the same build draws the
 * same values on each run.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "json/writer.h"

namespace zelm::json {
namespace {

struct LayoutCase {
    double value;
    const char* text;
};

// The layout changes at two magnitudes: from 1e-5 up to but not including 1e16 a number is written
// plainly with at least one decimal, outside that with an exponent. So 0.00001 is plain and
// 9.999999999999999e-6 is not. NaN and infinity become null because JSON has no number for them.
TEST(FormatDouble, LayoutTable) {
    // Some literals are rounded before the function sees them: 9007199254740993.0 is 2^53 + 1,
    // which no double holds, and becomes 9007199254740992.
    const LayoutCase cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-1.0, "-1.0"},
        {13.0, "13.0"},
        {100.0, "100.0"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123.456, "123.456"},
        {0.000123456, "0.000123456"},
        {0.00001, "0.00001"},
        {0.000012, "0.000012"},
        {9.999999999999999e-6, "9.999999999999999e-6"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.7, "1234567890123456.8"},
        {9999999999999998.0, "9999999999999998.0"},
        {9007199254740993.0, "9007199254740992.0"},
        {1e16, "1e16"},
        {1.23e20, "1.23e20"},
        {1152921504606846976.0, "1.152921504606847e18"},
        {1e100, "1e100"},
        {-2.5e300, "-2.5e300"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_double(c.value), c.text) << "value %a: " << c.value;
}

// 32-bit floats keep their own shortest digits: the float nearest 0.9 is 0.9, not the
// seventeen digits of its double value.
TEST(FormatFloat, LayoutTable) {
    struct Case {
        float value;
        const char* text;
    };
    // The plain range of floats has other edges than that of doubles: 0.000001 and 1000000000000.0
    // are still plain, while 9.9e-7 and 1e13 take an exponent.
    const Case cases[] = {
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1.0f, "1.0"},
        {0.9f, "0.9"},
        {0.75f, "0.75"},
        {0.1f, "0.1"},
        {13.5f, "13.5"},
        {0.000001f, "0.000001"},
        {9.9e-7f, "9.9e-7"},
        {1234567.0f, "1234567.0"},
        {16777216.0f, "16777216.0"},
        {1e12f, "1000000000000.0"},
        {1e13f, "1e13"},
        {3.4028235e38f, "3.4028235e38"},
        {1e-45f, "1e-45"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.text) << "value %a: " << c.value;
    for (float v : {0.9f, 0.3f, 1.0f / 3.0f, 7.1e-6f, 2.5e20f}) {
        // Read back with strtof, because the digits are only meant to single out one float, not
        // one double.
        EXPECT_EQ(std::strtof(format_float(v).c_str(), nullptr), v) << format_float(v);
    }
    Writer w;
    // number_f32 has to keep the value a float; widened to double first, 0.9f would be written
    // 0.8999999761581421.
    w.begin_array().number_f32(0.9f).number_f32(std::numeric_limits<float>::infinity()).end_array();
    EXPECT_EQ(w.text(), "[0.9,null]");
}

// ---- independent check ------------------------------------------------------------
//
// printf's %.*e rounds correctly to a given number of digits; the smallest precision whose
// text reads back as the value gives the shortest round-trip digits without using
// to_chars. Both sides are reduced to (digits, decimal exponent) and compared, then the
// layout rules are checked on the text itself.

struct Decimal {
    bool negative = false;
    std::string digits;  // no leading or trailing zeros
    int exp10 = 0;       // value = d.ddd × 10^exp10
};

// Adds one digit at a time until the text reads back. 123.456 succeeds at precision 5 with
// 1.23456e+02 and gives digits 123456 and exponent 2. The value must be finite, since the scan
// below runs up to the e of the exponent; callers filter out NaN and infinity.
Decimal shortest_by_printf(double v) {
    // The longest text takes 25 characters: sign, digit, point, 17 decimals and an exponent such
    // as e-308.
    char buf[64];
    for (int precision = 0; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision, v);
        if (std::strtod(buf, nullptr) != v) continue;
        Decimal d;
        const char* p = buf;
        if (*p == '-') {
            d.negative = true;
            ++p;
        }
        for (; *p != 'e'; ++p) {
            if (*p != '.') d.digits.push_back(*p);
        }
        // atoi takes the sign and the zero padding that printf writes: e+02 gives 2, e-01 gives
        // -1.
        d.exp10 = std::atoi(p + 1);
        while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
        return d;
    }
    ADD_FAILURE() << "no precision round-trips for " << v;
    return {};
}

// Reads either layout of format_double back into digits and exponent.
Decimal decompose(const std::string& text) {
    // Joins the digits on both sides of the point and finds the first nonzero one. For 0.000123456
    // the joined digits are 0000123456, the first nonzero one is at index 4, and the exponent is 1
    // - 1 - 4 = -4.
    Decimal d;
    std::string s = text;
    if (!s.empty() && s[0] == '-') {
        d.negative = true;
        s.erase(0, 1);
    }
    auto e = s.find('e');
    // Without an e, find gives npos and substr(0, npos) takes the whole text; the search for the
    // point relies on the same.
    std::string mantissa = s.substr(0, e);
    int extra = e == std::string::npos ? 0 : std::atoi(s.c_str() + e + 1);
    auto dot = mantissa.find('.');
    std::string whole = mantissa.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : mantissa.substr(dot + 1);
    std::string all = whole + frac;
    // Position of the decimal point relative to the first significant digit.
    std::size_t first = all.find_first_not_of('0');
    // Zero has no significant digit, so digits stays empty and only the sign is kept.
    if (first == std::string::npos) return d;
    d.digits = all.substr(first);
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    // 123.456 gives 3 - 1 - 0 = 2; 1.5e-7 gives 1 - 1 - 0 - 7 = -7.
    d.exp10 = static_cast<int>(whole.size()) - 1 - static_cast<int>(first) + extra;
    return d;
}

// -?(0|[1-9][0-9]*)\.[0-9]+
bool is_plain_layout(std::string_view t) {
    // Strips one sign at most, so --1.0 still fails in the digit loop.
    if (t.starts_with('-')) t.remove_prefix(1);
    auto dot = t.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == t.size()) return false;
    // A zero may lead only when it stands alone before the point: 0.5 passes, 01.0 does not.
    if (t[0] == '0' && dot != 1) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i != dot && (t[i] < '0' || t[i] > '9')) return false;
    }
    return true;
}

// -?[1-9](\.[0-9]*[1-9])?e-?[1-9][0-9]*: no "+", no zero padding, no trailing zeros.
bool is_exponent_layout(std::string_view t) {
    if (t.starts_with('-')) t.remove_prefix(1);
    auto e = t.find('e');
    if (e == std::string_view::npos) return false;
    std::string_view m = t.substr(0, e), x = t.substr(e + 1);
    if (m.empty() || m[0] < '1' || m[0] > '9') return false;
    if (m.size() > 1) {
        // A fraction needs at least one digit and must not end in zero: 1.e5 fails on its size,
        // 1.50e3 on its last digit. 10e3 fails because the second character is no point.
        if (m[1] != '.' || m.size() < 3 || m.back() == '0') return false;
        for (char c : m.substr(2)) {
            if (c < '0' || c > '9') return false;
        }
    }
    // Only a minus is stripped, so 1e+16 fails on the next check, as 1e016 does.
    if (x.starts_with('-')) x.remove_prefix(1);
    if (x.empty() || x[0] < '1' || x[0] > '9') return false;
    for (char c : x) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A checker that took too much would let check_one pass on badly laid out text, so both are also
// given text they must refuse.
TEST(FormatDouble, LayoutCheckersThemselves) {
    for (const char* ok : {"0.0", "-1.5", "10.25", "0.00001"}) EXPECT_TRUE(is_plain_layout(ok)) << ok;
    for (const char* bad : {"1", "01.0", ".5", "1.", "1e5", "1.0e1", "--1.0"}) EXPECT_FALSE(is_plain_layout(bad)) << bad;
    for (const char* ok : {"1e16", "-1.5e-7", "2.25e300"}) EXPECT_TRUE(is_exponent_layout(ok)) << ok;
    for (const char* bad : {"1e+16", "1e016", "1.0e16", "1.50e3", "10e3", "1e", "1.e5", "e5"}) {
        EXPECT_FALSE(is_exponent_layout(bad)) << bad;
    }
}

// The ASSERT in here returns from this function only. Callers therefore test HasFatalFailure where
// they want their loop to stop.
void check_one(double v) {
    const std::string text = format_double(v);
    // Zero is settled first: its layout is plain although it lies below 1e-5, and the two digit
    // helpers disagree on it, one giving 0 and the other no digits.
    if (v == 0) {
        EXPECT_EQ(text, std::signbit(v) ? "-0.0" : "0.0");
        return;
    }
    SCOPED_TRACE("value " + std::to_string(v) + " written " + text);

    // Reads back as the same double (bit for bit, so -0.0 stays negative).
    double back = std::strtod(text.c_str(), nullptr);
    std::uint64_t a, b;
    std::memcpy(&a, &v, 8);
    std::memcpy(&b, &back, 8);
    ASSERT_EQ(a, b);

    // Same shortest digits as the printf search.
    Decimal want = shortest_by_printf(v);
    Decimal got = decompose(text);
    EXPECT_EQ(got.negative, want.negative);
    EXPECT_EQ(got.digits, want.digits);
    EXPECT_EQ(got.exp10, want.exp10);

    // Layout.
    const double mag = std::fabs(v);
    if (mag >= 1e-5 && mag < 1e16) {
        EXPECT_TRUE(is_plain_layout(text));
        if (std::trunc(v) == v) {
            EXPECT_TRUE(text.ends_with(".0"));
        } else {
            EXPECT_NE(text.back(), '0');  // no padding after the last significant digit
        }
    } else {
        EXPECT_TRUE(is_exponent_layout(text));
    }
}

TEST(FormatDouble, AgreesWithPrintfOnRandomBitPatterns) {
    std::mt19937_64 rng(20240601);
    int checked = 0;
    // Counts checked values, not draws: patterns that are NaN or infinity are drawn again.
    while (checked < 3000) {
        std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, 8);
        if (!std::isfinite(v)) continue;
        check_one(v);
        ++checked;
        if (HasFatalFailure()) return;
    }
}

TEST(FormatDouble, AgreesWithPrintfAroundThePlainRange) {
    // Random bit patterns rarely land between 1e-5 and 1e16; these do, and cross both
    // edges of the plain layout.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-8, 18);
    std::uniform_int_distribution<int> sign(0, 1);
    for (int i = 0; i < 3000; ++i) {
        double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        if (sign(rng)) v = -v;
        check_one(v);
        if (HasFatalFailure()) return;
    }
    // Short decimals and whole numbers, the values that settings really hold.
    std::uniform_int_distribution<std::int64_t> whole(0, std::int64_t{1} << 53);
    std::uniform_int_distribution<int> scale(0, 8);
    for (int i = 0; i < 2000; ++i) {
        // The shift of 0 to 49 bits spreads the numbers over many lengths; without it nearly all
        // would have 15 or 16 digits. At 49 bits, at most 16 is left.
        std::int64_t n = whole(rng) >> (i % 50);
        check_one(static_cast<double>(n));
        check_one(static_cast<double>(n % 100000) / std::pow(10.0, scale(rng)));
        if (HasFatalFailure()) return;
    }
}

TEST(FormatDouble, EdgesOfThePlainRange) {
    const double edges[] = {1e-5, 1e16, 1.0, 0.1, 1e15, DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 9007199254740992.0};
    for (double e : edges) {
        for (double v : {e, std::nextafter(e, 0.0), std::nextafter(e, INFINITY), -e}) {
            // The upper neighbour of DBL_MAX is infinity and is skipped; the lower neighbour of
            // DBL_TRUE_MIN is zero and takes the early return in check_one.
            if (std::isfinite(v)) check_one(v);
        }
    }
    // Doubles just below 1e16 are 2 apart, so this is the largest value in the plain layout.
    EXPECT_EQ(format_double(std::nextafter(1e16, 0.0)), "9999999999999998.0");
    EXPECT_EQ(format_double(std::nextafter(1e-5, 0.0)), "9.999999999999999e-6");
}

}  // namespace
}  // namespace zelm::json
