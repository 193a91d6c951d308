/*
 * Tests the in-memory table of use counts, keyed by code and word, without an engine or a store. A
 * change updates the entry, marks it dirty or clean and passes the new count to the preheat cache,
 * if the table was given one. take_dirty hands over the changed entries and starts a new round of
 * marks. decayed_score only reads: it lowers a count by the number of whole periods since the last
 * use.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "dict/preheat_cache.h"
#include "engine/frequency_cache.h"
#include "platform/clock.h"

namespace zelm {
namespace {

using std::nullopt;
constexpr std::uint32_t MAX_COUNT = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t DAY = 86400;

// A time that stands for "the clock at the call".
constexpr std::uint64_t NOW = std::numeric_limits<std::uint64_t>::max();

struct PrimitiveCase {
    const char* name;
    std::optional<FrequencyEntry> before;  // the entry of wqvb:你好 before the call
    bool dirty_before;
    std::function<void(FrequencyCache&)> call;
    // Such an entry can't be compared exactly, so the test accepts any time between just before
    // and just after the call.
    std::optional<FrequencyEntry> after;  // last_used NOW: the clock at the call
    bool dirty_after;
    std::optional<std::uint32_t> preheat;  // the preheat cache's count afterwards; none: untouched
};

// Each case makes one call on a table that holds at most the entry wqvb:你好, then checks what
// changed in the entry, its mark and the preheat cache.
class Primitive : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(Primitive, ChangesEntryDirtyMarkAndPreheatCount) {
    const auto& c = GetParam();
    auto preheat = std::make_shared<PreheatCache>();
    FrequencyCache cache(preheat);
    if (c.before) {
        std::vector<UserFrequencyEntry> records{{"wqvb", "你好", c.before->count, c.before->last_used}};
        // load leaves the entry clean. A case that starts dirty puts the same values again with
        // Mark::Set, which changes nothing but the mark.
        cache.load(records);
        if (c.dirty_before) cache.put("wqvb", "你好", *c.before, FrequencyCache::Mark::Set);
    }
    // Loading and marking wrote nothing of interest: start the preheat check from empty.
    preheat->user_freq.clear();

    const auto from = platform::unix_now_secs();
    c.call(cache);
    const auto to = platform::unix_now_secs();

    auto entry = cache_entry(cache, "wqvb", "你好");
    // An ASSERT, because the lines below read c.after whenever there is an entry.
    ASSERT_EQ(entry.has_value(), c.after.has_value());
    if (entry) {
        EXPECT_EQ(entry->count, c.after->count);
        if (c.after->last_used == NOW) {
            EXPECT_GE(entry->last_used, from);
            EXPECT_LE(entry->last_used, to);
        } else {
            EXPECT_EQ(entry->last_used, c.after->last_used);
        }
    }
    EXPECT_EQ(cache.is_dirty("wqvb", "你好"), c.dirty_after);
    EXPECT_EQ(cache.dirty_size(), c.dirty_after ? 1u : 0u);
    EXPECT_EQ(cache.size(), c.after ? 1u : 0u);
    EXPECT_EQ(preheat_lookup(preheat->user_freq, "wqvb", "你好"), c.preheat);
    // Never a word under another code.
    EXPECT_EQ(cache_count(cache, "wqv", "你好"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Primitive,
    ::testing::Values(
        PrimitiveCase{"set_count_creates_with_now", nullopt, false,
                      [](FrequencyCache& f) { cache_set_count(f, "wqvb", "你好", 7); }, FrequencyEntry{7, NOW}, true,
                      7},
        PrimitiveCase{"set_count_keeps_last_used", FrequencyEntry{3, 100}, false,
                      [](FrequencyCache& f) { cache_set_count(f, "wqvb", "你好", 1); }, FrequencyEntry{1, 100}, true,
                      1},
        PrimitiveCase{"set_takes_now", FrequencyEntry{3, 100}, false,
                      [](FrequencyCache& f) { cache_set(f, "wqvb", "你好", 8); }, FrequencyEntry{8, NOW}, true, 8},
        PrimitiveCase{"record_use_starts_at_one", nullopt, false,
                      [](FrequencyCache& f) { cache_record_use(f, "wqvb", "你好"); }, FrequencyEntry{1, NOW}, true, 1},
        PrimitiveCase{"record_use_adds_one", FrequencyEntry{5, 100}, true,
                      [](FrequencyCache& f) { cache_record_use(f, "wqvb", "你好"); }, FrequencyEntry{6, NOW}, true, 6},
        PrimitiveCase{"record_use_saturates", FrequencyEntry{MAX_COUNT, 100}, false,
                      [](FrequencyCache& f) { cache_record_use(f, "wqvb", "你好"); }, FrequencyEntry{MAX_COUNT, NOW},
                      true, MAX_COUNT},
        PrimitiveCase{"remove_without_value_drops_entry_and_mark", FrequencyEntry{5, 100}, true,
                      [](FrequencyCache& f) { cache_remove(f, "wqvb", "你好", nullopt); }, nullopt, false, 0},
        PrimitiveCase{"remove_of_a_missing_key_changes_nothing", nullopt, false,
                      [](FrequencyCache& f) { cache_remove(f, "wqvb", "你好", nullopt); }, nullopt, false, nullopt},
        PrimitiveCase{"remove_with_value_stores_it_clean", FrequencyEntry{5, 100}, true,
                      [](FrequencyCache& f) { cache_remove(f, "wqvb", "你好", FrequencyEntry{2, 50}); },
                      FrequencyEntry{2, 50}, false, 2},
        PrimitiveCase{"remove_with_value_inserts", nullopt, false,
                      [](FrequencyCache& f) { cache_remove(f, "wqvb", "你好", FrequencyEntry{2, 50}); },
                      FrequencyEntry{2, 50}, false, 2},
        PrimitiveCase{"merge_smaller_count_later_time", FrequencyEntry{5, 100}, false,
                      [](FrequencyCache& f) {
                          // Count and time are merged separately and the larger of each wins: {5,
                          // 100} with {3, 200} gives {5, 200}, and in the next case {5, 100} with
                          // {9, 50} gives {9, 100}. The mark is left as it was, so a merge neither
                          // makes an entry due for writing nor cancels a change still waiting.
                          std::vector<UserFrequencyEntry> r{{"wqvb", "你好", 3, 200}};
                          cache_merge(f, r);
                      },
                      FrequencyEntry{5, 200}, false, 5},
        PrimitiveCase{"merge_larger_count_older_time_keeps_the_mark", FrequencyEntry{5, 100}, true,
                      [](FrequencyCache& f) {
                          std::vector<UserFrequencyEntry> r{{"wqvb", "你好", 9, 50}};
                          cache_merge(f, r);
                      },
                      FrequencyEntry{9, 100}, true, 9},
        PrimitiveCase{"merge_inserts_clean", nullopt, false,
                      [](FrequencyCache& f) {
                          // The same key twice in one merge: the first record is inserted as {4,
                          // 300} and the second only raises the time, giving {4, 400}.
                          std::vector<UserFrequencyEntry> r{{"wqvb", "你好", 4, 300}, {"wqvb", "你好", 2, 400}};
                          cache_merge(f, r);
                      },
                      FrequencyEntry{4, 400}, false, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrequencyCacheDirty, TakeGivesEachChangedEntryOnceAndSkipsRemovedOnes) {
    // A table without a preheat cache: with a null pointer, changes stay in the table.
    FrequencyCache cache(nullptr);
    cache_record_use(cache, "a", "啊");
    cache_record_use(cache, "a", "啊");  // the same key again: still one dirty key
    cache_set_count(cache, "b", "吧", 4);
    cache_set_count(cache, "c", "从", 2);
    // Takes the entry and its mark away, so c would not be due if it weren't set again on the next
    // line.
    cache_remove(cache, "c", "从", nullopt);
    cache_set_count(cache, "c", "从", 3);  // back again after its removal: listed once
    cache_set_count(cache, "d", "的", 5);
    cache_remove(cache, "d", "的", FrequencyEntry{5, 9});  // stored clean: not due
    EXPECT_EQ(cache.dirty_size(), 3u);

    auto items = cache.take_dirty();
    std::map<std::string, std::uint32_t> counts;
    for (const auto& item : items) {
        EXPECT_EQ(item.applied_deleted_at, 0u);
        // emplace reports false for a key that is already there, so an entry handed out twice
        // fails here.
        EXPECT_TRUE(counts.emplace(item.code + ":" + item.word, item.use_count).second) << item.code;
    }
    EXPECT_EQ(counts, (std::map<std::string, std::uint32_t>{{"a:啊", 2}, {"b:吧", 4}, {"c:从", 3}}));
    EXPECT_EQ(cache.dirty_size(), 0u);
    EXPECT_TRUE(cache.take_dirty().empty());
    // Taking the dirty entries removes marks, not entries: a, b, c and the clean d are still
    // there.
    EXPECT_EQ(cache.size(), 4u);
}

TEST(FrequencyCacheDirty, AnItemIsRaisedByUseOnlyWhenNothingElseChangedItSinceTheLastTake) {
    FrequencyCache cache(nullptr);
    // The three entries start clean with a count of 9, so a count of 8 or 3 below is a real
    // lowering.
    cache.load({{"b", "吧", 9, 1}, {"c", "从", 9, 1}, {"d", "的", 9, 1}});
    cache_record_use(cache, "a", "啊");  // new
    cache_record_use(cache, "a", "啊");
    cache_record_use(cache, "b", "吧");
    // One direct change is enough to spoil the flag, whichever side of the use it falls on: c is
    // lowered before its use, d after it, and both come out false.
    cache_set_count(cache, "c", "从", 8);  // lowered, then used
    cache_record_use(cache, "c", "从");
    cache_record_use(cache, "d", "的");  // used, then lowered
    cache_set_count(cache, "d", "的", 3);
    const std::vector<UserFrequencyEntry> merged = {{"b", "吧", 40, 1}};
    cache_merge(cache, merged);  // a merge keeps the mark as it was

    auto raised = [&] {
        // Each call takes the dirty entries and so ends a round; calling it twice in a row would
        // give an empty map the second time.
        std::map<std::string, bool> out;
        for (const auto& item : cache.take_dirty()) out[item.code] = item.raised_by_use;
        return out;
    };
    EXPECT_EQ(raised(), (std::map<std::string, bool>{{"a", true}, {"b", true}, {"c", false}, {"d", false}}));
    // A take starts afresh.
    cache_record_use(cache, "c", "从");
    cache_record_use(cache, "d", "的");
    EXPECT_EQ(raised(), (std::map<std::string, bool>{{"c", true}, {"d", true}}));
}

TEST(FrequencyCacheDirty, ATakenItemHasTheEntryAsItStoodAtTheTake) {
    FrequencyCache cache(nullptr);
    cache_record_use(cache, "a", "啊");
    // a is dirty with a count of 1 and the merge lifts it to 30, so the taken item must say 30. b
    // is new and arrives clean, so it isn't taken.
    const std::vector<UserFrequencyEntry> merged = {{"a", "啊", 30, 5}, {"b", "吧", 7, 5}};
    cache_merge(cache, merged);  // the dirty entry's item follows; the clean one stays clean
    cache_set_count(cache, "c", "从", 2);
    cache_remove(cache, "c", "从", FrequencyEntry{4, 9});  // stored clean
    cache_set_count(cache, "c", "从", 6);                   // and changed again
    FrequencyCache::Taken taken = cache.take_dirty_set();
    // Changes after the take belong to the next one.
    cache_record_use(cache, "a", "啊");
    EXPECT_EQ(cache.dirty_size(), 1u);

    std::map<std::string, std::pair<std::uint32_t, std::uint64_t>> items;
    // items() is called on an rvalue, so the set is used up here and must not be read afterwards.
    for (const auto& item : std::move(taken).items()) items[item.code] = {item.use_count, item.last_used};
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.at("a").first, 30u);
    // The time 9 comes from the value stored by the removal: setting a count on an existing entry
    // keeps its last_used, so only the count moves from 4 to 6.
    EXPECT_EQ(items.at("c"), (std::pair<std::uint32_t, std::uint64_t>{6, 9}));
    auto next = cache.take_dirty();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].use_count, 31u);
}

TEST(FrequencyCacheWords, WordsOfOneCodeOnly) {
    FrequencyCache cache(nullptr);
    // "wqv" is a prefix of "wqvb", so its word would turn up below if the walk matched the
    // beginning of a code instead of the whole code.
    cache.load({{"wqvb", "你好", 3, 1}, {"wqvb", "您好", 1, 1}, {"wqv", "你们", 2, 1}, {"wqvb", "你好", 5, 2}});
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache_count(cache, "wqvb", "你好"), 5u);  // the later duplicate wins
    std::map<std::string, std::uint32_t> words;
    cache.for_each_word_of("wqvb", [&](std::string_view w, const FrequencyEntry& e) { words[std::string(w)] = e.count; });
    EXPECT_EQ(words, (std::map<std::string, std::uint32_t>{{"你好", 5}, {"您好", 1}}));
    // The callback must never run for an unknown code; if it does, the test fails.
    cache.for_each_word_of("none", [&](std::string_view, const FrequencyEntry&) { ADD_FAILURE(); });
    EXPECT_EQ(cache.dirty_size(), 0u);
}

// ---- decayed_score ----

struct DecayCase {
    const char* name;
    std::uint32_t count;
    std::uint64_t age;  // now - last_used; NOW: last_used lies a day in the future
    DecayConfig decay;
    std::uint32_t expected;
};

// The defaults take 10 percent off for each 30 days and turn results below 1 into 0.
DecayConfig decay_on(std::uint32_t period_days = 30, std::uint32_t percent = 10, std::uint32_t min_count = 1) {
    return DecayConfig{true, period_days, percent, min_count};
}

class Decay : public ::testing::TestWithParam<DecayCase> {};

TEST_P(Decay, Scores) {
    const auto& c = GetParam();
    // A fixed time, passed in as an argument, so the scores don't depend on the clock. It is
    // larger than the greatest age in the table, so the subtraction below doesn't wrap.
    const std::uint64_t now = 2'000'000'000;
    // A last use one day ahead, as after a clock was set back. Unsigned subtraction would turn
    // that into an enormous age; the score must treat it as age zero and keep the count.
    const std::uint64_t last_used = c.age == NOW ? now + DAY : now - c.age;
    FrequencyCache cache(nullptr);
    cache.load({{"wqvb", "你好", c.count, last_used}});
    // Only whole periods count, and each leaves 100 minus `percent` of the value. With 10 percent,
    // a count of 10 gives 9 after 30 days, still 9 one second before day 60, and 8.1, rounded down
    // to 8, on day 60. The minimum applies only once a period has passed: at 50 percent with
    // minimum 5, 10 falls to 5 and stays, then to 2.5 and becomes 0.
    EXPECT_EQ(decayed_score(cache, "wqvb", "你好", c.decay, now), c.expected);
    EXPECT_EQ(decayed_score(cache, "wqvb", "您好", c.decay, now), 0u) << "no entry";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Decay,
    ::testing::Values(
        DecayCase{"off_keeps_a_ten_year_old_count", 10, 3650 * DAY, DecayConfig{}, 10},
        DecayCase{"within_the_first_period", 10, 29 * DAY, decay_on(), 10},
        DecayCase{"one_period", 10, 30 * DAY, decay_on(), 9},
        DecayCase{"just_before_two_periods", 10, 60 * DAY - 1, decay_on(), 9},
        DecayCase{"two_periods_round_down", 10, 60 * DAY, decay_on(), 8},
        DecayCase{"count_one_falls_below_the_minimum", 1, 30 * DAY, decay_on(), 0},
        DecayCase{"minimum_does_not_apply_within_the_first_period", 1, 0, decay_on(30, 10, 5), 1},
        DecayCase{"value_at_the_minimum_stays", 10, 30 * DAY, decay_on(30, 50, 5), 5},
        DecayCase{"value_below_the_minimum_is_zero", 10, 60 * DAY, decay_on(30, 50, 5), 0},
        DecayCase{"period_zero_is_one_day", 10, DAY, decay_on(0), 9},
        DecayCase{"period_zero_within_the_day", 10, DAY - 1, decay_on(0), 10},
        DecayCase{"hundred_percent_is_zero_after_a_period", 50, 30 * DAY, decay_on(30, 100, 0), 0},
        DecayCase{"over_hundred_percent_counts_as_hundred", 50, 30 * DAY, decay_on(30, 250, 1), 0},
        DecayCase{"hundred_percent_before_the_first_period", 50, 29 * DAY, decay_on(30, 100, 1), 50},
        DecayCase{"future_last_used_is_age_zero", 10, NOW, decay_on(1, 90), 10},
        DecayCase{"a_value_just_under_a_whole_number_is_that_number", 100, 60 * DAY, decay_on(30, 30), 49},
        DecayCase{"a_value_just_over_a_whole_number_is_that_number", 100, 60 * DAY, decay_on(), 81},
        DecayCase{"a_half_is_rounded_down", 3, 30 * DAY, decay_on(30, 50, 1), 1},
        DecayCase{"zero_percent_keeps_the_count_over_any_age", MAX_COUNT, 1'999'999'999, decay_on(1, 0), MAX_COUNT},
        DecayCase{"many_periods_wear_down_to_zero", MAX_COUNT, 1'999'999'999, decay_on(1, 1, 1), 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelm
