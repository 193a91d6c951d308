// What an environment knows of the commits made through it: which databases they wrote,
// so that something read from other databases is known to hold at a later store state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dict/lmdb.h"
#include "temp_folder.h"

namespace zelm::lmdb {
namespace {

namespace fs = std::filesystem;

// Sets up a store with two databases, "words" holding a and "other" holding x and y. The tests
// note a state number with last(), make changes through commit(), then ask unchanged_since whether
// something read at the earlier state still holds at the later one.
class CommitNotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing_support::make_test_folder("lmdb-notes");
        EnvOptions o;
        // Has to hold the 100000 small keys that TooManyKeysWrittenCountAsWholeDatabases writes
        // (20000 and 8 times 10000).
        o.map_size = 64ULL * 1024 * 1024;
        // Two databases are created here and one more by
        // ANewDatabaseCountsAsAWriteOfEveryDatabase, so a limit of 2 would break that test.
        o.max_dbs = 4;
        auto env = Env::open(dir_, o);
        ASSERT_TRUE(env.has_value()) << env.error();
        env_ = *env;
        auto txn = env_.begin_write();
        ASSERT_TRUE(txn.has_value()) << txn.error();
        words_ = *txn->create_db("words");
        other_ = *txn->create_db("other");
        ASSERT_TRUE(txn->put(words_, "a", "1"));
        ASSERT_TRUE(txn->put(other_, "x", "1"));
        ASSERT_TRUE(txn->put(other_, "y", "1"));
        ASSERT_TRUE(txn->commit().has_value());
    }
    void TearDown() override {
        env_.close();
        testing_support::remove_test_folder(dir_);
    }

    // The number of the newest committed state. It grows by one with each commit that changes
    // something, which the tests use to count commits.
    std::uint64_t last() { return *env_.last_txn_id(); }
    // Runs the callback in one write transaction and commits it. An ASSERT inside the callback
    // returns from the callback only, so the commit still follows. No other write transaction may
    // be open meanwhile, since LMDB has a single writer.
    void commit(const std::function<void(WriteTxn&)>& write) {
        auto txn = env_.begin_write();
        ASSERT_TRUE(txn.has_value()) << txn.error();
        write(*txn);
        ASSERT_TRUE(txn->commit().has_value());
    }

    std::filesystem::path dir_;
    Env env_;
    Db words_, other_;
};

TEST_F(CommitNotesTest, EveryKindOfWriteMarksItsDatabaseAndOnlyIt) {
    struct Case {
        const char* what;
        std::function<void(WriteTxn&, const Db&)> write;
    };
    // The order counts: the first case leaves "new" behind for the third to delete, and the put of
    // "x" with "1" repeats an existing value in both databases only because the step after each
    // case has written it there.
    const std::vector<Case> cases = {
        {"a new key", [](WriteTxn& t, const Db& db) { ASSERT_TRUE(t.put(db, "new", "v")); }},
        {"the value it had", [](WriteTxn& t, const Db& db) { ASSERT_TRUE(t.put(db, "x", "1")); }},
        {"a key deleted", [](WriteTxn& t, const Db& db) { ASSERT_EQ(t.del(db, "new"), true); }},
        {"a cursor's entry deleted",
         [](WriteTxn& t, const Db& db) {
             // The cursor must stand on an entry before del(), which removes the one under it; the
             // check of current() makes sure there is one.
             auto c = t.cursor(db);
             ASSERT_TRUE(c);
             ASSERT_TRUE(c->first() && c->current()->has_value());
             ASSERT_TRUE(c->del());
         }},
        {"a child's write",
         [](WriteTxn& t, const Db& db) {
             // The child's write has to be carried into its parent's notes on commit, as only the
             // parent's commit makes a new store state.
             auto child = t.begin_child();
             ASSERT_TRUE(child);
             ASSERT_TRUE(child->put(db, "child", "v"));
             ASSERT_TRUE(child->commit());
         }},
        {"the database emptied", [](WriteTxn& t, const Db& db) { ASSERT_TRUE(t.clear(db)); }},
    };
    for (const auto& c : cases) {
        // Each case runs against both databases, so an answer that is right for one of them by
        // chance fails for the other.
        for (const Db* target : {&other_, &words_}) {
            const Db* untouched = target == &other_ ? &words_ : &other_;
            const std::uint64_t since = last();
            commit([&](WriteTxn& t) { c.write(t, *target); });
            const std::uint64_t now = last();
            // Even writing the value a key already had makes a new state. Without one, both
            // numbers would be equal and the checks below would compare a state with itself.
            ASSERT_EQ(now, since + 1) << c.what;
            EXPECT_TRUE(env_.unchanged_since(since, now, untouched->as_set())) << c.what << " in " << target->name();
            EXPECT_FALSE(env_.unchanged_since(since, now, target->as_set())) << c.what << " in " << target->name();
            // One written database in the set is enough to refuse the whole set.
            EXPECT_FALSE(env_.unchanged_since(since, now, words_.as_set() | other_.as_set())) << c.what;
            // Put back what the case took away, for the next one.
            commit([&](WriteTxn& t) {
                // All three keys go into whichever database was the target, so "words" gains x and
                // y and "other" gains a. Later cases then find an entry for the cursor and "x"
                // with the value "1".
                ASSERT_TRUE(t.put(*target, "x", "1"));
                ASSERT_TRUE(t.put(*target, "y", "1"));
                ASSERT_TRUE(t.put(*target, "a", "1"));
            });
        }
    }
}

TEST_F(CommitNotesTest, OlderStatesAreCheckedAcrossSeveralCommits) {
    // The states are: start, then other written (start + 1, middle), words written (start + 2),
    // other written (start + 3, now).
    const std::uint64_t start = last();
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(other_, "x", "2")); });
    const std::uint64_t middle = last();
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(words_, "a", "2")); });
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(other_, "x", "3")); });
    const std::uint64_t now = last();
    ASSERT_EQ(now, start + 3);
    EXPECT_FALSE(env_.unchanged_since(start, now, words_.as_set()));
    EXPECT_FALSE(env_.unchanged_since(middle, now, words_.as_set()));
    // Only the last commit lies between these two states, and it wrote other, so words holds while
    // other does not.
    EXPECT_TRUE(env_.unchanged_since(now - 1, now, words_.as_set()));
    EXPECT_FALSE(env_.unchanged_since(now - 1, now, other_.as_set()));
    // The same state holds whatever was read; a later one is not taken for an earlier one.
    EXPECT_TRUE(env_.unchanged_since(middle, middle, words_.as_set() | other_.as_set()));
    // The earlier state comes first; with the two swapped the answer is no.
    EXPECT_FALSE(env_.unchanged_since(now, middle, words_.as_set()));
    // A state older than the store's newest (the state a lookup began at, when the learn
    // writer commits while it works) is vouched for with the commits since counted in: a
    // write after it counts as one before it.
    EXPECT_TRUE(env_.unchanged_since(start, middle, DbSet{0}));
    // Words was written at start + 2, after middle, and still counts against the answer.
    EXPECT_FALSE(env_.unchanged_since(start, middle, words_.as_set()));
    // Here the write that counts is the one of other at start + 3, one past the later state asked
    // about.
    EXPECT_FALSE(env_.unchanged_since(middle, middle + 1, other_.as_set()));
    EXPECT_FALSE(env_.unchanged_since(start, middle + 1, other_.as_set()));
    // A state the environment has not seen committed yet is never vouched for.
    EXPECT_FALSE(env_.unchanged_since(start, now + 1, DbSet{0}));
}

TEST_F(CommitNotesTest, ACommitThatChangesNothingMakesNoStateAndBreaksNothing) {
    const std::uint64_t since = last();
    commit([&](WriteTxn& t) {
        // Neither call alters anything: the key to delete is missing, and NoOverwrite leaves the
        // existing "x" alone.
        ASSERT_EQ(t.del(other_, "missing"), false);
        ASSERT_EQ(t.put(other_, "x", "9", PutMode::NoOverwrite), PutOutcome::Exists);
    });
    // LMDB gives no new number to a write transaction that changed nothing.
    ASSERT_EQ(last(), since);
    // This commit takes the number right after since, as the empty one used none. The record of
    // commits must still join up across it, or words could not be vouched for.
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(other_, "z", "1")); });
    EXPECT_TRUE(env_.unchanged_since(since, last(), words_.as_set()));
}

TEST_F(CommitNotesTest, ANewDatabaseCountsAsAWriteOfEveryDatabase) {
    const std::uint64_t since = last();
    commit([&](WriteTxn& t) {
        auto added = t.create_db("added");
        ASSERT_TRUE(added);
        ASSERT_TRUE(t.put(*added, "k", "v"));
    });
    ASSERT_EQ(last(), since + 1);
    // Neither words nor other received a key here; creating "added" is what makes both count as
    // written.
    EXPECT_FALSE(env_.unchanged_since(since, last(), words_.as_set()));
    EXPECT_FALSE(env_.unchanged_since(since, last(), other_.as_set()));
}

