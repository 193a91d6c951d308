// The runtime folder's POSIX rules (modes, links, owners, the XDG fallback) and standard
// error in a program started with its standard descriptors closed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime_folder.h"
#include "support/helper_program.h"
#include "support/scratch_folder.h"

// Checks the runtime folder inside this process and standard error in a child. The folder tests
// point environment variables at scratch paths, call runtime_folder() and read the resulting modes
// from disk. The standard error tests start the probe with posix_spawn after closing or replacing
// its descriptors; since its streams may lead nowhere, its findings come back as the exit code or
// in a log file. The environment declared here is handed on to that child.
extern char** environ;

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

const fs::path probe = testing::helper_program("zelm-platform-probe");

// Uses lstat, so a link reports its own mode and not its target's. A path that cannot be read
// gives 0, which matches no mode expected here. The mask keeps set-uid, set-gid and sticky, so a
// comparison with 0700 also fails if one of those is set.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

class RuntimeFolderTest : public ::testing::Test {
protected:
    // Made anew for each test. Tests that set no variable themselves rely on it having pointed
    // ZELM_RUNTIME_DIR at scratch_.runtime().
    testing::ScratchFolder scratch_{"rt"};
};

TEST_F(RuntimeFolderTest, MadeOwnerOnlyWithItsParents) {
    const fs::path wanted = scratch_.path() / "a" / "b" / "run";
    scratch_.env().set("ZELM_RUNTIME_DIR", wanted.string());
    auto folder = runtime_folder();
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(*folder, wanted);
    EXPECT_TRUE(fs::is_directory(wanted));
    EXPECT_EQ(mode_of(wanted), 0700u);
}

TEST_F(RuntimeFolderTest, WiderModesAreTightened) {
    fs::create_directories(scratch_.runtime());
    // 0500 is the odd one: it is closed to others but lacks the owner's write bit. Masking would
    // leave it at 0500, so the mode has to be set to 0700 outright.
    for (unsigned mode : {0755u, 0777u, 0711u, 0500u}) {
        ::chmod(scratch_.runtime().c_str(), mode);
        auto folder = runtime_folder();
        ASSERT_TRUE(folder.has_value()) << folder.error();
        EXPECT_EQ(mode_of(scratch_.runtime()), 0700u) << std::oct << mode;
    }
}

TEST_F(RuntimeFolderTest, LinkAndNonFolderAreRefused) {
    fs::create_directories(scratch_.path() / "elsewhere");
    fs::create_directory_symlink(scratch_.path() / "elsewhere", scratch_.runtime());
    auto linked = runtime_folder();
    ASSERT_FALSE(linked.has_value());
    EXPECT_NE(linked.error().find("符号链接"), std::string::npos) << linked.error();
    // The folder was made with 0777 less the umask, which is 0755 under a umask of 022. Finding
    // 0700 here would mean that the tightening had followed the link.
    EXPECT_EQ(mode_of(scratch_.path() / "elsewhere") & 0777, 0755u) << "the link's target must be left alone";

    const fs::path file = scratch_.path() / "file";
    std::ofstream(file) << "x";
    scratch_.env().set("ZELM_RUNTIME_DIR", file.string());
    EXPECT_FALSE(runtime_folder().has_value());
}

TEST_F(RuntimeFolderTest, AnotherUsersFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr) GTEST_SKIP() << "no user nobody";
    fs::create_directories(scratch_.runtime());
    ASSERT_EQ(::chown(scratch_.runtime().c_str(), pw->pw_uid, pw->pw_gid), 0);
    ::chmod(scratch_.runtime().c_str(), 0700);
    // The mode is already 0700 and root could enter anyway, so the owner is the one thing left to
    // refuse.
    auto folder = runtime_folder();
    ASSERT_FALSE(folder.has_value());
    EXPECT_NE(folder.error().find("另一个用户"), std::string::npos) << folder.error();
}

