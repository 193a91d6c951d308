#pragma once
// An engine over a real store in a fresh folder, with its own config.json beside it. The
// store may be filled before the engine opens it; every thread the engine starts is waited
// for when the test ends, and the process-wide configuration and preheat cache are left
// as a fresh process has them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "config/manager.h"
#include "dict/preheat_cache.h"
#include "dict/reading_frequency.h"
#include "dict/storage.h"
#include "dict/usage_record.h"
#include "engine/engine.h"
#include "engine/engine_threads.h"
#include "pinyin/reading.h"
#include "support/test_folder.h"

namespace zelm::testing {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fresh_test_folder("zelm-engine");
        std::filesystem::create_directories(folder_);
        config::reset_for_tests();
        auto cache = preheat_cache();
        reset_preheat_cache(*cache);
        cache->enabled = true;
    }

    void TearDown() override {
        engine_.reset();
        // The engine made its store the process's source of character frequencies; that
        // handle goes too, so the store is closed before its folder is removed.
        set_char_frequency_store(nullptr);
        EXPECT_TRUE(wait_for_engine_threads(std::chrono::seconds(60), 0)) << "an engine thread is still running";
        config::reset_for_tests();
        auto cache = preheat_cache();
        reset_preheat_cache(*cache);
        cache->enabled = true;
        remove_test_folder(folder_);
    }

    std::filesystem::path store_folder() const { return folder_ / "zelm.lmdb"; }

    // Waits until the learn writer is the only engine thread left.
    static bool wait_for_engine_jobs() { return wait_for_engine_threads(std::chrono::seconds(60), 1); }

    // Writes into the store before the engine opens it (the handle is let go again).
    template <class F>
    void prepare_store(F&& fill) {
        auto store = open_storage(store_folder());
        ASSERT_TRUE(store) << store.error();
        auto txn = store->env.begin_write();
        ASSERT_TRUE(txn) << txn.error();
        fill(*store, *txn);
        ASSERT_TRUE(txn->commit());
    }

    static void put_record(const DictStorage& store, lmdb::WriteTxn& txn, std::string_view key,
                           std::uint32_t count, std::uint64_t last_used) {
        ASSERT_TRUE(txn.put(store.user_frequency, key, serialize_frequency_record({count, last_used})));
    }
    static void put_tombstone(const DictStorage& store, lmdb::WriteTxn& txn, std::string_view key,
                              std::uint64_t deleted_at) {
        ASSERT_TRUE(txn.put(store.usage_deleted, key, serialize_usage_tombstone({deleted_at, false})));
    }

    Engine& open() {
        auto engine = open_engine(store_folder());
        if (!engine) {
            ADD_FAILURE() << engine.error();
            throw std::runtime_error(engine.error());
        }
        engine_ = std::move(*engine);
        return *engine_;
    }

    // Writes config.json and loads it (initialising the configuration on first use).
    void configure(const std::string& json) {
        std::ofstream(folder_ / "config.json", std::ios::binary | std::ios::trunc) << json;
        if (config::config_dir()) {
            config::reload();
        } else {
            (void)config::init(folder_);
        }
    }

    std::filesystem::path folder_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace zelm::testing
