#include "dict/storage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "dict/encoding.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "helper_program.h"
#include "platform/process.h"
#include "temp_folder.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;

const fs::path store_probe = fs::path(ZELM_BINARY_DIR) / "core" / "zelm-store-probe" ZELM_EXE_SUFFIX;
const fs::path lock_probe = fs::path(ZELM_BINARY_DIR) / "platform" / "zelm-lock-probe" ZELM_EXE_SUFFIX;

using testing::run_to_end;

std::size_t count_entries(const DictStorage& s, const lmdb::Db& db) {
    auto txn = s.env.begin_read();
    EXPECT_TRUE(txn.has_value());
    return static_cast<std::size_t>(txn->stat(db)->entries);
}

std::optional<std::string> read(const DictStorage& s, const lmdb::Db& db, std::string_view key) {
    auto txn = s.env.begin_read();
    auto v = txn->get(db, key);
    if (!v || !v->has_value()) return std::nullopt;
    return std::string(**v);
}

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testing_support::make_test_folder("store"); }
    void TearDown() override { testing_support::remove_test_folder(dir_); }
    fs::path dir_;
};

TEST(StoreFolderPath, DbExtensionBecomesLmdb) {
    struct Case {
        const char* given;
        const char* used;
    };
    const Case cases[] = {
        {"/x/store.db", "/x/store.lmdb"},
        {"store.db", "store.lmdb"},
        {"/x/store.DB", "/x/store.DB"},
        {"/x/store.db.bak", "/x/store.db.bak"},
        {"/x/store.lmdb", "/x/store.lmdb"},
        {"/x/.db", "/x/.db"},  // a name that starts with its only dot has no extension
        {"/x/store", "/x/store"},
        {"/x/a.db/", "/x/a.lmdb"},
    };
    for (const Case& c : cases) EXPECT_EQ(store_folder_path(c.given), fs::path(c.used)) << c.given;
}

TEST_F(StorageTest, NewStoreHasAllDatabasesAndTheNameSeeds) {
    auto store = open_storage(dir_ / "zelm.db");
    ASSERT_TRUE(store.has_value()) << store.error();
    EXPECT_TRUE(fs::is_regular_file(dir_ / "zelm.lmdb" / "data.mdb"));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "zelm.lmdb" / "zelm.lock"));

    auto txn = store->env.begin_read();
    auto names = txn->database_names();
    ASSERT_TRUE(names.has_value());
    std::vector<std::string> expected(STORE_DATABASE_NAMES.begin(), STORE_DATABASE_NAMES.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(*names, expected);
    // The handles sit in creation order.
    auto handles = store->databases();
    for (std::size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(handles[i]->name(), STORE_DATABASE_NAMES[i]);
    EXPECT_EQ(store->freq_db.name(), "frequency");

    EXPECT_EQ(count_entries(*store, store->surname_index), 50u);
    EXPECT_EQ(count_entries(*store, store->surname), 47u);
    EXPECT_EQ(count_entries(*store, store->name_char), 80u);
    // The later row of a shared code wins in `surname`.
    EXPECT_EQ(read(*store, store->surname, "yj"), "唐");
    EXPECT_EQ(read(*store, store->surname, "fj"), "韩");
    EXPECT_EQ(read(*store, store->surname, "wt"), "任");
    EXPECT_EQ(read(*store, store->surname, "ggg"), "王");
    EXPECT_EQ(read(*store, store->surname_index, "刘"), "yj");
    EXPECT_EQ(read(*store, store->surname_index, "任"), "wt");
    // Codes are kept as listed, also where they differ from the character's Wubi code.
    EXPECT_EQ(read(*store, store->name_char, "wfh"), "华");
    EXPECT_EQ(read(*store, store->name_char, "ss"), "林");
    EXPECT_EQ(read(*store, store->name_char, "bj"), "阳");
    EXPECT_EQ(read(*store, store->name_char, "gyi"), "玉");
    for (auto* db : {&store->wubi86, &store->user_frequency, &store->meta, &store->usage_deleted}) {
        EXPECT_EQ(count_entries(*store, *db), 0u) << db->name();
    }
    EXPECT_FALSE(store->cloud_dict_cache->get().has_value());
}

TEST_F(StorageTest, ReopenWritesNothing) {
    const fs::path folder = dir_ / "zelm.lmdb";
    {
        auto store = open_storage(folder);
        ASSERT_TRUE(store.has_value()) << store.error();
    }
    const fs::path data = folder / "data.mdb";
    auto bytes_before = platform::read_file(data);
    ASSERT_TRUE(bytes_before.has_value());
    // Put the time in the past so that any write would show.
    const std::int64_t old_time = 1'000'000'000LL * 1'000'000'000LL;
    ASSERT_TRUE(platform::set_modification_time_ns(data, old_time).has_value());

    {
        auto again = open_storage(folder);  // environment closed before: a fresh open
        ASSERT_TRUE(again.has_value()) << again.error();
        auto third = open_storage(folder);  // while open: the same environment
        ASSERT_TRUE(third.has_value()) << third.error();
        EXPECT_TRUE(third->env.same_as(again->env));
    }
    // Where the system cannot map past a file's end (Windows), LMDB sets the data file's
    // length to the map size at every writable open: the length stays, but the file
    // system counts that as a change of the file. Elsewhere the time must not move.
    if (fs::file_size(data) != STORE_MAP_SIZE) {
        EXPECT_EQ(*platform::modification_time_ns(data), old_time);
    }
    EXPECT_EQ(*platform::read_file(data), *bytes_before);
}

TEST_F(StorageTest, SeedsRunOncePerStoreByTheirMarkers) {
    const fs::path folder = dir_ / "s.lmdb";
    auto store = open_storage(folder);
    ASSERT_TRUE(store.has_value());
    {
        auto w = store->env.begin_write();
        ASSERT_TRUE(w->del(store->surname_index, "李").has_value());
        ASSERT_TRUE(w->del(store->name_char, "xk").has_value());
        ASSERT_TRUE(w->commit().has_value());
    }
    // Markers present: nothing is written back.
    ASSERT_TRUE(seed_surnames(*store).has_value());
    ASSERT_TRUE(seed_given_name_chars(*store).has_value());
    EXPECT_EQ(count_entries(*store, store->surname_index), 49u);
    EXPECT_EQ(count_entries(*store, store->name_char), 79u);
    {
        auto w = store->env.begin_write();
        ASSERT_TRUE(w->del(store->surname_index, "王").has_value());
        ASSERT_TRUE(w->del(store->name_char, "wf").has_value());
        ASSERT_TRUE(w->commit().has_value());
    }
    // Markers gone: every row is written again.
    ASSERT_TRUE(seed_surnames(*store).has_value());
    ASSERT_TRUE(seed_given_name_chars(*store).has_value());
    EXPECT_EQ(count_entries(*store, store->surname_index), 50u);
    EXPECT_EQ(count_entries(*store, store->name_char), 80u);
}

TEST_F(StorageTest, ExistingContentSurvivesTheOpen) {
    const fs::path folder = dir_ / "keep.lmdb";
    {
        auto store = open_storage(folder);
        ASSERT_TRUE(store.has_value());
        auto w = store->env.begin_write();
        ASSERT_TRUE(w->put(store->meta, META_PINYIN_TABLE, encode_u32(7)).has_value());
        ASSERT_TRUE(w->commit().has_value());
    }
    auto store = open_storage(folder);
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ(read(*store, store->meta, META_PINYIN_TABLE), encode_u32(7));
}

// A store made by a release that had fewer databases gains the missing one at the open,
// and the rest keep what they hold.
TEST_F(StorageTest, MissingDatabaseIsCreatedAtTheOpen) {
    const fs::path folder = dir_ / "older.lmdb";
    {
        auto store = open_storage(folder);
        ASSERT_TRUE(store.has_value()) << store.error();
        auto w = store->env.begin_write();
        ASSERT_TRUE(w->put(store->meta, META_PINYIN_TABLE, encode_u32(9)).has_value());
        ASSERT_TRUE(w->drop(store->usage_deleted).has_value());
        ASSERT_TRUE(w->commit().has_value());
        auto r = store->env.begin_read();
        auto gone = r->find_db("usage_deleted");
        ASSERT_TRUE(gone.has_value());
        ASSERT_FALSE(gone->has_value());
    }
    auto store = open_storage(folder);  // the environment was closed: a fresh open
    ASSERT_TRUE(store.has_value()) << store.error();
    auto r = store->env.begin_read();
    auto names = r->database_names();
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->size(), STORE_DATABASE_NAMES.size());
    EXPECT_EQ(store->usage_deleted.name(), "usage_deleted");
    EXPECT_EQ(count_entries(*store, store->usage_deleted), 0u);
    EXPECT_EQ(read(*store, store->meta, META_PINYIN_TABLE), encode_u32(9));
    r->end();
    // The handle made at this open works for writing.
    auto w = store->env.begin_write();
    ASSERT_TRUE(w->put(store->usage_deleted, "k", "v").has_value());
    ASSERT_TRUE(w->commit().has_value());
    EXPECT_EQ(read(*store, store->usage_deleted, "k"), "v");
}

