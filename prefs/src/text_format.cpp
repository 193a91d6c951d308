/*
 * Writes doubles as text through snprintf into a 64-byte buffer, so a longer result is cut at 63
 * characters.
 */
#include "text_format.h"

#include <cstdio>

namespace zelm {

std::string one_decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string no_decimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

}  // namespace zelm
