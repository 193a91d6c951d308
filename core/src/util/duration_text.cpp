#include "util/duration_text.h"

#include <cstdint>

namespace zelm {
namespace {

// `whole` and then, when `fraction` (in units of 1 / (10 * `top`)) is not zero, a point
// and its digits without the trailing zeros.
std::string decimal(std::uint64_t whole, std::uint64_t fraction, std::uint64_t top, const char* unit) {
    std::string out = std::to_string(whole);
    if (fraction != 0) {
        out.push_back('.');
        for (std::uint64_t digit = top; digit > 0 && fraction != 0; digit /= 10) {
            out.push_back(static_cast<char>('0' + fraction / digit));
            fraction %= digit;
        }
    }
    out += unit;
    return out;
}

}  // namespace

std::string duration_text(std::chrono::nanoseconds elapsed) {
    // A negative span (a clock that stepped back) reads as nothing elapsed.
    const std::uint64_t ns = elapsed.count() > 0 ? static_cast<std::uint64_t>(elapsed.count()) : 0;
    if (ns >= 1'000'000'000) return decimal(ns / 1'000'000'000, ns % 1'000'000'000, 100'000'000, "s");
    if (ns >= 1'000'000) return decimal(ns / 1'000'000, ns % 1'000'000, 100'000, "ms");
    if (ns >= 1'000) return decimal(ns / 1'000, ns % 1'000, 100, "µs");
    return std::to_string(ns) + "ns";
}

}  // namespace zelm
