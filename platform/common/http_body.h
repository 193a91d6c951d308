// How both systems' clients read a reply's body the same way: its declared length, read
// from the Content-Length header by this code and not by the system's client (which takes
// "12a" for 12 and refuses "-120"), and the gzip decoding.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/http.h"

namespace zelm::platform::http::shared {

// A Content-Length value: decimal digits, one leading "+" allowed, within 64 bits. Anything
// else ("12a", "-120", "", "1, 1") is no length at all.
std::optional<std::uint64_t> parse_length(std::string_view value);

// The length that ends the body of a 2xx reply, in bytes as they come (a gzip body's
// encoded bytes): its Content-Length, unless the body comes in chunks (Transfer-Encoding)
// or the status carries no body (204). None when the connection's end is the body's end.
std::optional<std::uint64_t> framing_length(const ResponseHead& head);

// True when the reply's Content-Encoding names gzip.
bool gzip_encoded(const ResponseHead& head);

// Inflates a gzip body piece by piece.
class GzipDecoder {
public:
    GzipDecoder();
    ~GzipDecoder();
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;

    // Hands each decoded piece to `out`; false when the data is not gzip or `out` said stop.
    bool feed(std::string_view in, const std::function<bool(std::string_view)>& out);
    bool ended() const { return ended_; }

private:
    struct Stream;
    Stream* z_ = nullptr;
    bool ok_ = false;
    bool ended_ = false;
};

}  // namespace zelm::platform::http::shared
