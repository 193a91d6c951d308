#include "util/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace zelm {
namespace {

struct Inflater {
    z_stream zs{};
    bool open = false;
    ~Inflater() {
        if (open) inflateEnd(&zs);
    }
};

}  // namespace

Result<std::string> gunzip(std::span<const unsigned char> data) {
    if (data.empty()) return fail("gzip 数据不完整");
    Inflater inf;
    // 16 + MAX_WBITS: expect a gzip header and trailer (CRC-32 and length are checked),
    // not a bare zlib stream.
    if (inflateInit2(&inf.zs, 16 + MAX_WBITS) != Z_OK) return fail("gzip 解压初始化失败");
    inf.open = true;
    z_stream& zs = inf.zs;

    // avail_in is 32 bits wide; larger input is handed over in pieces.
    constexpr std::size_t MAX_PIECE = std::numeric_limits<uInt>::max();
    std::size_t fed = 0;
    auto refill = [&] {
        if (zs.avail_in != 0 || fed == data.size()) return;
        std::size_t n = std::min(MAX_PIECE, data.size() - fed);
        zs.next_in = const_cast<Bytef*>(data.data() + fed);
        zs.avail_in = static_cast<uInt>(n);
        fed += n;
    };

    std::string out;
    out.reserve(std::min<std::size_t>(data.size() * 4, std::size_t{1} << 26));
    unsigned char buf[1 << 16];
    for (;;) {
        refill();
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        int rc = inflate(&zs, Z_NO_FLUSH);
        out.append(reinterpret_cast<const char*>(buf), sizeof buf - zs.avail_out);
        if (rc == Z_STREAM_END) {
            refill();
            if (zs.avail_in == 0) return out;
            // A gzip file may hold several members one after another (what `cat a.gz
            // b.gz` makes); its content is all of them in order. Stopping after the first
            // would hand back a silently shortened table.
            if (zs.avail_in < 2 || zs.next_in[0] != 0x1f || zs.next_in[1] != 0x8b) {
                return fail("gzip 数据之后有多余内容");
            }
            if (inflateReset(&zs) != Z_OK) return fail("gzip 数据损坏");
            continue;
        }
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && fed == data.size()) return fail("gzip 数据不完整");
        return fail("gzip 数据损坏");
    }
}

}  // namespace zelm
