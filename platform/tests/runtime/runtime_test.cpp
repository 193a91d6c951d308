// The runtime folder, single instances against real child processes, and standard error
// as a program finds it at start, the same on every system.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/runtime_folder.h"
#include "platform/single_instance.h"
#include "support/helper_program.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// Calls the platform functions here and sets them against a probe program started as a real child
// process. The run() helper starts the probe, waits and returns its exit code, which is how a
// child reports whether it got a claim or what it found on standard error. Children that must stay
// alive are started directly and announce themselves with a marker file, which appears() waits
// for. Scratch folders set the environment that the children inherit, so a scratch folder has to
// exist before the claim or child that depends on it.
const fs::path probe_exe = testing::helper_program("zelm-platform-probe");

// EXPECT is used because ASSERT needs a function that returns void. A probe that cannot be started
// or waited for gives -1, which no test expects as an exit code.
int run(const std::vector<std::string>& args, const SpawnOptions& options = {}) {
    auto pid = spawn_process(probe_exe, args, options);
    EXPECT_TRUE(pid.has_value()) << pid.error();
    if (!pid) return -1;
    auto code = wait_process(*pid);
    return code ? *code : -1;
}

bool appears(const fs::path& file) {
    // Looks before it sleeps, so a file already there costs nothing; otherwise it gives up after
    // 1000 waits of 10 ms, about ten seconds at the least.
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(file);
}

TEST(RuntimeFolderPlaceTest, MadeWithItsParentsWhereverItIsAskedFor) {
    ScratchFolder scratch("rt");
    // The second path holds a space and non-ASCII letters, which must survive the way through the
    // environment variable as UTF-8.
    for (const fs::path& wanted : {scratch.path() / "a" / "b" / "run", scratch.path() / fs::path(u8"运行 中")}) {
        scratch.env().set("ZELM_RUNTIME_DIR", ScratchFolder::utf8(wanted));
        auto folder = runtime_folder();
        ASSERT_TRUE(folder.has_value()) << folder.error();
        EXPECT_EQ(*folder, wanted);
        EXPECT_TRUE(fs::is_directory(wanted));
        // A second call finds it made.
        EXPECT_EQ(runtime_folder().value_or(fs::path()), wanted);
    }
}

TEST(RuntimeFolderPlaceTest, AFileInItsPlaceIsRefused) {
    ScratchFolder scratch("rt");
    const fs::path file = scratch.path() / "file";
    std::ofstream(file) << "x";
    scratch.env().set("ZELM_RUNTIME_DIR", ScratchFolder::utf8(file));
    EXPECT_FALSE(runtime_folder().has_value());
}

// ---- single instance ----

class SingleInstanceTest : public ::testing::Test {
protected:
    // Gives each test its own runtime folder, so the names claimed here do not meet those of a
    // server running on the same machine.
    ScratchFolder scratch_{"si"};
};

TEST_F(SingleInstanceTest, HolderKeepsOutAChildUntilItLetsGo) {
    // The result has two layers: the outer one is an error when the claim could not be tried, the
    // inner one is empty when somebody else holds the name.
    auto held = SingleInstance::claim("ZelmServerSingleton");
    ASSERT_TRUE(held.has_value()) << held.error();
    ASSERT_TRUE(held->has_value());
    // The probe exits with 1 when the name is taken and with 0 when it got the claim.
    EXPECT_EQ(run({"claim", "ZelmServerSingleton"}), 1);
    EXPECT_EQ(run({"claim", "OtherName"}), 0) << "names are separate";
    // Empties the inner optional, which destroys the claim and so lets the name go while this test
    // runs on.
    held->reset();
    EXPECT_EQ(run({"claim", "ZelmServerSingleton"}), 0);
    // Within one process, too, a second claim is turned away while the first holds.
    auto first = SingleInstance::claim("InProcess");
    ASSERT_TRUE(first.has_value() && first->has_value());
    auto second = SingleInstance::claim("InProcess");
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->has_value());
}

TEST_F(SingleInstanceTest, NamesThatCouldLeaveTheirPlaceAreRefused) {
    // A bad name must come back as an error in the outer layer; an empty inner one would read as
    // "already running".
    for (const char* name : {"", "a/b", "../x"}) EXPECT_FALSE(SingleInstance::claim(name).has_value()) << name;
}

// Programs that point ZELM_RUNTIME_DIR at other folders are other sets of programs: their
// claims never meet.
TEST_F(SingleInstanceTest, AnotherRuntimeFolderIsAnotherSetOfPrograms) {
    // Taken while the variable still names the first folder, so it has to come before the second
    // ScratchFolder.
    auto held = SingleInstance::claim("ZelmServerSingleton");
    ASSERT_TRUE(held.has_value() && held->has_value());
    ScratchFolder other("si2");  // points ZELM_RUNTIME_DIR elsewhere for the children
    EXPECT_EQ(run({"claim", "ZelmServerSingleton"}), 0);
}

