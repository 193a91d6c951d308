#pragma once
// A fresh folder under the system's temporary folder for one test, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dict/storage.h"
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

// Removes the folder once every store in it is closed, letting go of the shared store locks
// this process keeps there first: Windows refuses to remove a folder holding an open file.
inline void remove_test_folder(const std::filesystem::path& dir) {
    release_store_shared_locks_within(dir);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (ec) ADD_FAILURE() << "cannot remove " << dir.string() << ": " << ec.message();
}

}  // namespace zelm::testing_support
