#pragma once
// A fresh folder under the system's temporary folder for one test, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.h"

namespace zelm::testing_support {

inline std::filesystem::path make_test_folder(const std::string& tag) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    auto dir = std::filesystem::temp_directory_path() /
               ("zelm-" + tag + "-" + std::to_string(platform::current_process_id()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace zelm::testing_support
