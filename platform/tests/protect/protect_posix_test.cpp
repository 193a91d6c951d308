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

// Seals secrets with protect_secret and, before or after, looks at or disturbs the key file and
// its folder on disk. What the file holds decides the outcome: with the key gone a sealed text no
// longer opens, with a usable key it is read again, and with one of the wrong length a new key
// takes its place. Tests that need an older key write the file themselves before the first seal.
// The last test leaves the sealing to threads in the fixture and then looks at what they left in
// the folder.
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
    // This seal finds the file in place. Equal bytes before and after show that it read the key
    // instead of making another.
    auto sealed = protect_secret("y");
    std::ifstream again(key_file(), std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(again)), {});
    EXPECT_EQ(before, after);
    EXPECT_EQ(*unprotect_secret(*sealed), "y");
}

TEST_F(ProtectTest, TheKeysFolderIsMadeTheOwnersAlone) {
    ASSERT_TRUE(protect_secret("x"));
    // The mask drops set-uid, set-gid and sticky, so a set-gid bit taken over from the parent
    // folder does not matter here.
    EXPECT_EQ(fs::status(key_file().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(ProtectTest, AKeyThatOthersMayReadIsTightenedAndKept) {
    struct Case {
        const char* name;
        fs::perms folder;
        fs::perms file;
        bool folder_logged;
        bool file_logged;
    };
    // A message is expected just where group or others hold a bit: 0604 & 077 leaves 04, so that
    // key is reported, while 0700 & 077 leaves 0 and that folder is not.
    const Case cases[] = {
        {"folder 0755, key 0644", fs::perms(0755), fs::perms(0644), true, true},
        {"folder 0700, key 0604", fs::perms(0700), fs::perms(0604), false, true},
        {"folder 0770, key 0600", fs::perms(0770), fs::perms(0600), true, false},
        {"folder 0700, key 0600", fs::perms(0700), fs::perms(0600), false, false},
    };
    const std::string key(32, 'k');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from nothing, or the key that the case before tightened would still be there.
        fs::remove_all(key_file().parent_path());
        fs::create_directories(key_file().parent_path());
        std::ofstream(key_file(), std::ios::binary) << key;
        // Modes are set explicitly because those given at creation depend on the umask.
        fs::permissions(key_file(), c.file);
        fs::permissions(key_file().parent_path(), c.folder);

        ::testing::internal::CaptureStderr();
        auto sealed = protect_secret("kept");
        // Ends the capture before the first ASSERT, which would otherwise return with standard
        // error still captured.
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(sealed) << sealed.error();
        EXPECT_EQ(fs::status(key_file()).permissions() & fs::perms::all, fs::perms(0600));
        EXPECT_EQ(fs::status(key_file().parent_path()).permissions() & fs::perms::all, fs::perms(0700));
        // The same key: what was sealed with it before still opens.
        std::ifstream in(key_file(), std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), key);
        EXPECT_EQ(*unprotect_secret(*sealed), "kept");
        // The space after the word matters: the word for the key file is the beginning of the word
        // for its folder, so without it a folder message would also count as a file message.
        EXPECT_EQ(log.find("[protect] 密钥文件夹 ") != std::string::npos, c.folder_logged) << log;
        EXPECT_EQ(log.find("[protect] 密钥文件 ") != std::string::npos, c.file_logged) << log;
        if (c.file_logged) {
            EXPECT_NE(log.find("已改为 0600"), std::string::npos) << log;
        }
        // Once tight, nothing more is said.
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(protect_secret("again"));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(ProtectTest, AKeyFileOfTheWrongLengthIsSetAsideAndReplaced) {
    fs::create_directories(key_file().parent_path());
    std::ofstream(key_file()) << "short";
    auto sealed = protect_secret("z");
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_EQ(fs::file_size(key_file()), 32u);
    auto bad = key_file();
    // Appended to the whole name, so secret.key becomes secret.key.bad.
    bad += ".bad";
    EXPECT_TRUE(fs::exists(bad));
    EXPECT_EQ(*unprotect_secret(*sealed), "z");
}

TEST_F(ProtectTest, ThreadsSealingTheirFirstSecretsAgreeOnOneKey) {
    threads_seal_their_first_secrets();
    // A failed ASSERT in the helper returns from the helper alone, so this test has to stop by
    // itself.
    if (HasFatalFailure()) return;
    std::set<fs::path> leftovers;
    for (const auto& e : fs::directory_iterator(key_file().parent_path())) leftovers.insert(e.path().filename());
    // Compared as a whole set, so a temporary or set-aside file left by a thread that lost the
    // race fails the test.
    EXPECT_EQ(leftovers, std::set<fs::path>{"secret.key"});
}

}  // namespace
}  // namespace zelm::platform
