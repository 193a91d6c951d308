#pragma once
// Shared helpers of the configuration tests: a fresh folder per test and whole-file reads.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process.h"

namespace zelm::testing {

inline std::filesystem::path make_temp_folder(const std::string& label) {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps apart the same test run from two build trees (or checkouts) at
    // once on one machine.
    std::string name = "zelm-config-" + label + "-" + std::to_string(platform::current_process_id()) + "-" +
                       std::to_string(counter.fetch_add(1));
    if (info) name += std::string("-") + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string golden_default_config() {
    return slurp(std::filesystem::path(ZELM_SOURCE_DIR) / "core/tests/config/golden/default_config.json");
}

}  // namespace zelm::testing
