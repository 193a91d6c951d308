#pragma once
// Elapsed times as the log lines write them: a decimal number and its unit, the unit the
// largest of s, ms, µs and ns that keeps the whole part above zero ("1.5s", "250ms",
// "12.004µs", "0ns"), with every digit down to the nanosecond and no trailing zeros.
#include <chrono>
#include <string>

namespace zelm {

std::string duration_text(std::chrono::nanoseconds elapsed);

}  // namespace zelm
