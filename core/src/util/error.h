#pragma once
// Failures whose callers show either a short text or the whole story: the text the user
// sees and, where a lower-level failure caused it, that failure's text. A status line
// shows the short display (the text alone); logs and tools show the full display, the
// text followed by ": " and the cause.
#include <expected>
#include <string>

namespace zelm {

struct Error {
    std::string text;
    std::string cause;  // empty: none

    std::string full() const { return cause.empty() ? text : text + ": " + cause; }
    bool operator==(const Error&) const = default;
};

template <class T>
using Fallible = std::expected<T, Error>;

inline std::unexpected<Error> fail_with(std::string text, std::string cause = {}) {
    return std::unexpected<Error>(Error{std::move(text), std::move(cause)});
}

}  // namespace zelm
