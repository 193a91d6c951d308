/*
 * Names a folder by process id and test name, clears what an earlier run left there, and after the
 * test undoes changed settings before deleting it.
 */
#pragma once
// A folder of its own for each file test, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "platform/process.h"

namespace zelm::platform {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zelm-files-" + std::to_string(current_process_id()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The switch outlives a single test, so one that turned it on must not leave it on for the
        // next.
        refuse_hard_links_for_tests(false);
        // A test may have taken away the owner's write permission, and without it the files inside
        // can't be deleted.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        std::filesystem::remove_all(dir_);
    }
    // Counts what lies directly in the folder, so a leftover temporary file shows up as one entry
    // too many.
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()));
    }
    std::filesystem::path dir_;
};

}  // namespace zelm::platform