TEST_F(RuntimeFolderTest, FallsBackToXdgRuntimeDirThenTheTempFolder) {
    // Removed, not emptied: while it names a folder, the fallbacks are not reached.
    scratch_.env().set("ZELM_RUNTIME_DIR", std::nullopt);
    const fs::path xdg = scratch_.path() / "xdg";
    // Just the base is made; the zelm folder below it is left to runtime_folder().
    fs::create_directories(xdg);
    scratch_.env().set("XDG_RUNTIME_DIR", xdg.string());
    auto with_xdg = runtime_folder();
    ASSERT_TRUE(with_xdg.has_value()) << with_xdg.error();
    EXPECT_EQ(*with_xdg, xdg / "zelm");
    EXPECT_EQ(mode_of(xdg / "zelm"), 0700u);

    scratch_.env().set("XDG_RUNTIME_DIR", std::nullopt);
    scratch_.env().set("TMPDIR", scratch_.path().string());
    auto in_temp = runtime_folder();
    ASSERT_TRUE(in_temp.has_value()) << in_temp.error();
    // The user id keeps users of one shared temporary folder apart: user 1000 gets zelm-1000.
    EXPECT_EQ(*in_temp, scratch_.path() / ("zelm-" + std::to_string(::geteuid())));
    EXPECT_EQ(mode_of(*in_temp), 0700u);
}

// ---- standard error at start, with all three standard descriptors closed ----

enum class Stderr { Closed, DevNull, File };

// Starts the probe with descriptor 2 (and, for Closed, 0 and 1 too) set up as asked.
int run_with_stderr(Stderr how, const std::vector<std::string>& args, const fs::path& file = {}) {
    // These actions run in the child, in the order added, before the probe starts; this process
    // keeps its own descriptors.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (how) {
    case Stderr::Closed:
        // With 0, 1 and 2 free, the next files the child opens take those numbers, which is the
        // state under test.
        posix_spawn_file_actions_addclose(&actions, 0);
        posix_spawn_file_actions_addclose(&actions, 1);
        posix_spawn_file_actions_addclose(&actions, 2);
        break;
    case Stderr::DevNull:
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        break;
    case Stderr::File:
        posix_spawn_file_actions_addopen(&actions, 2, file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        break;
    }
    // Filled completely before pointers are taken, since a growing vector may move its strings. It
    // must also outlive the spawn call, because argv merely points into it.
    std::vector<std::string> owned{probe.string()};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ);
    // Released before the result is looked at, so both the failed and the successful start free
    // it.
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and does not report through errno.
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A probe ended by a signal has no exit code and gives -1, which no test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardErrorTest, UsableOnlyWhenItLeadsSomewhereAndClosedDescriptorsAreFilled) {
    testing::ScratchFolder scratch("se");
    struct Case {
        const char* name;
        Stderr how;
        int expected_bits;
    };
    // Closed and null device expect 2 | 4 = 6, file expects 7. Bit 1 is thus the one that tells
    // whether standard error leads somewhere; the other two must be set in every case.
    const Case cases[] = {
        {"closed", Stderr::Closed, 2 | 4},
        {"null device", Stderr::DevNull, 2 | 4},
        {"file", Stderr::File, 1 | 2 | 4},
    };
    for (const auto& c : cases) {
        // The path is passed in each case but used for File alone.
        EXPECT_EQ(run_with_stderr(c.how, {"streams"}, scratch.path() / "err.txt"), c.expected_bits) << c.name;
    }
}

TEST(StandardErrorTest, RedirectAppendsOwnerOnlyAndStartedProgramsWriteThereToo) {
    testing::ScratchFolder scratch("se");
    const fs::path log = scratch.path() / "server.log";
    std::ofstream(log) << "earlier\n";
    ::chmod(log.c_str(), 0600);
    // Closed descriptors, with and without filling them first: either way the log ends up
    // on descriptor 2 and a started program inherits it.
    EXPECT_EQ(run_with_stderr(Stderr::Closed, {"redirect", log.string(), "prepare"}), 0);
    EXPECT_EQ(run_with_stderr(Stderr::Closed, {"redirect", log.string()}), 0);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each run adds the probe's line and then its child's. The first line still standing shows
    // that neither run truncated the log.
    EXPECT_EQ(text, "earlier\nprobe line\nchild line\nprobe line\nchild line\n");

    const fs::path fresh = scratch.path() / "fresh.log";
    // This log does not exist yet, so its mode comes from the redirect and not from the chmod used
    // above.
    EXPECT_EQ(run_with_stderr(Stderr::DevNull, {"redirect", fresh.string()}), 0);
    EXPECT_EQ(mode_of(fresh), 0600u);
}

}  // namespace
}  // namespace zelm::platform
