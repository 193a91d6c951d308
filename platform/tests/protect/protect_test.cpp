// Secrets sealed for this user: round trips, the text form that is the same on every
// system, and what cannot be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../common/base64.h"
#include "platform/process.h"
#include "platform/protect.h"
#include "protect_fixture.h"

namespace zelm::platform {
namespace {

TEST_F(ProtectTest, RoundTripsAndNeverShowsTheSecret) {
    for (const std::string& secret : std::vector<std::string>{"at-0123456789abcdef", "令牌：带中文", std::string("a\0b", 3),
                                                            std::string(5000, 'k'), ""}) {
        auto sealed = protect_secret(secret);
        ASSERT_TRUE(sealed) << sealed.error();
        EXPECT_TRUE(is_protected_secret(*sealed));
        if (!secret.empty()) {
            EXPECT_EQ(sealed->find(secret), std::string::npos);
        }
        auto opened = unprotect_secret(*sealed);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(*opened, secret);
    }
    // Never the same text twice for the same secret.
    EXPECT_NE(*protect_secret("same"), *protect_secret("same"));
}

TEST_F(ProtectTest, TellsProtectedTextsFromPlainOnes) {
    for (const char* plain : {"", "at-1", "eyJhbGciOiJIUzI1NiJ9.e30.x", "WkxNSw==", "not base64!", "WkxNSwE"}) {
        EXPECT_FALSE(is_protected_secret(plain)) << plain;
    }
}

// The text is Base64 of "ZLMK", one byte naming how the rest was sealed, and the sealed
// bytes, on every system; a text sealed the other system's way is recognised as protected
// but cannot be opened here.
TEST_F(ProtectTest, TheTextFormAndAnotherSystemsText) {
    auto sealed = protect_secret("refresh-token");
    ASSERT_TRUE(sealed);
    auto bytes = base64_decode(*sealed);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_GT(bytes->size(), 5u + 13u);
    EXPECT_EQ(bytes->substr(0, 4), "ZLMK");
    const char version = (*bytes)[4];
    EXPECT_TRUE(version == 1 || version == 2) << static_cast<int>(version);

    std::string foreign = *bytes;
    foreign[4] = version == 1 ? 2 : 1;
    const std::string foreign_text = base64_encode(foreign);
    EXPECT_TRUE(is_protected_secret(foreign_text));
    auto opened = unprotect_secret(foreign_text);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "受保护的值来自另一种系统，无法在这里打开");
}

TEST_F(ProtectTest, DamagedTextsDoNotOpen) {
    auto sealed = protect_secret("refresh-token");
    ASSERT_TRUE(sealed);
    auto bytes = base64_decode(*sealed);
    ASSERT_TRUE(bytes.has_value());
    // A byte of the sealed part changed near its end, where every way of sealing keeps the
    // sealed text and its check, and the sealed part cut short.
    for (std::size_t from_end : {1u, 8u, 24u, 40u}) {
        std::string flipped = *bytes;
        flipped[flipped.size() - from_end] ^= 0x20;
        EXPECT_FALSE(unprotect_secret(base64_encode(flipped))) << from_end;
    }
    EXPECT_FALSE(unprotect_secret(base64_encode(bytes->substr(0, bytes->size() - 1))));
    EXPECT_FALSE(unprotect_secret("at-plain"));
}

TEST_F(ProtectTest, ThreadsSealingTheirFirstSecretsCanAllOpenThem) {
    threads_seal_their_first_secrets();
}

}  // namespace
}  // namespace zelm::platform
