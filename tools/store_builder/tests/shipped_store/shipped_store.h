#pragma once
// Test support: the shipped store that the build made, opened the way the upgrade opens
// it (read-only, without LMDB's lock file), and scratch folders for copies of it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "dict/lmdb.h"
#include "dict/storage.h"
#include "platform/process.h"
#include "util/result.h"

namespace zelm::shipped_store_test {

inline const std::filesystem::path SHIPPED_DIR = ZELM_SHIPPED_STORE_DIR;

inline Result<DictStorage> open_shipped_read_only(const std::filesystem::path& folder = SHIPPED_DIR) {
    lmdb::EnvOptions options;
    options.max_dbs = STORE_MAX_DBS;
    options.read_only = true;
    options.no_lock = true;
    auto env = lmdb::Env::open(folder, options);
    if (!env) return fail(env.error());
    DictStorage s;
    s.env = *env;
    std::array<lmdb::Db*, 17> slots = {&s.wubi86,    &s.wubi98,       &s.pinyin,    &s.freq_db,        &s.user,
                                       &s.sentence,  &s.context,      &s.context2,  &s.surname,        &s.surname_index,
                                       &s.name_char, &s.user_frequency, &s.cloud_pinyin, &s.cloud_meta, &s.jianpin,
                                       &s.meta,      &s.usage_deleted};
    auto txn = env->begin_read();
    if (!txn) return fail(txn.error());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        auto db = txn->find_db(STORE_DATABASE_NAMES[i]);
        if (!db) return fail(db.error());
        if (!*db) return fail("no database " + std::string(STORE_DATABASE_NAMES[i]));
        *slots[i] = **db;
    }
    s.cloud_dict_cache = std::make_shared<CloudDictCache>();
    return s;
}

// A fresh folder for one test, removed when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& tag) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("zelm-shipped-" + tag + "-" + std::to_string(platform::current_process_id()) + "-" +
                 info->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        // Windows refuses to remove a folder holding an open file: the shared store locks
        // this process keeps there are let go first.
        release_store_shared_locks_within(path_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zelm::shipped_store_test
