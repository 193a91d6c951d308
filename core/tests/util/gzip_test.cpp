/*
 * Feeds gunzip streams that zlib itself compressed, whole, joined, cut short or altered, and
 * checks that it returns either the full plain text or an error. The gzip helper makes the input,
 * gunzip_text adapts the byte type, and sample_table supplies text that is the same on each run
 * because its generator has a fixed seed.
 */
#include "util/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <span>
#include <string>

namespace zelm {
namespace {

// A real gzip stream made by zlib's own gzip writer.
std::string gzip(std::string_view plain) {
    z_stream zs{};
    // MAX_WBITS is 15; adding 16 makes zlib write a gzip header and trailer instead of its own.
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The single deflate call below must finish in one go, so the buffer starts at zlib's upper
    // bound and is cut to total_out afterwards.
    std::string out(deflateBound(&zs, static_cast<uLong>(plain.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    zs.avail_in = static_cast<uInt>(plain.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

Result<std::string> gunzip_text(std::string_view bytes) {
    return gunzip(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

std::string sample_table(std::size_t lines) {
    // Text much like the built-in tables, larger than one 64 KiB output buffer.
    std::mt19937 rng(1);
    std::string s;
    for (std::size_t i = 0; i < lines; ++i) {
        s += "wqvb\t你好\t" + std::to_string(rng() % 100000) + "\n";
    }
    return s;
}

TEST(Gzip, RoundTrip) {
    // Each table line takes 14 to 18 bytes, so 20000 lines give at least 280,000 bytes and output
    // has to continue past a 64 KiB buffer several times.
    for (std::string plain : {std::string(), std::string("a"), std::string("中文↔\n"), sample_table(20000)}) {
        auto back = gunzip_text(gzip(plain));
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, plain);
    }
}

TEST(Gzip, ConcatenatedMembersGiveAllContent) {
    std::string a = sample_table(3000), b = "second member\n";
    auto back = gunzip_text(gzip(a) + gzip(b));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, a + b);
}

TEST(Gzip, RefusesEveryTruncation) {
    std::string plain = sample_table(2000);
    std::string gz = gzip(plain);
    // Cut anywhere, including inside the trailer that carries CRC and length.
    for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{9}, gz.size() / 2, gz.size() - 8,
                             gz.size() - 4, gz.size() - 1}) {
        // The trailer is 8 bytes, CRC first and then length: size - 8 drops both, size - 4 only
        // the length. Keeping 9 stops one byte short of the 10-byte header.
        auto r = gunzip_text(std::string_view(gz).substr(0, keep));
        EXPECT_FALSE(r.has_value()) << "kept " << keep << " of " << gz.size();
    }
    // The first member is complete here, so success on it must not hide the cut in the second.
    std::string two = gzip("one") + gzip("two");
    EXPECT_FALSE(gunzip_text(std::string_view(two).substr(0, two.size() - 3)).has_value());
}

TEST(Gzip, RefusesCorruptOrForeignData) {
    std::string plain = sample_table(2000);
    std::string gz = gzip(plain);

    std::string flipped = gz;
    flipped[gz.size() / 2] = static_cast<char>(flipped[gz.size() / 2] ^ 0x10);
    EXPECT_FALSE(gunzip_text(flipped).has_value());

    std::string bad_crc = gz;
    // The CRC fills size - 8 to size - 5, so this byte belongs to it while the compressed data
    // stays intact.
    bad_crc[gz.size() - 6] = static_cast<char>(bad_crc[gz.size() - 6] ^ 0x01);
    auto r = gunzip_text(bad_crc);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("gzip"), std::string::npos) << r.error();

    std::string bad_len = gz;
    bad_len[gz.size() - 1] = static_cast<char>(bad_len[gz.size() - 1] ^ 0x01);
    EXPECT_FALSE(gunzip_text(bad_len).has_value());

    EXPECT_FALSE(gunzip_text("plain text, not gzip").has_value());
    EXPECT_FALSE(gunzip_text(gz + "trailing").has_value());

    // A bare zlib stream has no gzip header.
    uLongf n = compressBound(5);
    std::string zl(n, '\0');
    // compress takes the capacity in n and leaves the written size there, which the resize then
    // uses.
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(zl.data()), &n, reinterpret_cast<const Bytef*>("hello"), 5), Z_OK);
    zl.resize(n);
    EXPECT_FALSE(gunzip_text(zl).has_value());
}

}  // namespace
}  // namespace zelm
