#pragma once
// Two copies of the probe program under the same name in two folders, and the children
// started from them, ended when the test is over.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "support/helper_program.h"
#include "support/scratch_folder.h"

namespace zelm::platform {

inline bool eventually(const auto& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class EndProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto name = program_file("zelm-candidate").filename();
        for (const char* sub : {"a", "b"}) {
            std::filesystem::create_directories(scratch_.path() / sub);
            std::filesystem::copy_file(testing::helper_program("zelm-platform-probe"), scratch_.path() / sub / name);
        }
        a_ = scratch_.path() / "a" / name;
        b_ = scratch_.path() / "b" / name;
    }
    void TearDown() override {
        for (auto pid : children_) {
            kill_process(pid);
            wait_process(pid);
        }
    }
    // Starts `program` sleeping and waits until it runs as that program: it writes a
    // marker file of its own once it does.
    ProcessId start(const std::filesystem::path& program) {
        const auto marker = scratch_.path() / ("started-" + std::to_string(children_.size()));
        auto pid = spawn_process(program, {"sleep", "30", testing::ScratchFolder::utf8(marker)});
        EXPECT_TRUE(pid.has_value()) << pid.error();
        if (!pid) return ProcessId{};
        children_.push_back(*pid);
        EXPECT_TRUE(eventually([&] { return std::filesystem::exists(marker); }));
        return *pid;
    }

    testing::ScratchFolder scratch_{"end"};
    std::filesystem::path a_, b_;
    std::vector<ProcessId> children_;
};

}  // namespace zelm::platform
