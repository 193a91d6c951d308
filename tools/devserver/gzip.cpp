/*
 * Compresses a whole body in memory with a single zlib call and throws if zlib fails.
 */
#include "gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace zelm::devserver {

std::string gzip_bytes(std::string_view plain) {
    z_stream z{};
    // 15 + 16: the largest window, with the gzip header and trailer.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // The buffer is sized for the worst case, so one deflate() call with Z_FINISH can complete;
    // the unused tail is trimmed afterwards.
    std::string out(deflateBound(&z, static_cast<uLong>(plain.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // Frees zlib's state before the result is checked, so the throw below does not leak it.
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return out;
}

}  // namespace zelm::devserver
