/*
 * Works out where a reply's body ends and unpacks it when it is gzip. The length functions answer
 * none instead of guessing, and the decoder keeps zlib's state between pieces, so a body may be
 * cut anywhere.
 */
#include "http_body.h"

#include <zlib.h>

#include <limits>
#include <string>

#include "http_shared.h"

namespace zelm::platform::http::shared {

std::optional<std::uint64_t> parse_length(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n never wraps: after 1844674407370955161 a final digit 5
        // still fits (the largest 64-bit value), a 6 does not.
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

bool gzip_encoded(const ResponseHead& head) {
    auto encoding = head.header("Content-Encoding");
    return encoding && ascii_lower(std::string(*encoding)).find("gzip") != std::string::npos;
}

// A malformed length gives none, just as a missing one does.
std::optional<std::uint64_t> framing_length(const ResponseHead& head) {
    if (head.status == 204 || head.header("Transfer-Encoding")) return std::nullopt;
    auto length = head.header("Content-Length");
    if (!length) return std::nullopt;
    return parse_length(*length);
}

struct GzipDecoder::Stream {
    z_stream z{};
};

// Adding 16 to the window bits makes zlib expect a gzip header and trailer, so raw or zlib-wrapped
// data fails in feed().
GzipDecoder::GzipDecoder() : z_(new Stream) { ok_ = ::inflateInit2(&z_->z, 16 + MAX_WBITS) == Z_OK; }

GzipDecoder::~GzipDecoder() {
    if (ok_) ::inflateEnd(&z_->z);
    delete z_;
}

// True does not mean the body was complete: a truncated one also returns true, and only ended()
// tells that the gzip trailer was reached. Input after that end is ignored.
bool GzipDecoder::feed(std::string_view in, const std::function<bool(std::string_view)>& out) {
    if (!ok_) return false;
    z_stream& z = z_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buffer[16384];
    while (z.avail_in > 0 && !ended_) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int rc = ::inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
        const std::size_t made = sizeof buffer - z.avail_out;
        if (made > 0 && !out(std::string_view(buffer, made))) return false;
        if (rc == Z_STREAM_END) ended_ = true;
        // Z_BUF_ERROR means zlib could make no progress, not that the data is bad; without this
        // break the loop could spin.
        if (rc == Z_BUF_ERROR && made == 0) break;
    }
    return true;
}

}  // namespace zelm::platform::http::shared
