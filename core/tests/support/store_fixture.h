#pragma once
// A real store in a fresh temporary folder, filled by the test with a few lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "dict/encoding.h"
#include "dict/preheat_cache.h"
#include "dict/storage.h"
#include "support/test_folder.h"

namespace zelm::testing {

class FixtureStore {
public:
    FixtureStore() {
        dir_ = fresh_test_folder("zelm-lookup");
        auto opened = open_storage(dir_ / "zelm.lmdb");
        if (!opened) throw std::runtime_error(opened.error());
        store_ = std::make_shared<DictStorage>(std::move(*opened));
    }
    ~FixtureStore() {
        store_.reset();
        remove_test_folder(dir_);
    }
    FixtureStore(const FixtureStore&) = delete;
    FixtureStore& operator=(const FixtureStore&) = delete;

    DictStorage& store() { return *store_; }
    const std::shared_ptr<DictStorage>& shared() const { return store_; }
    const std::filesystem::path& folder() const { return dir_; }

    void put(const lmdb::Db& db, std::string_view key, std::string_view value) {
        auto txn = store_->env.begin_write();
        ASSERT_TRUE(txn) << txn.error();
        ASSERT_TRUE(txn->put(db, key, value));
        ASSERT_TRUE(txn->commit());
    }
    void put_words(const lmdb::Db& db, std::string_view code, std::initializer_list<std::string_view> words) {
        std::vector<std::string> w(words.begin(), words.end());
        put(db, code, join_word_list(w));
    }
    void put_freq(std::string_view word, std::uint32_t freq) { put(store_->freq_db, word, encode_u32(freq)); }

    // The value under a key, or none.
    std::optional<std::string> get(const lmdb::Db& db, std::string_view key) {
        auto txn = store_->env.begin_read();
        if (!txn) return std::nullopt;
        auto v = txn->get(db, key);
        if (!v || !*v) return std::nullopt;
        return std::string(**v);
    }
    std::optional<std::uint32_t> freq(std::string_view word) {
        auto v = get(store_->freq_db, word);
        if (!v) return std::nullopt;
        auto d = decode_u32(*v);
        if (!d) return std::nullopt;
        return *d;
    }

private:
    std::filesystem::path dir_;
    std::shared_ptr<DictStorage> store_;
};

// A test over a fixture store that starts with an empty preheat cache and leaves it empty
// and enabled, so the process-wide cache carries nothing from one test into the next.
class ColdCacheStoreTest : public ::testing::Test {
protected:
    void SetUp() override { reset_preheat_cache(*preheat_cache()); }
    void TearDown() override {
        auto cache = preheat_cache();
        reset_preheat_cache(*cache);
        cache->enabled = true;
    }
    DictStorage& store() { return fx_.store(); }
    FixtureStore fx_;
};

}  // namespace zelm::testing
