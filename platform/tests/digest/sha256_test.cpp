// SHA-256 against the published test vectors, fed whole and in uneven pieces.
#include <gtest/gtest.h>

#include <string>

#include "platform/sha256.h"

namespace zelm::testing {
namespace {

using platform::Sha256;
using platform::sha256_hex;

// The inputs cover the edges of the padding. The 56-byte one leaves 8 bytes in its 64-byte block,
// too few for the end mark and the 8-byte length, so a second block is needed.
TEST(Sha256, MatchesThePublishedVectors) {
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha256_hex(c.input), c.digest) << c.input.size();
        // The same bytes in pieces of growing size give the same digest.
        Sha256 pieces;
        std::size_t at = 0;
        // Pieces of 1, 4, 13, 40 bytes and so on: the 56-byte input goes in as 1, 4, 13 and the 38
        // left, since substr cuts the last piece short. The empty input gets no update at all.
        for (std::size_t n = 1; at < c.input.size(); n = n * 3 + 1) {
            pieces.update(std::string_view(c.input).substr(at, n));
            at += n;
        }
        EXPECT_EQ(pieces.finish_hex(), c.digest) << c.input.size();
    }
}

TEST(Sha256, StartsAgainAfterEachDigest) {
    Sha256 d;
    d.update("abc");
    EXPECT_EQ(d.finish_hex(), sha256_hex("abc"));
    // Nothing was added since the last digest, so this is the digest of no bytes.
    EXPECT_EQ(d.finish_hex(), sha256_hex(""));
    // The length is given because a plain C string would end at the NUL. The move below happens
    // with these two bytes taken in but not yet finished.
    d.update(std::string_view("\0x", 2));
    Sha256 moved = std::move(d);
    EXPECT_EQ(moved.finish_hex(), sha256_hex(std::string_view("\0x", 2)));
}

}  // namespace
}  // namespace zelm::testing