// What a piece of work read, as its notes saw it.
class ReadNotesTest : public CommitNotesTest {
protected:
    // Collects the reads of one key that exists and one that does not, by get and by cursor, as
    // two single keys. The caller must see to it that words holds "a" and lacks "b".
    ReadSet read_a_and_missing_b() {
        // Must exist before the reads: nothing passes it to the transaction, which reports to
        // whatever notes are current.
        ReadNotes notes;
        auto txn = env_.begin_read();
        EXPECT_TRUE(txn.has_value());
        EXPECT_TRUE(txn->get(words_, "a")->has_value());
        auto cursor = txn->cursor(words_);
        EXPECT_TRUE(cursor.has_value());
        // A miss is noted like a hit, because a later write of "b" would change the answer.
        EXPECT_FALSE(cursor->find("b")->has_value());
        return notes.take();
    }
};

TEST_F(ReadNotesTest, KeysReadOneByOneGoStaleOnlyWithThoseKeys) {
    struct Case {
        const char* what;
        std::function<void(WriteTxn&)> write;
        bool unchanged;
    };
    const std::vector<Case> cases = {
        {"another key of the database", [&](WriteTxn& t) { ASSERT_TRUE(t.put(words_, "c", "1")); }, true},
        {"another database", [&](WriteTxn& t) { ASSERT_TRUE(t.put(other_, "a", "1")); }, true},
        {"a key read", [&](WriteTxn& t) { ASSERT_TRUE(t.put(words_, "a", "2")); }, false},
        {"a key read while it was missing", [&](WriteTxn& t) { ASSERT_TRUE(t.put(words_, "b", "2")); }, false},
        {"a key read, deleted", [&](WriteTxn& t) { ASSERT_EQ(t.del(words_, "a"), true); }, false},
        {"a key read, by a child", [&](WriteTxn& t) {
             auto child = t.begin_child();
             ASSERT_TRUE(child);
             ASSERT_TRUE(child->put(words_, "a", "3"));
             ASSERT_TRUE(child->commit());
         }, false},
        {"the database emptied", [&](WriteTxn& t) { ASSERT_TRUE(t.clear(words_)); }, false},
    };
    for (const auto& c : cases) {
        // Earlier cases change or remove "a". Putting it back before since is taken keeps this
        // write out of the comparison.
        commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(words_, "a", "1")); });
        const std::uint64_t since = last();
        const ReadSet reads = read_a_and_missing_b();
        // Makes sure that a refusal below comes from the write under test and not from a read set
        // the environment cannot judge.
        ASSERT_TRUE(env_.can_vouch_for(reads));
        commit(c.write);
        ASSERT_EQ(last(), since + 1) << c.what;
        EXPECT_EQ(env_.unchanged_since(since, last(), reads), c.unchanged) << c.what;
        // One case adds "b", which the next round must find missing. The result is ignored because
        // in the other cases there is nothing to delete.
        commit([&](WriteTxn& t) { (void)t.del(words_, "b"); });
    }
}

TEST_F(ReadNotesTest, AScanGoesStaleWithAnyWriteOfItsDatabase) {
    const std::uint64_t since = last();
    ReadSet reads;
    {
        ReadNotes notes;
        auto txn = env_.begin_read();
        ASSERT_TRUE(txn.has_value());
        // No key starts with "zz", so the callback never runs, yet the scan is noted: finding
        // nothing is also an answer that a later write could change.
        ASSERT_TRUE(txn->for_each_prefix(words_, "zz", [](const Entry&) {}));
        reads = notes.take();
    }
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(other_, "q", "1")); });
    EXPECT_TRUE(env_.unchanged_since(since, last(), reads));
    // "q" lies outside the scanned prefix and still makes the result stale, since a scan is noted
    // for its whole database and not for a range.
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(words_, "q", "1")); });
    EXPECT_FALSE(env_.unchanged_since(since, last(), reads));
}

