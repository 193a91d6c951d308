#pragma once
// Case folding and small text helpers.
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// Lower-cases A–Z only; every other byte is kept.
std::string ascii_lower(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);
inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }

// Full Unicode lower-casing (root locale), for texts where more than ASCII matters.
std::string unicode_lower(std::string_view s);

// Removes white space (ASCII blanks, tabs, line ends and Unicode spaces) from both ends.
std::string_view trim(std::string_view s);

// Splits at every occurrence of `sep`; empty pieces are kept.
std::vector<std::string_view> split(std::string_view s, char sep);

}  // namespace zelm
