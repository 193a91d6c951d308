// Secrets sealed under the local key file: round trips, the text form, what cannot be
// opened, and the key file itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "platform/protect.h"
#include "platform/process.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

class ProtectTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("zelm-protect-" + std::to_string(current_process_id()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("LOCALAPPDATA", dir_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("LOCALAPPDATA");
        fs::remove_all(dir_);
    }
    fs::path key_file() const { return dir_ / "Zelm" / "secret.key"; }

    fs::path dir_;
};

TEST_F(ProtectTest, RoundTripsAndNeverShowsTheSecret) {
    for (const std::string& secret : std::vector<std::string>{"at-0123456789abcdef", "令牌：带中文", std::string("a\0b", 3),
                                                            std::string(5000, 'k')}) {
        auto sealed = protect_secret(secret);
        ASSERT_TRUE(sealed) << sealed.error();
        EXPECT_TRUE(is_protected_secret(*sealed));
        EXPECT_EQ(sealed->find(secret), std::string::npos);
        auto opened = unprotect_secret(*sealed);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(*opened, secret);
    }
    // A fresh nonce each time: the same secret never gives the same text twice.
    EXPECT_NE(*protect_secret("same"), *protect_secret("same"));
}

TEST_F(ProtectTest, TellsProtectedTextsFromPlainOnes) {
    for (const char* plain : {"", "at-1", "eyJhbGciOiJIUzI1NiJ9.e30.x", "WkxNSw==", "not base64!", "WkxNSwE"}) {
        EXPECT_FALSE(is_protected_secret(plain)) << plain;
    }
}

TEST_F(ProtectTest, DamagedOrForeignTextsDoNotOpen) {
    auto sealed = protect_secret("refresh-token");
    ASSERT_TRUE(sealed);
    std::string flipped = *sealed;
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
    ASSERT_TRUE(is_protected_secret(flipped));
    EXPECT_FALSE(unprotect_secret(flipped));
    EXPECT_FALSE(unprotect_secret("at-plain"));

    // Sealed under a key that is gone (another user, another machine): it stays shut.
    fs::remove(key_file());
    EXPECT_FALSE(unprotect_secret(*sealed));
}

TEST_F(ProtectTest, TheKeyFileIsTheOwnersAndMadeOnce) {
    ASSERT_TRUE(protect_secret("x"));
    ASSERT_TRUE(fs::exists(key_file()));
    EXPECT_EQ(fs::file_size(key_file()), 32u);
    const auto perms = fs::status(key_file()).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    std::ifstream in(key_file(), std::ios::binary);
    std::string before((std::istreambuf_iterator<char>(in)), {});
    auto sealed = protect_secret("y");
    std::ifstream again(key_file(), std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(again)), {});
    EXPECT_EQ(before, after);
    EXPECT_EQ(*unprotect_secret(*sealed), "y");
}

TEST_F(ProtectTest, AKeyFileOfTheWrongLengthIsSetAsideAndReplaced) {
    fs::create_directories(key_file().parent_path());
    std::ofstream(key_file()) << "short";
    auto sealed = protect_secret("z");
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_EQ(fs::file_size(key_file()), 32u);
    auto bad = key_file();
    bad += ".bad";
    EXPECT_TRUE(fs::exists(bad));
    EXPECT_EQ(*unprotect_secret(*sealed), "z");
}

TEST_F(ProtectTest, ThreadsSealingTheirFirstSecretsAgreeOnOneKey) {
    std::vector<std::string> sealed(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        threads.emplace_back([&, i] { sealed[i] = protect_secret("secret-" + std::to_string(i)).value_or(""); });
    }
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        auto opened = unprotect_secret(sealed[i]);
        ASSERT_TRUE(opened) << i;
        EXPECT_EQ(*opened, "secret-" + std::to_string(i));
    }
    std::set<fs::path> leftovers;
    for (const auto& e : fs::directory_iterator(key_file().parent_path())) leftovers.insert(e.path().filename());
    EXPECT_EQ(leftovers, std::set<fs::path>{"secret.key"});
}

}  // namespace
}  // namespace zelm::platform
