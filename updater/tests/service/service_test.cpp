// The service shell: zelm-updater and zelm-update-run as real programs, with the service
// manager's stand-in; exactly two reports per start, the exit status of the run, and the
// starts that are turned away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/process.h"
#include "run/run_fixture.h"
#include "service.h"

namespace zelm::testing {
namespace {

const fs::path UPDATER = fs::path(ZELM_BINARY_DIR) / "zelm-updater";
const fs::path UPDATE_RUN = fs::path(ZELM_BINARY_DIR) / "tools" / "updater_run" / "zelm-update-run";

struct Ran {
    int code = -1;
    std::string out;
    std::string err;
};

Ran run_program(const fs::path& program, const std::vector<std::string>& args, const fs::path& err_file) {
    platform::SpawnOptions options;
    options.standard_error = platform::ChildStandardError::File;
    options.standard_error_file = err_file;
    fs::remove(err_file);
    auto run = platform::run_capturing_output(program, args, options);
    EXPECT_TRUE(run) << (run ? "" : run.error());
    Ran r;
    if (run) {
        r.code = run->exit_code;
        r.out = run->standard_output;
    }
    r.err = signing::read_bytes(err_file);
    return r;
}

TEST(ServiceShell, ControlsAndName) {
    struct Case {
        std::uint32_t control;
        std::uint32_t answer;
    } cases[] = {{4, 0}, {1, 120}, {2, 120}, {3, 120}, {5, 120}, {15, 120}, {0, 120}, {0xFFFFFFFF, 120}};
    int data = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(updater::handle_service_control(c.control, 0, nullptr, nullptr), c.answer) << c.control;
        EXPECT_EQ(updater::handle_service_control(c.control, 7, &data, &data), c.answer) << c.control;
    }
    EXPECT_EQ(updater::service_name_wide(), u"ZelmUpdater");
    EXPECT_EQ(updater::service_name_wide().size(), 11u);
    EXPECT_EQ(updater::service_name_wide().c_str()[11], u'\0');
}

// zelm-updater copied into a program folder of its own, where its update folder goes.
class UpdaterProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(program_folder());
        fs::copy_file(UPDATER, updater());
        fs::copy_file(fs::path(ZELM_BINARY_DIR) / "zelm-sigcheck", program_folder() / "zelm-sigcheck");
    }
    fs::path program_folder() const { return folder_.path() / "Program Files" / "Zelm"; }
    fs::path updater() const { return program_folder() / "zelm-updater"; }
    fs::path update() const { return program_folder() / "update"; }
    Ran start(const std::vector<std::string>& args) { return run_program(updater(), args, folder_.path() / "err"); }

    ScratchFolder folder_{"updater program"};
};

TEST_F(UpdaterProgramTest, NotStartedAsTheServiceItTouchesNothing) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--help"}, {"service"}}) {
        const Ran r = start(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: 服务进程无法连接到服务控制器 (os error 1063)\n");
        EXPECT_FALSE(fs::exists(update()));
    }
}

TEST_F(UpdaterProgramTest, AFailedRunIsReportedAsAFailure) {
    // The compiled-in update server cannot be reached from a test: the run fails at once.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--service"}, {"--service", "a", "b"}}) {
        const Ran r = start(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "report running 0 0\nreport stopped 1066 1\n");
        EXPECT_EQ(r.err, "");
        auto s = updater::read_status(signing::read_bytes(update() / "status.json"));
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->phase, "failed");
        EXPECT_TRUE(s->message.starts_with("读取更新清单失败：")) << s->message;
        EXPECT_EQ(fs::status(update()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    }
}

TEST_F(UpdaterProgramTest, ASecondStartWhileOneRunsIsTurnedAway) {
    ASSERT_TRUE(platform::create_private_folder(update()));
    auto held = platform::FileLock::exclusive_try(update() / "updater.lock");
    ASSERT_TRUE(held && *held);
    const Ran r = start({"--service"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: 服务已在运行 (os error 1056)\n");
    EXPECT_FALSE(fs::exists(update() / "status.json"));
}

TEST_F(UpdaterProgramTest, WithoutAnUpdateFolderItReportsAndWritesNothing) {
    signing::write_bytes(update(), "a file where the folder goes");
    const Ran r = start({"--service"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "report running 0 0\nreport stopped 1066 1\n");
    EXPECT_EQ(signing::read_bytes(update()), "a file where the folder goes");
}

class UpdateRunProgramTest : public UpdateRunTest {
protected:
    Ran start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--install-dir", ctx_.install_dir.string(), "--manifest-url",
                                         base() + "/releases/manifest.json", "--download-prefix", base() + "/download/"};
        for (const auto& part : signing::SIGNER_PARTS) args.insert(args.end(), {"--signer", part});
        args.insert(args.end(), {"--checker", (fs::path(ZELM_BINARY_DIR) / "zelm-sigcheck").string(), "--checker-arg",
                                 "--cert", "--checker-arg", keys_->authority.cert.string(), "--ca-file",
                                 keys_->tls.ca.string()});
        args.insert(args.end(), extra.begin(), extra.end());
        return run_program(UPDATE_RUN, args, folder_.path() / "err");
    }
};

TEST_F(UpdateRunProgramTest, ExactlyTwoReportsAndTheRunsOutcomeAsExitStatus) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int code;
        std::string stopped;
        std::string phase;
    };
    Case cases[] = {
        {"a newer release", [&] { publish("1.0.10", keys_->signed_installer("1.0.10")); }, 0, "report stopped 0 0",
         "done"},
        {"no newer release", [&] { publish("1.0.9", keys_->installer); }, 0, "report stopped 0 0", "uptodate"},
        {"a release signed by no one", [&] { publish("1.0.10", keys_->installer); }, 2, "report stopped 1066 1",
         "failed"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const Ran r = start();
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, "report running 0 0\n" + c.stopped + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(status().phase, c.phase);
        EXPECT_TRUE(left_in_update().empty() || left_in_update() == std::vector<std::string>{"updater.lock"});
    }
    EXPECT_EQ(start({"--installer-timeout", "0"}).code, 64);
    EXPECT_EQ(start({"--bogus", "x"}).code, 64);
    EXPECT_EQ(run_program(UPDATE_RUN, {}, folder_.path() / "err").code, 64);
}

}  // namespace
}  // namespace zelm::testing
