// The key file that seals secrets here: made once, owner-only, replaced when damaged, and
// agreed on by threads that seal at the same time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/protect.h"
#include "protect_fixture.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

TEST_F(ProtectTest, SealedUnderAKeyThatIsGoneItStaysShut) {
    auto sealed = protect_secret("refresh-token");
    ASSERT_TRUE(sealed);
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
    threads_seal_their_first_secrets();
    if (HasFatalFailure()) return;
    std::set<fs::path> leftovers;
    for (const auto& e : fs::directory_iterator(key_file().parent_path())) leftovers.insert(e.path().filename());
    EXPECT_EQ(leftovers, std::set<fs::path>{"secret.key"});
}

}  // namespace
}  // namespace zelm::platform