TEST_F(ReadNotesTest, OuterNotesTakeWhatInnerNotesAndKeptAnswersRead) {
    const std::uint64_t since = last();
    ReadSet outer;
    {
        ReadNotes notes;
        const ReadSet inner = read_a_and_missing_b();  // its own notes, inside these
        ReadSet kept;
        // Uses the same environment as the inner reads; a set mixing two environments would be
        // refused outright, as ReadsOfAnotherEnvironmentAreNeverVouchedFor shows.
        kept.env = inner.env;
        kept.scanned = other_.as_set();
        // Adds reads that were made earlier, without reading again, to the notes now current.
        ReadNotes::add_to_current(kept);
        outer = notes.take();
    }
    // Nobody read "c", so the outer set still holds. The two later writes hit "b" from the inner
    // notes and then the scan of other from the kept set.
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(words_, "c", "1")); });
    EXPECT_TRUE(env_.unchanged_since(since, last(), outer));
    // Each step starts from a fresh state number, so a refusal can only come from the commit that
    // follows it.
    const std::uint64_t middle = last();
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(words_, "b", "1")); });
    EXPECT_FALSE(env_.unchanged_since(middle, last(), outer));
    const std::uint64_t later = last();
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(other_, "zz", "1")); });
    EXPECT_FALSE(env_.unchanged_since(later, last(), outer));
}

TEST_F(ReadNotesTest, ReadsOfAnotherEnvironmentAreNeverVouchedFor) {
    const fs::path second_dir = testing_support::make_test_folder("lmdb-notes-second");
    {
        EnvOptions o;
        o.map_size = 16ULL * 1024 * 1024;
        o.max_dbs = 2;
        auto second = Env::open(second_dir, o);
        ASSERT_TRUE(second.has_value()) << second.error();
        Db there;
        {
            auto txn = second->begin_write();
            ASSERT_TRUE(txn.has_value());
            there = *txn->create_db("there");
            ASSERT_TRUE(txn->commit());
        }
        // Only the act of reading matters here: the key is missing and the result is dropped.
        auto read_there = [&] {
            auto txn = second->begin_read();
            ASSERT_TRUE(txn.has_value());
            (void)txn->get(there, "k");
        };
        ReadSet only_there, both;
        {
            ReadNotes notes;
            read_there();
            only_there = notes.take();
        }
        {
            ReadNotes notes;
            read_there();
            (void)read_a_and_missing_b();
            both = notes.take();
        }
        const std::uint64_t now = last();
        EXPECT_FALSE(env_.can_vouch_for(only_there));
        // One foreign read spoils the whole set, although "a" and "b" were read from this
        // environment.
        EXPECT_FALSE(env_.can_vouch_for(both));
        EXPECT_TRUE(second->can_vouch_for(only_there));
        // Asked about one state against itself, which holds for this environment's own reads, so
        // the refusal comes from the foreign read alone.
        EXPECT_FALSE(env_.unchanged_since(now, now, only_there));
        EXPECT_FALSE(env_.unchanged_since(now, now, both));
        // Closed before its folder is removed, as in TearDown.
        second->close();
    }
    testing_support::remove_test_folder(second_dir);
}

// Past the number of keys noted one by one, what they were written to counts as written
// as a whole, in one transaction and across many.
TEST_F(ReadNotesTest, TooManyKeysWrittenCountAsWholeDatabases) {
    const auto write_many = [&](const Db& db, int count, const std::string& tag) {
        commit([&](WriteTxn& t) {
            for (int i = 0; i < count; ++i) ASSERT_TRUE(t.put(db, tag + std::to_string(i), "v"));
        });
    };
    std::uint64_t since = last();
    ReadSet reads = read_a_and_missing_b();
    // None of these keys is "a" or "b", so the refusal shows that single keys were no longer told
    // apart.
    write_many(words_, 20000, "one-txn-");
    EXPECT_FALSE(env_.unchanged_since(since, last(), reads));

    // Starts over with a new state and new reads, which leaves the mass write to words above out
    // of the comparison.
    since = last();
    reads = read_a_and_missing_b();
    // The round number in the tag makes all 80000 keys different, so they add up across commits
    // instead of repeating the same 10000.
    for (int round = 0; round < 8; ++round) write_many(other_, 10000, "round" + std::to_string(round) + "-");
    // Nothing of words was written: still vouched for after the keys were let go of ...
    EXPECT_TRUE(env_.unchanged_since(since, last(), reads));
    // ... but any write of words now counts, key read or not.
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(words_, "elsewhere", "1")); });
    // With few keys noted, a write to an unread key leaves the reads valid, as the case "another
    // key of the database" shows; here it no longer does.
    EXPECT_FALSE(env_.unchanged_since(since, last(), reads));
}

TEST(CommitNotes, AHandleOnNoEnvironmentVouchesForNothing) {
    const Env none;
    // The set is empty, which an open environment vouches for between states it has seen; without
    // an environment even that is refused.
    EXPECT_FALSE(none.unchanged_since(3, 4, 0));
}

}  // namespace
}  // namespace zelm::lmdb
