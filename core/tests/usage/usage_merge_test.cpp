// The merge rules of learned usage, case by case.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>

#include "dict/usage_merge.h"
#include "usage_print.h"

namespace zelm {

namespace {

using std::nullopt;

// ---- pulled records ----

struct PullCase {
    // Becomes the last part of the generated test name, so it must be unique within the suite and
    // use only ASCII letters, digits and underscores; gtest rejects other names when it registers
    // the tests.
    const char* name;
    PulledUsage pulled;  // code and word do not matter here
    // The time of this device's own deletion, or none if the word was not deleted here. Both a
    // pulled deletion and a pulled use must be strictly later than this to count: against 300, a
    // use at 300 is ignored and one at 301 is merged.
    std::optional<std::uint64_t> tombstone;
    std::optional<UsageCount> record;
    // expected
    std::optional<UsageCount> record_after;
    // Not the same as the values being different: in newer_deletion_keeps_zero_count_at_zero the
    // record is {0, 200} before and after, yet this is expected to be true because a deletion
    // acted on it.
    bool record_changed;
    // Expected only where a newer deletion met a local record. With no record, the deletion at 150
    // still yields a tombstone while this stays false.
    bool deletion_applied;
    // True when the pulled use itself raised the count or the time, or created the record. A use
    // that passes the deletion check but raises neither value leaves it false, as with (4, 400)
    // against a stored {7, 500}.
    bool merged;
    // The new tombstone time that the merge hands back. None means there is nothing new to set,
    // not that the word has no tombstone: a pulled deletion at 150 against a local one at 300
    // gives none.
    std::optional<std::uint64_t> tombstone_at;
};

// Takes the time before the count, while UsageCount holds the count first, so pulled(100, 5, 0)
// corresponds to UsageCount{5, 100}. A deleted_at of 0 stands for no deletion and leaves no
// tombstone.
PulledUsage pulled(std::uint64_t last_used, std::uint32_t use_count, std::uint64_t deleted_at) {
    return PulledUsage{"wo", "我", last_used, use_count, deleted_at};
}

// Holds no state, so each row runs as a test of its own and one failing row does not hide the
// others.
class PullMerge : public ::testing::TestWithParam<PullCase> {};

TEST_P(PullMerge, FollowsTheRules) {
    const auto& c = GetParam();
    const auto out = merge_pulled_usage(c.pulled, c.tombstone, c.record);
    // Compares optionals, so a removed record (none) differs from one that is kept with a count of
    // 0.
    EXPECT_EQ(out.record, c.record_after);
    EXPECT_EQ(out.record_changed, c.record_changed);
    EXPECT_EQ(out.deletion_applied, c.deletion_applied);
    EXPECT_EQ(out.merged, c.merged);
    EXPECT_EQ(out.tombstone_at, c.tombstone_at);
}

// The expected values follow from handling the deletion first and the use second. For pulled(260,
// 6, 150) on {3, 200}, the record was used after 150, so it is capped to {1, 200}; the use at 260
// then raises it to {6, 260}. Had the record been last used at 150 or earlier, it would be
// removed, since a tie goes to the deletion. Without a deletion, count and time each take their
// own maximum: (9, 400) with {7, 500} gives {9, 500}, a pair that neither side held.
INSTANTIATE_TEST_SUITE_P(
    Cases, PullMerge,
    ::testing::Values(
        PullCase{"new_use_no_local_data", pulled(100, 5, 0), nullopt, nullopt,
                 UsageCount{5, 100}, true, false, true, nullopt},
        PullCase{"newer_deletion_keeps_record_used_after_it", pulled(0, 0, 150), nullopt, UsageCount{3, 200},
                 UsageCount{1, 200}, true, true, false, 150},
        PullCase{"newer_deletion_keeps_zero_count_at_zero", pulled(0, 0, 150), nullopt, UsageCount{0, 200},
                 UsageCount{0, 200}, true, true, false, 150},
        PullCase{"newer_deletion_removes_record_used_before_it", pulled(0, 0, 150), nullopt, UsageCount{3, 120},
                 nullopt, true, true, false, 150},
        PullCase{"deletion_at_the_same_time_as_last_use_removes_it", pulled(0, 0, 150), nullopt,
                 UsageCount{3, 150}, nullopt, true, true, false, 150},
        PullCase{"newer_deletion_without_record_only_leaves_tombstone", pulled(0, 0, 150), nullopt, nullopt,
                 nullopt, false, false, false, 150},
        PullCase{"newer_deletion_than_local_tombstone", pulled(0, 0, 150), 100, UsageCount{3, 120}, nullopt,
                 true, true, false, 150},
        PullCase{"older_deletion_and_older_use_are_ignored", pulled(250, 9, 150), 300, nullopt, nullopt, false,
                 false, false, nullopt},
        PullCase{"deletion_equal_to_local_tombstone_is_not_newer", pulled(0, 0, 300), 300, UsageCount{3, 200},
                 UsageCount{3, 200}, false, false, false, nullopt},
        PullCase{"use_at_the_local_deletion_time_is_not_merged", pulled(300, 4, 0), 300, nullopt, nullopt,
                 false, false, false, nullopt},
        PullCase{"use_after_the_local_deletion_is_merged", pulled(301, 4, 0), 300, nullopt, UsageCount{4, 301},
                 true, false, true, nullopt},
        PullCase{"use_at_the_pulled_deletion_time_is_not_merged", pulled(150, 4, 150), nullopt, nullopt,
                 nullopt, false, false, false, 150},
        PullCase{"deletion_and_later_use_in_one_record", pulled(200, 4, 150), nullopt, UsageCount{3, 120},
                 UsageCount{4, 200}, true, true, true, 150},
        PullCase{"use_after_deletion_raises_capped_record", pulled(260, 6, 150), nullopt, UsageCount{3, 200},
                 UsageCount{6, 260}, true, true, true, 150},
        PullCase{"neither_value_grows", pulled(400, 4, 0), nullopt, UsageCount{7, 500}, UsageCount{7, 500},
                 false, false, false, nullopt},
        PullCase{"higher_count_older_use_takes_the_maximum_of_each", pulled(400, 9, 0), nullopt,
                 UsageCount{7, 500}, UsageCount{9, 500}, true, false, true, nullopt},
        PullCase{"later_use_lower_count_takes_the_maximum_of_each", pulled(600, 2, 0), nullopt,
                 UsageCount{7, 500}, UsageCount{7, 600}, true, false, true, nullopt},
        PullCase{"zero_use_never_merges_without_data", pulled(0, 0, 0), nullopt, nullopt, nullopt, false, false,
                 false, nullopt},
        PullCase{"huge_times_compare_unsigned", pulled(std::numeric_limits<std::uint64_t>::max(), 1, 0),
                 (std::uint64_t{1} << 63), nullopt, UsageCount{1, std::numeric_limits<std::uint64_t>::max()},
                 true, false, true, nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- batch items ----

struct BatchCase {
    const char* name;
    FrequencyBatchItem item;
    // None and 0 are different inputs: a tombstone at 0 is a real deletion time, and a use at 1 is
    // later than it.
    std::optional<std::uint64_t> tombstone;
    std::optional<UsageCount> stored;    // the key's record in the store before the write
    std::optional<UsageCount> expected;  // none: dropped
    // Must stay the last field, because the rows are filled by position and those that are not
    // about resets leave it out.
    std::uint64_t reset_at = 0;          // the store's last reset of every count
};

// Here the count comes before the time, the reverse of pulled(). `applied` is the latest deletion
// the item already takes into account: with a tombstone at 100, item(8, 101, 50) is cut to a count
// of 1, while item(8, 101, 100) keeps its 8.
FrequencyBatchItem item(std::uint32_t use_count, std::uint64_t last_used, std::uint64_t applied) {
    return FrequencyBatchItem{"wqvb", "你好", use_count, last_used, applied};
}
// The same, with every change since the last flush a use.
FrequencyBatchItem used(std::uint32_t use_count, std::uint64_t last_used, std::uint64_t applied) {
    // The final true matters when the stored record is older. A plain item overwrites it, so 2 at
    // 300 replaces {9, 200}; an item raised by use alone keeps the larger count, so 4 at 300
    // beside {50, 200} becomes {50, 300}.
    return FrequencyBatchItem{"wqvb", "你好", use_count, last_used, applied, true};
}

// The same, taken by an engine that had followed the reset at `known_reset_at`.
FrequencyBatchItem after_reset(FrequencyBatchItem item, std::uint64_t known_reset_at) {
    // Changes the by-value copy, so calls can be nested inside a row. item() and used() leave this
    // field at its default, which the rows with a reset at 150 treat as a reset not yet followed.
    item.known_reset_at = known_reset_at;
    return item;
}

class BatchItem : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchItem, FollowsTheRules) {
    const auto& c = GetParam();
    // None means the item is dropped, which is different from an outcome with a count of 0, as in
    // unseen_deletion_keeps_zero.
    EXPECT_EQ(batch_item_outcome(c.item, c.tombstone, c.stored, c.reset_at), c.expected);
}

// A deletion or reset acts on the item before the stored record is considered. For used(8, 160, 0)
// with an unfollowed reset at 150 and {20, 155} stored, the 8 is cut to 1 because the use came
// after the reset; the stored 20 is then larger and stays, with the later time, giving {20, 160}.
// A use at exactly 150 is dropped instead. When the stored record is strictly newer than the item,
// the larger count and the stored time win: 7 at 100 beside {2, 200} gives {7, 200}. At equal
// times a plain item simply overwrites.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchItem,
    ::testing::Values(
        BatchCase{"no_tombstone_writes_as_given", item(8, 100, 0), nullopt, nullopt, UsageCount{8, 100}},
        // A reset of every count that the engine had not followed when it took the item.
        BatchCase{"counted_before_an_unfollowed_reset_is_dropped", used(8, 140, 0), nullopt, UsageCount{0, 90},
                  nullopt, 150},
        BatchCase{"counted_at_the_reset_time_is_dropped", used(8, 150, 0), nullopt, UsageCount{0, 90}, nullopt, 150},
        BatchCase{"a_lowering_before_the_reset_is_dropped", item(2, 90, 0), nullopt, UsageCount{0, 90}, nullopt, 150},
        BatchCase{"used_after_an_unfollowed_reset_keeps_one_count", used(8, 160, 0), nullopt, UsageCount{0, 90},
                  UsageCount{1, 160}, 150},
        BatchCase{"an_older_reset_than_the_followed_one_changes_nothing", after_reset(used(8, 160, 0), 150), nullopt,
                  UsageCount{0, 90}, UsageCount{8, 160}, 150},
        BatchCase{"a_followed_reset_leaves_a_lowering", after_reset(item(2, 90, 0), 150), nullopt, UsageCount{3, 90},
                  UsageCount{2, 90}, 150},
        BatchCase{"a_count_imported_after_the_reset_stays", used(8, 160, 0), nullopt, UsageCount{20, 155},
                  UsageCount{20, 160}, 150},
        BatchCase{"a_later_reset_than_the_followed_one_counts", after_reset(used(8, 160, 0), 100), nullopt,
                  UsageCount{0, 90}, UsageCount{1, 160}, 150},
        BatchCase{"use_at_deletion_time_is_dropped", item(8, 100, 0), 100, nullopt, nullopt},
        BatchCase{"use_before_deletion_is_dropped", item(8, 99, 0), 100, nullopt, nullopt},
        BatchCase{"unseen_deletion_caps_count", item(8, 101, 50), 100, nullopt, UsageCount{1, 101}},
        BatchCase{"unseen_deletion_keeps_zero", item(0, 101, 50), 100, nullopt, UsageCount{0, 101}},
        BatchCase{"applied_deletion_keeps_count", item(8, 101, 100), 100, nullopt, UsageCount{8, 101}},
        BatchCase{"newer_applied_deletion_keeps_count", item(8, 101, 120), 100, nullopt, UsageCount{8, 101}},
        BatchCase{"tombstone_at_zero_keeps_later_use", item(3, 1, 0), 0, nullopt, UsageCount{3, 1}},
        // A record the sync merge made newer than the cached item.
        BatchCase{"newer_stored_record_keeps_its_larger_count", item(3, 100, 0), nullopt, UsageCount{9, 200},
                  UsageCount{9, 200}},
        BatchCase{"newer_stored_record_with_smaller_count_takes_the_item_count", item(7, 100, 0), nullopt,
                  UsageCount{2, 200}, UsageCount{7, 200}},
        BatchCase{"older_stored_record_is_overwritten_even_when_larger", item(2, 300, 0), nullopt,
                  UsageCount{9, 200}, UsageCount{2, 300}},
        BatchCase{"stored_record_of_the_same_time_is_overwritten", item(2, 200, 0), nullopt, UsageCount{9, 200},
                  UsageCount{2, 200}},
        BatchCase{"newer_stored_record_after_an_unseen_deletion", item(8, 101, 50), 100, UsageCount{4, 150},
                  UsageCount{4, 150}},
        BatchCase{"dropped_item_stays_dropped_beside_a_stored_record", item(8, 90, 0), 100, UsageCount{1, 150},
                  nullopt},
        // Raised by use only: another device's larger count merged into the store, older
        // than the use, stays; the use's time is kept.
        BatchCase{"use_keeps_a_larger_older_stored_count", used(4, 300, 0), nullopt, UsageCount{50, 200},
                  UsageCount{50, 300}},
        BatchCase{"use_above_the_stored_count_is_written", used(9, 300, 0), nullopt, UsageCount{5, 200},
                  UsageCount{9, 300}},
        BatchCase{"use_beside_a_newer_stored_record", used(4, 300, 0), nullopt, UsageCount{50, 400},
                  UsageCount{50, 400}},
        BatchCase{"use_without_a_stored_record", used(4, 300, 0), nullopt, nullopt, UsageCount{4, 300}},
        BatchCase{"use_before_a_deletion_is_still_dropped", used(4, 90, 0), 100, UsageCount{1, 150}, nullopt},
        BatchCase{"use_after_an_unseen_deletion_keeps_what_was_stored_since", used(8, 300, 50), 100,
                  UsageCount{2, 150}, UsageCount{2, 300}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the time of a new deletion ----

struct DeletionTimeCase {
    const char* name;
    // The word's present tombstone, which may lie ahead of `now` when several deletions fall
    // within one second or the clock has gone back.
    std::optional<std::uint64_t> present;
    std::uint64_t now;
    std::uint64_t expected;
};

class DeletionTime : public ::testing::TestWithParam<DeletionTimeCase> {};

TEST_P(DeletionTime, IsNowOrJustAfterThePresentTombstone) {
    const auto& c = GetParam();
    // The result has to be later than the present tombstone because a pulled deletion with an
    // equal time does not count as newer in the merge cases above. With 502 present and the clock
    // at 500 it is therefore 503, not 500.
    EXPECT_EQ(next_deletion_time(c.present, c.now), c.expected);
}

// The maximum value is the exception: adding one would wrap to 0, so the plain clock time 500 is
// expected, although it is earlier than the present tombstone.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeletionTime,
    ::testing::Values(DeletionTimeCase{"no_tombstone", nullopt, 500, 500},
                      DeletionTimeCase{"older_tombstone", 499, 500, 500},
                      DeletionTimeCase{"same_second", 500, 500, 501},
                      DeletionTimeCase{"already_moved_past_now", 502, 500, 503},
                      DeletionTimeCase{"at_the_top_of_the_range", std::numeric_limits<std::uint64_t>::max(), 500, 500},
                      DeletionTimeCase{"clock_before_1970", 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the version counter ----

struct VersionCase {
    // None stands for a counter that was never written. It gives 1, the same as a stored 0.
    std::optional<std::uint32_t> stored;
    std::uint32_t next;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VersionCase. Failures then show a row as "41 -> 42" or "absent -> 1" instead of raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << (c.stored ? std::to_string(*c.stored) : std::string("absent")) << " -> " << c.next;
}

class VersionCounter : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionCounter, RaisesByOneAndWraps) {
    // The counter wraps from 4294967295 to 0, so a reader can only tell that it differs from a
    // remembered value, not that a larger one is newer.
    EXPECT_EQ(next_usage_deleted_version(GetParam().stored), GetParam().next);
}

// No name generator is passed, so gtest numbers these tests from 0 in row order; inserting a row
// shifts the names of those after it.
INSTANTIATE_TEST_SUITE_P(Cases, VersionCounter,
                         ::testing::Values(VersionCase{nullopt, 1}, VersionCase{0, 1}, VersionCase{41, 42},
                                           VersionCase{4294967294u, 4294967295u}, VersionCase{4294967295u, 0}));

}  // namespace
}  // namespace zelm
