#pragma once
// The open dictionary store: one LMDB environment in a folder of its own (normally
// zelm.lmdb in the data folder) with its 17 named databases, shared by zelm-server and
// zelm-prefs. Every process that has the store open holds a shared lock on the folder's
// "zelm.lock", so the upgrade, which needs the store to itself, can tell whether anyone
// else is using it.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dict/lmdb.h"
#include "util/result.h"

namespace zelm {

// Names of the 17 databases, in the order in which the open creates them.
inline constexpr std::array<std::string_view, 17> STORE_DATABASE_NAMES = {
    "wubi86",  "wubi98",  "pinyin",         "frequency",    "user",       "sentence",
    "context", "context2", "surname",       "surname_index", "name_char", "user_frequency",
    "cloud_pinyin", "cloud_meta", "jianpin", "meta",        "usage_deleted",
};

// Settings of every open of a store for normal use.
inline constexpr std::uint64_t STORE_MAP_SIZE = 1073741824ULL;  // 1 GiB
inline constexpr unsigned STORE_MAX_DBS = 17;
lmdb::EnvOptions store_env_options();

class LookupMemo;

// The ids of the enabled cloud dictionaries as last read from cloud_meta, kept while it
// is fresh (the cloud lookups decide what fresh means).
struct CloudDictCacheEntry {
    std::chrono::steady_clock::time_point built_at;
    std::uint64_t txn_id = 0;  // the environment's last committed transaction id then
    std::shared_ptr<const std::vector<std::string>> ids;
};

class CloudDictCache {
public:
    std::optional<CloudDictCacheEntry> get() const {
        std::lock_guard lock(mutex_);
        return entry_;
    }
    void set(CloudDictCacheEntry entry) {
        std::lock_guard lock(mutex_);
        entry_ = std::move(entry);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entry_.reset();
    }

private:
    mutable std::mutex mutex_;
    std::optional<CloudDictCacheEntry> entry_;
};

// A copy shares the environment, the cloud-dictionary cache and the lookup memo; the handles never change
// after the open, so all threads use one DictStorage without a lock.
struct DictStorage {
    lmdb::Env env;
    lmdb::Db wubi86;
    lmdb::Db wubi98;
    lmdb::Db pinyin;
    lmdb::Db freq_db;  // the database named "frequency"
    lmdb::Db user;
    lmdb::Db sentence;
    lmdb::Db context;
    lmdb::Db context2;
    lmdb::Db surname;
    lmdb::Db surname_index;
    lmdb::Db name_char;
    lmdb::Db user_frequency;
    lmdb::Db cloud_pinyin;
    lmdb::Db cloud_meta;
    lmdb::Db jianpin;
    lmdb::Db meta;
    lmdb::Db usage_deleted;
    std::shared_ptr<CloudDictCache> cloud_dict_cache;
    // Answers of the busiest short-code lookups between two commits (dict/lookup_memo.h);
    // none for a store put together by hand, whose lookups then always work anew.
    std::shared_ptr<LookupMemo> lookup_memo;

    // The 17 handles in creation order.
    std::array<const lmdb::Db*, 17> databases() const;
    // The Wubi code table of an edition: 86 or 98 (anything else gives wubi86).
    const lmdb::Db& wubi_table(int edition) const { return edition == 98 ? wubi98 : wubi86; }
};

// The store folder for a given path: a last component whose extension is exactly "db"
// takes the extension "lmdb" (store.db -> store.lmdb); any other path is kept.
std::filesystem::path store_folder_path(const std::filesystem::path& path);

// The 17 databases of an open environment, created where missing; no lock, no seeding.
Result<DictStorage> attach_store_databases(const lmdb::Env& env);

// Fixes the path, creates the folder, takes the shared lock (a failure there only sets
// STORE_LOCK_FAILED), opens the environment, clears stale reader slots, creates the 17
// databases and seeds the name tables once.
Result<DictStorage> open_storage(const std::filesystem::path& path);

// Takes the shared lock on "zelm.lock" in `folder` unless this process holds it already.
// The lock is kept until the process ends. Failures set STORE_LOCK_FAILED and log.
void acquire_store_shared_lock(const std::filesystem::path& folder);

// Set (and never cleared) once a shared store lock could not be taken in this process;
// the upgrade will not run then.
extern std::atomic<bool> STORE_LOCK_FAILED;

// What held_store_locks holds, for the tests: the folders whose lock this process holds.
std::vector<std::filesystem::path> held_store_lock_folders();

// Lets go of the shared locks held on stores inside `folder` (or on `folder` itself), for
// a caller about to remove that folder once every handle of its stores is closed: Windows
// refuses to remove a folder while a file in it is open. Opening a store there again takes
// the lock again.
void release_store_shared_locks_within(const std::filesystem::path& folder);

// Fill the name-mode tables once per store (marker keys 王 and wf).
Result<void> seed_surnames(const DictStorage& store);
Result<void> seed_given_name_chars(const DictStorage& store);

}  // namespace zelm
