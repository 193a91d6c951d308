/*
 * Compresses a text in memory into one complete gzip stream, throwing if zlib reports a failure.
 */
#pragma once
// Makes gzip data from a text in the test, so fixtures need no files.
#include <zlib.h>

#include <stdexcept>
#include <string_view>
#include <vector>

namespace zelm::test {

inline std::vector<unsigned char> gzip_bytes(std::string_view text) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::vector<unsigned char> out(deflateBound(&zs, static_cast<uLong>(text.size())) + 64);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // One call must finish the stream, so the buffer is sized beforehand; anything but
    // Z_STREAM_END means it did not.
    const int rc = deflate(&zs, Z_FINISH);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zs.total_out);
    return out;
}

}  // namespace zelm::test
