// The sealed program here: what stands at its name is never followed, a file put in its
// place before the seal is refused, its children open it through the inherited
// descriptor, and a script is started from it too (its interpreter reads /dev/fd/N).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/program_file.h"
#include "support/helper_program.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

TEST(ProgramFilePosixTest, ALinkAtTheNameIsRemovedNotFollowed) {
    testing::ScratchFolder folder("program link");
    const auto victim = folder.path() / "victim";
    ASSERT_TRUE(replace_file(victim, "keep me"));
    const auto path = folder.path() / "Setup.exe";
    std::filesystem::create_symlink(victim, path);
    auto file = ProgramFile::create(path);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write("#!/bin/sh\n"));
    ASSERT_TRUE(file->seal());
    EXPECT_EQ(read_file(victim).value_or(""), "keep me");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(ProgramFilePosixTest, AFileSwappedInBeforeTheSealIsRefused) {
    testing::ScratchFolder folder("program swap");
    const auto path = folder.path() / "Setup.exe";
    auto file = ProgramFile::create(path);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write("checked bytes"));
    ASSERT_TRUE(replace_file(folder.path() / "other", "other bytes"));
    std::filesystem::rename(folder.path() / "other", path);
    auto sealed = file->seal();
    ASSERT_FALSE(sealed);
    EXPECT_FALSE(file->spawn({}, {}));
}

TEST(ProgramFilePosixTest, ChildrenOpenTheSealedFileThroughItsDescriptor) {
    testing::ScratchFolder folder("program child");
    const auto path = folder.path() / "Setup.exe";
    const auto out = folder.path() / "out";
    auto file = ProgramFile::create(path);
    ASSERT_TRUE(file) << file.error();
    // A script: its interpreter is handed the descriptor's name, so the descriptor must
    // outlive the exec.
    ASSERT_TRUE(file->write("#!/bin/sh\necho \"$@\" \"$TMP\" > '" + out.string() + "'\nexit 5\n"));
    ASSERT_TRUE(file->seal());
    const std::string name = file->path_for_children();
    EXPECT_TRUE(name.starts_with("/proc/self/fd/")) << name;
    // Gone from its folder, the file is still there through the descriptor.
    std::filesystem::remove(path);
    auto cat = run_capturing_output("/bin/cat", {name}, {});
    ASSERT_TRUE(cat) << cat.error();
    EXPECT_TRUE(cat->standard_output.starts_with("#!/bin/sh\n")) << cat->standard_output;

    SpawnOptions options;
    options.environment = {{"TMP", "/u/tmp"}};
    options.raw_last_argument = "/D=/opt/a b";
    auto child = file->spawn({"/S"}, options);
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(wait_process(*child).value_or(-1), 5);
    EXPECT_EQ(read_file(out).value_or(""), "/S /D=/opt/a b /u/tmp\n");
}

}  // namespace
}  // namespace zelm::platform
