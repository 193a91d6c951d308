#pragma once
// A fresh data folder for one sync test, with APPDATA and LOCALAPPDATA pointed at the
// test's own folder (so the token key file is the test's too), removed afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dict/storage.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scratch_folder.h"

namespace zelm::testing {

class SyncFolder {
public:
    SyncFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        root_ = std::filesystem::temp_directory_path() /
                ("zelm-sync-" + std::to_string(platform::current_process_id()) + "-" + name);
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "Zelm");
        env_.set("APPDATA", ScratchFolder::utf8(root_));
        env_.set("LOCALAPPDATA", ScratchFolder::utf8(root_ / "local"));
    }
    ~SyncFolder() {
        // A store opened there keeps its shared lock with the process; Windows keeps a
        // folder that holds an open file.
        release_store_shared_locks_within(root_);
        (void)platform::remove_all(root_);
    }
    SyncFolder(const SyncFolder&) = delete;
    SyncFolder& operator=(const SyncFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path data() const { return root_ / "Zelm"; }
    std::filesystem::path state_file() const { return data() / "sync_state.json"; }

    void write_state(const std::string& text) const { std::ofstream(state_file(), std::ios::binary) << text; }
    std::string read_state() const {
        std::ifstream in(state_file(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

private:
    std::filesystem::path root_;
    EnvOverride env_;
};

}  // namespace zelm::testing
