#pragma once
// A real store for the preheat and the background store jobs: a few hundred static words,
// Wubi 86 codes of one to four keys and learned records, in a fresh folder that also holds
// the configuration (so the status file lands there). Every job a test starts is waited
// for at its end, and the process-wide preheat cache, hooks and flags are left as a fresh
// process has them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/manager.h"
#include "dict/encoding.h"
#include "dict/jianpin.h"
#include "dict/preheat_cache.h"
#include "dict/storage.h"
#include "dict/usage_record.h"
#include "engine/background_jobs.h"
#include "engine/engine_threads.h"
#include "engine/preheat.h"
#include "platform/clock.h"
#include "support/test_folder.h"
#include "util/utf8.h"

namespace zelm::testing {

// The fixture's contents.
inline constexpr std::size_t STATIC_WORDS = 300;
inline constexpr std::size_t LEARNED_RECORDS = 120;
inline constexpr std::size_t WORDS_PER_CODE = 2;
// Codes of 1, 2, 3 and 4 keys; only those of at most 3 keys are hot.
inline constexpr std::size_t CODES_BY_KEYS[] = {25, 20, 10, 5};
inline constexpr std::size_t HOT_CODES = 25 + 20 + 10;
inline constexpr std::size_t HOT_ENTRIES = HOT_CODES * WORDS_PER_CODE;

// The i-th static word (one Han character each) and its stored frequency.
inline std::string fixture_word(std::size_t i) { return utf8::encode(static_cast<char32_t>(0x4E00 + i)); }
inline std::uint32_t fixture_frequency(std::size_t i) { return static_cast<std::uint32_t>(1000 + i); }

// Lets a preheat run stop after a stage until the test releases it. The hook shares the
// gate's state, so a run that took the hook just before the gate went away still finds it.
class StageGate {
public:
    // Holds the run after `stage` the first `times` times it gets there.
    explicit StageGate(std::uint32_t stage, int times = 1) : state_(std::make_shared<State>()) {
        state_->stage = stage;
        state_->times = times;
        set_preheat_stage_hook_for_tests([state = state_](std::uint32_t reached) { state->arrive(reached); });
    }
    ~StageGate() {
        set_preheat_stage_hook_for_tests(nullptr);
        release();
    }
    StageGate(const StageGate&) = delete;
    StageGate& operator=(const StageGate&) = delete;

    // Until a run is held; false after a minute.
    bool wait_held() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::minutes(1), [&] { return state_->held; });
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        void arrive(std::uint32_t reached) {
            std::unique_lock lock(mutex);
            if (reached != stage || times == 0) return;
            --times;
            held = true;
            open = false;
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
            held = false;
        }

        std::mutex mutex;
        std::condition_variable changed;
        std::uint32_t stage = 0;
        int times = 0;
        bool held = false;
        bool open = false;
    };
    std::shared_ptr<State> state_;
};

class PreheatJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fresh_test_folder("zelm-preheat");
        std::filesystem::create_directories(folder_);
        leave_fresh();
        auto opened = open_storage(folder_ / "zelm.lmdb");
        ASSERT_TRUE(opened) << opened.error();
        store_ = std::make_shared<DictStorage>(std::move(*opened));
        fill();
        (void)config::init(folder_);
    }

    void TearDown() override {
        set_preheat_stage_hook_for_tests(nullptr);
        EXPECT_TRUE(wait_for_background_jobs(std::chrono::seconds(60))) << "a background job is still running";
        store_.reset();
        leave_fresh();
        remove_test_folder(folder_);
    }

    static void leave_fresh() {
        config::reset_for_tests();
        reset_preheat_for_tests();
        reset_background_jobs_for_tests();
        platform::set_monotonic_source_for_tests(nullptr);
        auto cache = preheat_cache();
        reset_preheat_cache(*cache);
        cache->enabled = true;
        cache->cancel_requested = false;
    }

    const std::shared_ptr<DictStorage>& store() const { return store_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path status_path() const { return folder_ / "preheat_status.json"; }

    template <class F>
    void write(F&& fill) {
        auto txn = store_->env.begin_write();
        ASSERT_TRUE(txn) << txn.error();
        fill(*txn);
        ASSERT_TRUE(txn->commit());
    }

    // The parsed status file; a failure to read or parse it fails the test.
    nlohmann::json status() const {
        std::ifstream in(status_path(), std::ios::binary);
        EXPECT_TRUE(in) << "no status file";
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return nlohmann::json::parse(text);
    }

    // Waits until no run is going; false after a minute.
    static bool wait_run_over() {
        auto cache = preheat_cache();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (cache->is_preheating.load()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    static PreheatCounts full_counts() {
        return preheat_counts(LEARNED_RECORDS, STATIC_WORDS, HOT_CODES, HOT_ENTRIES);
    }

    // The lines of a captured log that carry `tag`, in order.
    static std::vector<std::string> tagged_lines(const std::string& log, std::string_view tag) {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start < log.size()) {
            std::size_t end = log.find('\n', start);
            if (end == std::string::npos) end = log.size();
            std::string line = log.substr(start, end - start);
            if (line.starts_with(tag)) out.push_back(std::move(line));
            start = end + 1;
        }
        return out;
    }

    static std::size_t occurrences(const std::string& log, std::string_view text) {
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
        return n;
    }

    // Durations read as 0ns, so log lines can be compared whole.
    static void stop_the_clock() {
        platform::set_monotonic_source_for_tests([] { return platform::MonotonicClock::time_point{}; });
    }

private:
    void fill() {
        write([&](lmdb::WriteTxn& txn) {
            for (std::size_t i = 0; i < STATIC_WORDS; ++i) {
                ASSERT_TRUE(txn.put(store_->freq_db, fixture_word(i), encode_u32(fixture_frequency(i))));
            }
            std::size_t next_word = 0;
            for (std::size_t keys = 1; keys <= 4; ++keys) {
                for (std::size_t n = 0; n < CODES_BY_KEYS[keys - 1]; ++n) {
                    std::string code(keys - 1, 'a');
                    code.push_back(static_cast<char>('a' + n));
                    std::vector<std::string> words;
                    for (std::size_t w = 0; w < WORDS_PER_CODE; ++w) words.push_back(fixture_word(next_word++));
                    ASSERT_TRUE(txn.put(store_->wubi86, code, join_word_list(words)));
                }
            }
            for (std::size_t i = 0; i < LEARNED_RECORDS; ++i) {
                const std::string key = "c" + std::to_string(i) + ":" + fixture_word(i);
                ASSERT_TRUE(txn.put(store_->user_frequency, key,
                                    serialize_frequency_record({static_cast<std::uint32_t>(i + 1), 1000 + i})));
            }
            // The built-in frequency list counts as installed, as in a shipped store; the
            // upgrade's own tests take the mark away.
            ASSERT_TRUE(txn.put(store_->meta, META_FREQUENCY_SOURCE, encode_u32(1)));
            ASSERT_TRUE(txn.put(store_->pinyin, "zhongguo", join_word_list(std::vector<std::string>{"中国"})));
            ASSERT_TRUE(txn.put(store_->pinyin, "nihao", join_word_list(std::vector<std::string>{"你好"})));
        });
    }

    std::filesystem::path folder_;
    std::shared_ptr<DictStorage> store_;
};

}  // namespace zelm::testing
