#include "util/gzip.h"

#include <zlib.h>

namespace zelm {

Result<std::string> gunzip(std::span<const unsigned char> data) {
    z_stream zs{};
    // 16 + MAX_WBITS: expect a gzip header, not a bare zlib stream.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return fail("gzip 解压初始化失败");
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    std::string out;
    out.reserve(data.size() * 3);
    char buf[1 << 16];
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            return fail("gzip 数据损坏");
        }
        out.append(buf, sizeof buf - zs.avail_out);
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            inflateEnd(&zs);
            return fail("gzip 数据不完整");
        }
    } while (rc != Z_STREAM_END);
    inflateEnd(&zs);
    return out;
}

}  // namespace zelm
