// What a started program gets beyond its arguments (variables on top of our environment,
// no standard input) and what comes back (its standard output, read whole; its end, asked
// for without waiting).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "support/scratch_folder.h"
#include "support/helper_program.h"
#include "probe.h"

namespace zelm::platform {
namespace {

// Text as a Windows program writes it may end its lines in CR LF.
std::string without_cr(std::string s) {
    std::erase(s, '\r');
    return s;
}

TEST(CapturedRunTest, StandardOutputAndExitCodeComeBack) {
    auto run = run_capturing_output(probe, {"print", "Valid|1.0.10|CN=泽岚, C=CN", "3"}, {});
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->standard_output, "Valid|1.0.10|CN=泽岚, C=CN");
    EXPECT_EQ(run->exit_code, 3);

    auto silent = run_capturing_output(probe, {"print", "", "0"}, {});
    ASSERT_TRUE(silent) << silent.error();
    EXPECT_EQ(silent->standard_output, "");
}

TEST(CapturedRunTest, MoreOutputThanKeptNeverStallsTheProgram) {
    // Several times what a pipe holds: the rest is read and dropped.
    auto run = run_capturing_output(probe, {"flood", "3000000"}, {}, 100'000);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->standard_output, std::string(100'000, 'x'));
}

TEST(CapturedRunTest, AProgramThatCannotStartSaysTheSystemsCode) {
    auto run = run_capturing_output(std::filesystem::path(ZELM_BINARY_DIR) / "no-such-checker", {}, {});
    ASSERT_FALSE(run);
    EXPECT_NE(run.error().find("(os error "), std::string::npos) << run.error();
}

TEST(CapturedRunTest, VariablesOnTopOfOursAndNoStandardInput) {
    testing::EnvOverride env;
    env.set("ZELM_TEST_KEPT", "kept");
    env.set("ZELM_TEST_REPLACED", "old");
    SpawnOptions options;
    options.environment = {{"ZELM_TEST_REPLACED", "new value"}, {"ZELM_SETUP", "C:\\u\\ZelmIME-Setup.exe"}};
    options.standard_input = ChildStandardInput::Null;
    auto run = run_capturing_output(probe, {"env", "ZELM_TEST_KEPT", "ZELM_TEST_REPLACED", "ZELM_SETUP", "ZELM_TEST_NONE"},
                                    options);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(without_cr(run->standard_output),
              "ZELM_TEST_KEPT=kept\nZELM_TEST_REPLACED=new value\nZELM_SETUP=C:\\u\\ZelmIME-Setup.exe\n"
              "ZELM_TEST_NONE unset\n");
    // Our own environment is not changed by it.
    EXPECT_STREQ(std::getenv("ZELM_TEST_REPLACED"), "old");
    EXPECT_EQ(std::getenv("ZELM_SETUP"), nullptr);

    auto input = run_capturing_output(probe, {"stdin"}, options);
    ASSERT_TRUE(input) << input.error();
    EXPECT_EQ(without_cr(input->standard_output), "0\n");
}

TEST(PollProcessTest, NothingWhileItRunsThenItsCodeOnce) {
    auto child = spawn_process(probe, {"sleep", "1"});
    ASSERT_TRUE(child) << child.error();
    auto first = poll_process(*child);
    ASSERT_TRUE(first) << first.error();
    EXPECT_FALSE(*first);
    std::optional<int> code;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!code && std::chrono::steady_clock::now() < give_up) {
        auto asked = poll_process(*child);
        ASSERT_TRUE(asked) << asked.error();
        code = *asked;
        if (!code) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    // Reported once: the process is forgotten.
    EXPECT_FALSE(poll_process(*child));

    auto killed = spawn_process(probe, {"sleep", "30"});
    ASSERT_TRUE(killed) << killed.error();
    ASSERT_TRUE(kill_process(*killed));
    EXPECT_EQ(wait_process(*killed).value_or(-1), 128 + 9);
    EXPECT_FALSE(poll_process(ProcessId{}));
}

}  // namespace
}  // namespace zelm::platform