// Opening a store that has its databases needs no writer, so a process starting while
// another one writes (zelm-prefs importing a word list) is not held up by that write.
TEST_F(StorageTest, OpenDoesNotWaitForAnotherProcessWriting) {
    const fs::path folder = dir_ / "writing.lmdb";
    auto store = open_storage(folder);
    ASSERT_TRUE(store.has_value()) << store.error();
    auto writer = store->env.begin_write();
    ASSERT_TRUE(writer.has_value()) << writer.error();
    ASSERT_TRUE(writer->put(store->meta, "k", "v").has_value());

    const fs::path marker = dir_ / "opened";
    auto child = platform::spawn_process(store_probe, {"open", folder.string(), marker.string()});
    ASSERT_TRUE(child.has_value());
    // An open that waited for the writer would never finish while it is held; give up
    // after a long while rather than hang.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool opened_while_writing = fs::exists(marker);
    ASSERT_TRUE(writer->commit().has_value());
    EXPECT_TRUE(opened_while_writing) << "the open waited for the writer";
    EXPECT_EQ(*platform::wait_process(*child), 0);
    EXPECT_EQ(read(*store, store->meta, "k"), "v");
}

TEST_F(StorageTest, SameFolderTakesTheLockOnce) {
    const fs::path folder = dir_ / "twice.lmdb";
    auto first = open_storage(folder);
    ASSERT_TRUE(first.has_value());
    auto second = open_storage(dir_ / "." / "twice.lmdb");
    ASSERT_TRUE(second.has_value());
    auto held = held_store_lock_folders();
    EXPECT_EQ(std::count(held.begin(), held.end(), fs::canonical(folder)), 1);
}

TEST_F(StorageTest, FolderThatCannotBeCreatedFailsTheOpen) {
    // Tests may run as root, for whom no folder is read-only; a path through a regular
    // file can never become a folder.
    std::ofstream(dir_ / "plain-file") << "x";
    auto store = open_storage(dir_ / "plain-file" / "zelm.lmdb");
    EXPECT_FALSE(store.has_value());
}

TEST_F(StorageTest, LockFailureDoesNotStopTheOpen) {
    const fs::path folder = dir_ / "nolock.lmdb";
    // zelm.lock as a folder cannot be opened as the lock file.
    fs::create_directories(folder / "zelm.lock");
    ::testing::internal::CaptureStderr();
    auto store = open_storage(folder);
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(store.has_value()) << store.error();
    EXPECT_TRUE(STORE_LOCK_FAILED.load());
    EXPECT_NE(log.find("[dict] 拿不到词库的共享锁: "), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    // No entry is kept, so a later open tries again.
    auto held = held_store_lock_folders();
    EXPECT_EQ(std::count(held.begin(), held.end(), fs::canonical(folder)), 0);
    EXPECT_EQ(count_entries(*store, store->surname_index), 50u);
}

// Every process that has the store open holds a shared lock on zelm.lock; the upgrade's
// exclusive try must see it from another process.
TEST_F(StorageTest, OpenStoreHoldsASharedLockAcrossProcesses) {
    const fs::path folder = dir_ / "shared.lmdb";
    auto store = open_storage(folder);
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ(run_to_end(lock_probe, {"try-exclusive", (folder / "zelm.lock").string()}), 1);
    // A second process opens the same store beside us, with its own shared lock.
    EXPECT_EQ(run_to_end(store_probe, {"open", folder.string()}), 0);
}

TEST_F(StorageTest, OpenWaitsWhileAnotherProcessHoldsTheExclusiveLock) {
    const fs::path folder = dir_ / "busy.lmdb";
    fs::create_directories(folder);
    auto exclusive = platform::FileLock::exclusive_try(folder / "zelm.lock");
    ASSERT_TRUE(exclusive.has_value() && exclusive->has_value());
    const fs::path marker = dir_ / "opened";
    auto child = platform::spawn_process(store_probe, {"open", folder.string(), marker.string()});
    ASSERT_TRUE(child.has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(marker)) << "the open must wait for the exclusive holder";
    (*exclusive)->release();
    EXPECT_EQ(*platform::wait_process(*child), 0);
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(StorageTest, ChildOfAStoreUserDoesNotInheritTheLock) {
    const fs::path folder = dir_ / "child.lmdb";
    // The probe opens the store, starts a long-lived child and ends.
    ASSERT_EQ(run_to_end(store_probe, {"open-spawn", folder.string(), lock_probe.string()}), 0);
    // Had the child inherited the descriptor, the lock would still be held.
    EXPECT_EQ(run_to_end(lock_probe, {"try-exclusive", (folder / "zelm.lock").string()}), 0);
}

}  // namespace
}  // namespace zelm
