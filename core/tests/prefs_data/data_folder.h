#pragma once
// A fresh data folder per test, found the way zelm-prefs finds it: APPDATA (and
// LOCALAPPDATA) point into a temporary folder, so the data folder is <temp>/Zelm. The
// configuration manager starts empty, and a store can be built there with a few records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_test_util.h"
#include "config/manager.h"
#include "dict/encoding.h"
#include "dict/storage.h"
#include "dict/usage_record.h"
#include "platform/files.h"
#include "scratch_folder.h"

namespace zelm::testing {

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        config::reset_for_tests();
        root_ = make_temp_folder("prefs");
        env_.set("APPDATA", ScratchFolder::utf8(root_));
        env_.set("LOCALAPPDATA", ScratchFolder::utf8(root_ / "local"));
    }
    void TearDown() override {
        store_.reset();
        config::reset_for_tests();
        // The store's shared lock stays with the process; Windows keeps a folder that
        // holds an open file.
        release_store_shared_locks_within(root_);
        (void)platform::remove_all(root_);
    }

    std::filesystem::path data_dir() const { return root_ / "Zelm"; }
    std::filesystem::path store_path() const { return data_dir() / "zelm.lmdb"; }
    const std::filesystem::path& root() const { return root_; }

    // The store in the data folder, created on first use.
    DictStorage& store() {
        if (!store_) {
            auto opened = open_storage(store_path());
            if (!opened) throw std::runtime_error(opened.error());
            store_ = std::make_unique<DictStorage>(std::move(*opened));
        }
        return *store_;
    }

    void put(const lmdb::Db& db, std::string_view key, std::string_view value) {
        auto txn = store().env.begin_write();
        ASSERT_TRUE(txn) << txn.error();
        ASSERT_TRUE(txn->put(db, key, value));
        ASSERT_TRUE(txn->commit());
    }
    void put_usage(std::string_view key, std::uint32_t count, std::uint64_t last_used) {
        put(store().user_frequency, key, serialize_frequency_record(FrequencyRecord{count, last_used}));
    }
    std::optional<std::string> get(const lmdb::Db& db, std::string_view key) {
        auto txn = store().env.begin_read();
        if (!txn) return std::nullopt;
        auto v = txn->get(db, key);
        if (!v || !*v) return std::nullopt;
        return std::string(**v);
    }
    std::optional<FrequencyRecord> usage(std::string_view key) {
        auto v = get(store().user_frequency, key);
        if (!v) return std::nullopt;
        auto r = read_frequency_record(*v);
        if (!r) return std::nullopt;
        return *r;
    }
    std::optional<UsageTombstone> tombstone(std::string_view key) {
        auto v = get(store().usage_deleted, key);
        if (!v) return std::nullopt;
        auto t = read_usage_tombstone(*v);
        if (!t) return std::nullopt;
        return *t;
    }
    std::optional<std::uint32_t> u32_at(const lmdb::Db& db, std::string_view key) {
        auto v = get(db, key);
        if (!v) return std::nullopt;
        auto n = decode_u32(*v);
        if (!n) return std::nullopt;
        return *n;
    }
    std::uint64_t entries(const lmdb::Db& db) {
        auto txn = store().env.begin_read();
        if (!txn) return 0;
        auto stat = txn->stat(db);
        return stat ? stat->entries : 0;
    }

private:
    std::filesystem::path root_;
    EnvOverride env_;
    std::unique_ptr<DictStorage> store_;
};

}  // namespace zelm::testing
