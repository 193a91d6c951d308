// The folder a privileged run acts in: made for its owner alone, and refused when anyone
// else could change what is in it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/private_folder.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

// Makes private folders in a scratch folder, changes their mode, kind or owner, and looks at what
// creation and the check say. Creation and check are separate steps: creation accepts a folder
// that is already there without tightening its mode, so only the check tells whether others could
// write to it. The mode is read with lstat, which does not follow a link, and the mask drops the
// file type bits.
mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(PrivateFolderTest, MadeForTheOwnerAloneAndAnExistingOneLeftAsItIs) {
    testing::ScratchFolder folder("private");
    const auto made = folder.path() / "a" / "update";
    ASSERT_TRUE(create_private_folder(made));
    EXPECT_EQ(mode_of(made), 0700u);
    EXPECT_TRUE(check_private_folder(made));
    // A mode other than 0700 shows whether the second creation touches the folder.
    ASSERT_EQ(::chmod(made.c_str(), 0755), 0);
    ASSERT_TRUE(create_private_folder(made));
    EXPECT_EQ(mode_of(made), 0755u);
    ASSERT_TRUE(std::filesystem::create_directories(folder.path() / "file parent"));
    std::filesystem::path file = folder.path() / "file parent" / "f";
    { std::FILE* f = std::fopen(file.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    EXPECT_FALSE(create_private_folder(file));
}

TEST(PrivateFolderTest, RefusedWhenOthersMayWriteOrItIsNotOurs) {
    testing::ScratchFolder folder("private check");
    const auto update = folder.path() / "update";
    ASSERT_TRUE(create_private_folder(update));
    // The write bits of group and others (022) decide: 0755 has neither and passes, 0720 has 020
    // and 0702 has 002, so both are refused. 0500 passes although the owner cannot write.
    struct Case {
        mode_t mode;
        bool ok;
    } cases[] = {{0700, true}, {0755, true}, {0500, true}, {0770, false}, {0720, false}, {0702, false}, {0777, false}};
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(update.c_str(), c.mode), 0);
        auto checked = check_private_folder(update);
        EXPECT_EQ(checked.has_value(), c.ok) << std::oct << c.mode;
        if (!checked) {
            EXPECT_EQ(checked.error(), update.string() + " 可被其他用户写入");
        }
    }
    // The last case left 0777; with 0700 back, the refusals below cannot come from the mode.
    ASSERT_EQ(::chmod(update.c_str(), 0700), 0);

    const auto link = folder.path() / "linked";
    // The link leads to a folder that passes by itself, so the refusal is about the link.
    std::filesystem::create_directory_symlink(update, link);
    auto linked = check_private_folder(link);
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), link.string() + " 是符号链接");
    EXPECT_FALSE(check_private_folder(folder.path() / "missing"));

    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    ASSERT_EQ(::chown(update.c_str(), 65534, 65534), 0);
    auto theirs = check_private_folder(update);
    ASSERT_FALSE(theirs);
    EXPECT_EQ(theirs.error(), update.string() + " 属于另一个用户");
}

}  // namespace
}  // namespace zelm::platform