TEST_F(SingleInstanceTest, ChildHolderKeepsUsOutAndAChildWeStartDoesNotInheritOurClaim) {
    const fs::path marker = scratch_.path() / "held";
    auto holder = spawn_process(probe_exe, {"hold", "Once", ScratchFolder::utf8(marker)});
    ASSERT_TRUE(holder.has_value());
    // Without this wait our own claim could come before the child's and win.
    ASSERT_TRUE(appears(marker));
    auto mine = SingleInstance::claim("Once");
    ASSERT_TRUE(mine.has_value());
    EXPECT_FALSE(mine->has_value());
    // Killed, not asked to stop, so the name has to come free without the holder's own clean-up.
    ASSERT_TRUE(kill_process(*holder).has_value());
    // The kill may return before the process is gone; only after this wait is the name sure to
    // have lost its holder.
    wait_process(*holder);

    // Claim it ourselves and start a long-lived child; once we let go, the name is free
    // although the child still runs.
    auto claimed = SingleInstance::claim("Once");
    ASSERT_TRUE(claimed.has_value() && claimed->has_value());
    const fs::path running = scratch_.path() / "running";
    auto sleeper = spawn_process(probe_exe, {"sleep", "30", ScratchFolder::utf8(running)});
    ASSERT_TRUE(sleeper.has_value());
    // Once the marker is there the child is fully started, with whatever it inherited from us in
    // place.
    ASSERT_TRUE(appears(running));
    claimed->reset();
    // The sleeper is still in its 30 seconds. Had it inherited our hold on the name, this child
    // would exit with 1.
    EXPECT_EQ(run({"claim", "Once"}), 0);
    kill_process(*sleeper);
    wait_process(*sleeper);
}

// ---- standard error at start ----

SpawnOptions standard_error(ChildStandardError how, const fs::path& file = {}) {
    // The file matters for ChildStandardError::File alone; the other kinds leave it empty or
    // ignore it.
    SpawnOptions options;
    options.standard_error = how;
    options.standard_error_file = file;
    return options;
}

TEST(StandardErrorTest, UsableOnlyWhenItLeadsSomewhereAndAClosedOneIsFilled) {
    ScratchFolder scratch("se");
    struct Case {
        const char* name;
        ChildStandardError how;
        int expected_bits;
    };
    // Bit 1 separates the cases: 6 where what is written would be lost, 7 where it reaches a file.
    const Case cases[] = {
        {"closed", ChildStandardError::Closed, 2 | 4},
        {"null device", ChildStandardError::Null, 2 | 4},
        {"file", ChildStandardError::File, 1 | 2 | 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run({"streams"}, standard_error(c.how, scratch.path() / "err.txt")), c.expected_bits) << c.name;
    }
}

TEST(StandardErrorTest, RedirectAppendsAndStartedProgramsWriteThereToo) {
    ScratchFolder scratch("se");
    const fs::path log = scratch.path() / fs::path(u8"服务 日志.log");
    ASSERT_TRUE(append_to_file(log, "earlier\n").has_value());
    EXPECT_EQ(run({"redirect", ScratchFolder::utf8(log), "prepare"}, standard_error(ChildStandardError::Closed)), 0);
    // This run starts from the null device and without "prepare", so the redirect must also work
    // on a descriptor that is already open.
    EXPECT_EQ(run({"redirect", ScratchFolder::utf8(log)}, standard_error(ChildStandardError::Null)), 0);
    // An unreadable log becomes an empty text and fails the comparison instead of being
    // dereferenced.
    EXPECT_EQ(read_file(log).value_or(""), "earlier\nprobe line\nchild line\nprobe line\nchild line\n");
    // The redirect does not make missing parent folders; it has to report failure through the exit
    // code.
    EXPECT_NE(run({"redirect", ScratchFolder::utf8(scratch.path() / "missing" / "x.log")}), 0);
}

// A started program's standard error appended to a file, as zelm-server hands its own to
// the programs it starts.
TEST(StandardErrorTest, AChildsStandardErrorGoesToTheEndOfAFile) {
    ScratchFolder scratch("se");
    const fs::path log = scratch.path() / "child.log";
    ASSERT_TRUE(append_to_file(log, "earlier\n").has_value());
    // run() waits for the child to end, so the order of the two lines is fixed.
    EXPECT_EQ(run({"say", "one"}, standard_error(ChildStandardError::File, log)), 0);
    EXPECT_EQ(run({"say", "two"}, standard_error(ChildStandardError::File, log)), 0);
    EXPECT_EQ(run({"say", "nowhere"}, standard_error(ChildStandardError::Null)), 0);
    EXPECT_EQ(read_file(log).value_or(""), "earlier\none\ntwo\n");
    // Calls spawn_process directly because run() would record a child that does not start as a
    // test failure. The file is opened as part of the start, so a missing folder shows up here and
    // not in the child.
    EXPECT_FALSE(spawn_process(probe_exe, {"say", "x"},
                               standard_error(ChildStandardError::File, scratch.path() / "missing" / "x.log"))
                     .has_value());
}

}  // namespace
}  // namespace zelm::platform
