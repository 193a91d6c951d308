#pragma once
// Numbers as the pages write them inside their texts.
#include <string>

namespace zelm {

// With one decimal, rounded: 0.0049 → "0.0", 1.25 → "1.2" (to even), 3 → "3.0".
std::string one_decimal(double value);
// Rounded to a whole number: 41.5 → "42".
std::string no_decimals(double value);

}  // namespace zelm
