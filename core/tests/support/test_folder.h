#pragma once
// A fresh folder for the running test, named after the test and this process, so that
// tests running in parallel under CTest never share a path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace zelm::testing {

// <temp>/<prefix>-<pid>-<suite>-<test>, emptied; not created.
inline std::filesystem::path fresh_test_folder(std::string_view prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "outside-a-test";
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    const auto folder = std::filesystem::temp_directory_path() /
                        (std::string(prefix) + "-" + std::to_string(platform::current_process_id()) + "-" + name);
    std::filesystem::remove_all(folder);
    return folder;
}

}  // namespace zelm::testing
