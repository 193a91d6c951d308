// Writers of sync_state.json meeting: threads of this process never lose each other's
// change, and with another process saving at the same time the file is always whole.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "sync/state.h"
#include "sync_folder.h"

namespace zelm::testing {
namespace {

class StateRaceTest : public ::testing::Test {
protected:
    // Saves a complete sign-in first, so that a change lost or a field dropped by a later writer
    // shows up against known values.
    void SetUp() override {
        SyncState s;
        s.device_id = "dev-race";
        s.access_token = "at";
        s.refresh_token = "rt";
        s.server_url = "https://sync.example.com/api";
        ASSERT_TRUE(save_sync_state(s, folder_.data()));
    }

    // Each thread raises lastSyncAt `rounds` times by load-change-save.
    void raise_in_threads(int threads, int rounds) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (int i = 0; i < rounds; ++i) {
                    // The lock has to cover load, change and save together. If it covered the save
                    // alone, two threads could both load 7 and both save 8, and one raise would be
                    // gone.
                    auto lock = sync_state_lock();
                    SyncState s = load_sync_state(folder_.data());
                    ++s.last_sync_at;
                    EXPECT_TRUE(save_sync_state(s, folder_.data()));
                }
            });
        }
        for (auto& w : workers) w.join();
    }

    SyncFolder folder_;
};

TEST_F(StateRaceTest, ThreadsChangingTheFileTogetherLoseNoChange) {
    // Two threads of 100 rounds each must end at exactly 200, since last_sync_at starts at 0 and
    // one lost raise would leave 199 or less.
    raise_in_threads(2, 100);
    SyncState s = load_sync_state(folder_.data());
    EXPECT_EQ(s.last_sync_at, 200);
    EXPECT_EQ(s.access_token, "at");
}

TEST_F(StateRaceTest, AnotherProcessSavingMeanwhileNeverLeavesAPartFileOrATemporaryOne) {
    auto probe = platform::spawn_process(SYNC_STATE_PROBE, {folder_.data().string(), "150"});
    ASSERT_TRUE(probe) << probe.error();
    std::atomic<bool> done{false};
    std::atomic<int> unreadable{0};
    std::thread reader([&] {
        while (!done.load()) {
            auto text = platform::read_file(folder_.state_file());
            // A failed read and a text that does not parse both count, so a file that is briefly
            // missing is caught as well as a half-written one.
            if (!text || !read_sync_state_text(*text)) ++unreadable;
        }
    });
    raise_in_threads(2, 150);
    auto code = platform::wait_process(*probe);
    // Set after both the threads and the probe have finished, so the reader watches for as long as
    // either writer is saving.
    done = true;
    // Joined ahead of the ASSERT below, because returning from the test with a joinable
    // std::thread would end the process.
    reader.join();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(unreadable.load(), 0);

    SyncState s = load_sync_state(folder_.data());
    EXPECT_EQ(s.device_id, "dev-race");
    EXPECT_EQ(s.refresh_token, "rt");
    // No exact total is expected here, unlike in the test above: the probe saves the whole state
    // it loaded, so it may put back an older last_sync_at.
    EXPECT_GT(s.last_sync_at, 0);
    // A temporary file left behind by either writer would appear as a second name.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_.data())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"sync_state.json"});
}

}  // namespace
}  // namespace zelm::testing
