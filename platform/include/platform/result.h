#pragma once
// Failures are values: a Result carries either the value or the short text that the
// user or the log sees.
#include <expected>
#include <string>

namespace zelm {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

}  // namespace zelm
