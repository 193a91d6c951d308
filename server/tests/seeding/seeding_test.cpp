// The seeding of the user's store from the shipped one at the start: what counts as a store
// to replace, what is kept, and the sync cursor after a seed. Real files, a real shipped
// store and real locks.
#include <gtest/gtest.h>

#include <string>

#include "dict/storage.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "server_main.h"
#include "support/server_fixture.h"
#include "sync/state.h"

namespace zelm {
namespace {

using namespace zelm::testing;

// Each test puts the user's store folder into one state, calls seed_user_store, and checks the
// returned outcome against what then lies on disk. The fixture supplies fresh scratch folders
// along with path helpers, a known sync cursor and a small store that opens, so a test can tell a
// replaced file from a kept one byte by byte. The last test leaves the direct call aside and
// starts a server process on a damaged store, checking its log and the backup.
class Seeding : public ::testing::Test {
protected:
    fs::path data_file() const { return folders_.store() / "data.mdb"; }
    fs::path backup() const { return folders_.store() / "data.mdb.bak"; }

    std::string shipped_bytes() const { return read_text(folders_.shipped_data_file()); }

    // Writes a cursor that is not zero, so that a cleared one can be told from a kept one. The
    // device id is set as well because it has to survive a seed.
    void set_sync_cursor() {
        SyncState s;
        s.device_id = "dev-test";
        s.last_sync_at = 1700000000;
        s.last_sync_key = "cursor";
        ASSERT_TRUE(save_sync_state(s, folders_.data()));
    }
    SyncState sync_state() const { return load_sync_state(folders_.data()); }

    // A small store of the user's own that opens: one learned record, no tables.
    void make_valid_user_store() {
        fs::create_directories(folders_.store());
        // Opened without the store's lock file: this test process must not keep zelm.lock.
        auto env = lmdb::Env::open(folders_.store(), store_env_options());
        ASSERT_TRUE(env) << env.error();
        {
            // The block ends the transaction and the attached store before env is closed below:
            // LMDB wants every transaction finished before its environment closes.
            auto store = attach_store_databases(*env);
            ASSERT_TRUE(store) << store.error();
            auto txn = store->env.begin_write();
            ASSERT_TRUE(txn);
            ASSERT_TRUE(txn->put(store->user_frequency, "wq:你", "mine"));
            ASSERT_TRUE(txn->commit());
        }
        ASSERT_TRUE(env->close());
    }

    ServerFolders folders_{"seed"};
};

TEST_F(Seeding, MissingStoreIsSeededWithoutABackup) {
    set_sync_cursor();
    EXPECT_EQ(seed_user_store(folders_.data(), folders_.program()), SeedOutcome::Seeded);
    EXPECT_EQ(read_text(data_file()), shipped_bytes());
    EXPECT_FALSE(platform::path_exists(backup()));
    // The copy must not leave its temporary file beside the finished store.
    EXPECT_FALSE(platform::path_exists(folders_.store() / "data.mdb.tmp"));
    // Every seed clears the cursor: the new store holds nothing that was synced.
    EXPECT_EQ(sync_state().last_sync_at, 0);
    EXPECT_EQ(sync_state().last_sync_key, "");
    EXPECT_EQ(sync_state().device_id, "dev-test");
}

TEST_F(Seeding, EmptyOrDamagedStoresAreReplaced) {
    struct Case {
        const char* name;
        std::string content;
        bool backed_up;
    };
    // Takes the real beginning of a store without its rest. The shipped file must be longer than
    // 12288 bytes, or substr would return it whole and nothing would be damaged.
    std::string cut_short = shipped_bytes().substr(0, 12288);
    const Case cases[] = {
        {"empty", "", false},
        {"not a store", std::string(5000, 'z'), true},
        {"cut short", cut_short, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from nothing, so the backup made for "not a store" cannot pass for the
        // one "cut short" has to make.
        fs::remove_all(folders_.store());
        fs::create_directories(folders_.store());
        ASSERT_TRUE(platform::replace_file(data_file(), c.content));
        // A lock file belonging to the old data must go with it; the check below expects it gone
        // after the seed.
        ASSERT_TRUE(platform::replace_file(folders_.store() / "lock.mdb", "stale"));
        set_sync_cursor();
        EXPECT_EQ(seed_user_store(folders_.data(), folders_.program()), SeedOutcome::Seeded);
        EXPECT_EQ(read_text(data_file()), shipped_bytes());
        EXPECT_EQ(platform::path_exists(backup()), c.backed_up);
        if (c.backed_up) {
            EXPECT_EQ(read_text(backup()), c.content);
        }
        EXPECT_FALSE(platform::path_exists(folders_.store() / "lock.mdb"));
        EXPECT_EQ(sync_state().last_sync_at, 0);
    }
}

TEST_F(Seeding, StoreThatOpensIsKeptWhateverItsSize) {
    make_valid_user_store();
    const std::string before = read_text(data_file());
    // Keeps the case honest: the store is small, so a seed that judged by size alone would replace
    // it.
    ASSERT_LT(before.size(), 1000000u);
    set_sync_cursor();
    EXPECT_EQ(seed_user_store(folders_.data(), folders_.program()), SeedOutcome::Kept);
    EXPECT_EQ(read_text(data_file()), before);
    EXPECT_FALSE(platform::path_exists(backup()));
    // The kept store still holds what was synced, so its cursor stays valid.
    EXPECT_EQ(sync_state().last_sync_at, 1700000000);
}

TEST_F(Seeding, StoreInUseIsLeftAlone) {
    fs::create_directories(folders_.store());
    ASSERT_TRUE(platform::replace_file(data_file(), "damaged, but open elsewhere"));
    // A shared hold is already enough to make seeding answer StoreBusy.
    auto held = platform::FileLock::shared_wait(folders_.store() / "zelm.lock");
    ASSERT_TRUE(held);
    EXPECT_EQ(seed_user_store(folders_.data(), folders_.program()), SeedOutcome::StoreBusy);
    EXPECT_EQ(read_text(data_file()), "damaged, but open elsewhere");
    held->release();
    // Same damaged file, same call: only the lock had held the seed back.
    EXPECT_EQ(seed_user_store(folders_.data(), folders_.program()), SeedOutcome::Seeded);
}

TEST_F(Seeding, NoShippedStoreChangesNothing) {
    ServerFolders bare("seedbare", false);
    EXPECT_EQ(seed_user_store(bare.data(), bare.program()), SeedOutcome::NoShipped);
    // Not even the empty store folder may be created.
    EXPECT_FALSE(platform::path_exists(bare.store()));
}

TEST_F(Seeding, ServerStartsOnTheSeededStoreAndLogsIt) {
    make_valid_user_store();
    ASSERT_TRUE(platform::replace_file(data_file(), std::string(3000, 'q')));
    ServerProcess server;
    ASSERT_TRUE(server.start_and_connect());
    const std::string log = read_text(folders_.log());
    // The log names the size of the replaced file: 3000 letters, 3000 bytes.
    EXPECT_EQ(count_lines_with(log, "[zelm-server] 已装入自带词库（原词库 3000 字节）"), 1u) << log;
    EXPECT_EQ(read_text(backup()), std::string(3000, 'q'));
}

}  // namespace
}  // namespace zelm
