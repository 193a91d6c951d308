// The updater as a real Windows service: zelm-update-run created as the ZelmUpdater
// service with sc.exe, started by the service manager, its two reports read back from the
// manager (the state while it runs, the exit codes once it stopped), its status file and
// log, and the installer it started with the exact command line; the service is deleted
// again after each case.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "service_fixture.h"
#include "program_subsystem.h"

namespace zelm::testing {
namespace {

// One field of `sc query`: the number after "NAME :".
std::optional<long> query_field(const std::string& text, const std::string& name) {
    const auto at = text.find(name);
    if (at == std::string::npos) return std::nullopt;
    const auto colon = text.find(':', at);
    if (colon == std::string::npos) return std::nullopt;
    return std::strtol(text.c_str() + colon + 1, nullptr, 10);
}

class ManagedServiceTest : public UpdateRunProgramTest {
protected:
    void SetUp() override {
        UpdateRunProgramTest::SetUp();
        const char* root = std::getenv("SystemRoot");
        sc_ = fs::path(root != nullptr ? root : "C:\\windows") / "system32" / "sc.exe";
        // What an earlier run that was killed may have left.
        (void)sc({"delete", "ZelmUpdater"});
    }
    void TearDown() override {
        const Ran deleted = sc({"delete", "ZelmUpdater"});
        EXPECT_EQ(deleted.code, 0) << deleted.out;
        UpdateRunProgramTest::TearDown();
    }

    Ran sc(const std::vector<std::string>& args) { return run_program(sc_, args, folder_.path() / "sc-err"); }

    void create_service() {
        const std::string command_line = platform::windows_command_line(UPDATE_RUN.string(), run_args());
        const Ran created = sc({"create", "ZelmUpdater", "binPath=", command_line, "type=", "own", "start=", "demand"});
        ASSERT_EQ(created.code, 0) << created.out << created.err;
    }

    struct Stopped {
        std::set<long> states_seen;
        long win32_exit_code = -1;
        long service_exit_code = -1;
    };

    // Starts the service and follows its state until it has stopped.
    Stopped start_and_follow() {
        Stopped s;
        const Ran started = sc({"start", "ZelmUpdater"});
        EXPECT_EQ(started.code, 0) << started.out << started.err;
        if (started.code != 0) return s;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < give_up) {
            const Ran q = sc({"query", "ZelmUpdater"});
            const auto state = query_field(q.out, "STATE");
            if (state) s.states_seen.insert(*state);
            if (state == 1) {
                s.win32_exit_code = query_field(q.out, "WIN32_EXIT_CODE").value_or(-1);
                s.service_exit_code = query_field(q.out, "SERVICE_EXIT_CODE").value_or(-1);
                return s;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "the service did not stop";
        return s;
    }

    fs::path installer_record() const { return ctx_.install_dir / "zelm-test-installer.txt"; }

    fs::path sc_;
};

// The service is a background program: built for the GUI subsystem, so that no console
// window opens whoever starts it; what it has to say goes to the standard error it is
// handed (read by the test of a start outside the service manager). The trial run, which
// prints its reports for a console, stays a console program.
TEST(UpdaterPrograms, TheServiceHasNoConsoleTheTrialRunHasOne) {
    EXPECT_EQ(program_subsystem(UPDATER), 2u) << UPDATER;
    EXPECT_EQ(program_subsystem(UPDATE_RUN), 3u) << UPDATE_RUN;
}

TEST_F(ManagedServiceTest, AnUpdateThroughTheServiceManager) {
    publish("1.0.10", keys_->signed_installer("1.0.10"));
    // The manifest's reply waits, so that the running service is seen as such.
    server_->add_fault({.path = "/releases/manifest.json", .delay_ms = 3000});
    create_service();
    const Stopped s = start_and_follow();
    EXPECT_TRUE(s.states_seen.contains(4)) << "never seen running";
    EXPECT_EQ(s.win32_exit_code, 0);
    EXPECT_EQ(s.service_exit_code, 0);

    const auto last = status();
    EXPECT_EQ(last.phase, "done");
    EXPECT_EQ(last.version, "1.0.10");
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"checking 正在检查新版本 ", "downloading 正在下载 1.0.10",
                                                     "verifying 正在校验 1.0.10", "installing 正在安装 1.0.10",
                                                     "done 已升级 1.0.10"}));
    // The installer, started by CreateProcessW from the sealed file: "/S", then the folder
    // as the raw tail, its space unquoted, and its own temporary folder.
    const std::string record = signing::read_bytes(installer_record());
    const std::string tmp = ScratchFolder::utf8(ctx_.update_dir / "tmp");
    const std::string expected_tail = "arg /S\narg /D=" + ScratchFolder::utf8(ctx_.install_dir) + "\nTMP " + tmp +
                                      "\nTEMP " + tmp + "\n";
    EXPECT_TRUE(record.starts_with("pid ")) << record;
    EXPECT_TRUE(record.ends_with("\n" + expected_tail)) << record;
    fs::remove(installer_record());
    EXPECT_TRUE(left_in_update().empty());
}

TEST_F(ManagedServiceTest, AFailedRunStopsWithTheServicesOwnCode) {
    publish("1.0.10", keys_->installer);  // signed by no one
    create_service();
    const Stopped s = start_and_follow();
    EXPECT_EQ(s.win32_exit_code, 1066);
    EXPECT_EQ(s.service_exit_code, 1);
    const auto last = status();
    EXPECT_EQ(last.phase, "failed");
    EXPECT_EQ(last.message, "安装包签名无效（NotSigned）");
    EXPECT_FALSE(fs::exists(installer_record()));
    EXPECT_TRUE(left_in_update().empty());
}

}  // namespace
}  // namespace zelm::testing
