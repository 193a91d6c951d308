#pragma once
// A fresh folder for the running test, named after the test and this process, so that
// tests running in parallel under CTest never share a path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "dict/storage.h"
#include "platform/files.h"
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

// Removes a test's folder once every store in it is closed. The shared store locks this
// process keeps are let go first, since Windows refuses to remove a folder that holds an
// open file; a folder that cannot be removed fails the test, which is how a store left open
// by the code under test shows.
inline void remove_test_folder(const std::filesystem::path& folder) {
    release_store_shared_locks_within(folder);
    // The platform's removal reports a file still open on Windows, where the library's
    // would try it again for ever.
    if (auto removed = platform::remove_all(folder); !removed) ADD_FAILURE() << removed.error();
}

}  // namespace zelm::testing
