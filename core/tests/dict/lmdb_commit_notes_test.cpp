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

class CommitNotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing_support::make_test_folder("lmdb-notes");
        EnvOptions o;
        o.map_size = 64ULL * 1024 * 1024;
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

    std::uint64_t last() { return *env_.last_txn_id(); }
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
    const std::vector<Case> cases = {
        {"a new key", [](WriteTxn& t, const Db& db) { ASSERT_TRUE(t.put(db, "new", "v")); }},
        {"the value it had", [](WriteTxn& t, const Db& db) { ASSERT_TRUE(t.put(db, "x", "1")); }},
        {"a key deleted", [](WriteTxn& t, const Db& db) { ASSERT_EQ(t.del(db, "new"), true); }},
        {"a cursor's entry deleted",
         [](WriteTxn& t, const Db& db) {
             auto c = t.cursor(db);
             ASSERT_TRUE(c);
             ASSERT_TRUE(c->first() && c->current()->has_value());
             ASSERT_TRUE(c->del());
         }},
        {"a child's write",
         [](WriteTxn& t, const Db& db) {
             auto child = t.begin_child();
             ASSERT_TRUE(child);
             ASSERT_TRUE(child->put(db, "child", "v"));
             ASSERT_TRUE(child->commit());
         }},
        {"the database emptied", [](WriteTxn& t, const Db& db) { ASSERT_TRUE(t.clear(db)); }},
    };
    for (const auto& c : cases) {
        for (const Db* target : {&other_, &words_}) {
            const Db* untouched = target == &other_ ? &words_ : &other_;
            const std::uint64_t since = last();
            commit([&](WriteTxn& t) { c.write(t, *target); });
            const std::uint64_t now = last();
            ASSERT_EQ(now, since + 1) << c.what;
            EXPECT_TRUE(env_.unchanged_since(since, now, untouched->as_set())) << c.what << " in " << target->name();
            EXPECT_FALSE(env_.unchanged_since(since, now, target->as_set())) << c.what << " in " << target->name();
            EXPECT_FALSE(env_.unchanged_since(since, now, words_.as_set() | other_.as_set())) << c.what;
            // Put back what the case took away, for the next one.
            commit([&](WriteTxn& t) {
                ASSERT_TRUE(t.put(*target, "x", "1"));
                ASSERT_TRUE(t.put(*target, "y", "1"));
                ASSERT_TRUE(t.put(*target, "a", "1"));
            });
        }
    }
}

TEST_F(CommitNotesTest, OlderStatesAreCheckedAcrossSeveralCommits) {
    const std::uint64_t start = last();
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(other_, "x", "2")); });
    const std::uint64_t middle = last();
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(words_, "a", "2")); });
    commit([&](WriteTxn& t) { ASSERT_TRUE(t.put(other_, "x", "3")); });
    const std::uint64_t now = last();
    ASSERT_EQ(now, start + 3);
    EXPECT_FALSE(env_.unchanged_since(start, now, words_.as_set()));
    EXPECT_FALSE(env_.unchanged_since(middle, now, words_.as_set()));
    EXPECT_TRUE(env_.unchanged_since(now - 1, now, words_.as_set()));
    EXPECT_FALSE(env_.unchanged_since(now - 1, now, other_.as_set()));
    // The same state holds whatever was read; a later one is not taken for an earlier one.
    EXPECT_TRUE(env_.unchanged_since(middle, middle, words_.as_set() | other_.as_set()));
    EXPECT_FALSE(env_.unchanged_since(now, middle, words_.as_set()));
    // A state is only vouched for while it is the store's newest.
    EXPECT_FALSE(env_.unchanged_since(start, middle + 1, other_.as_set()));
}

TEST_F(CommitNotesTest, ACommitThatChangesNothingMakesNoStateAndBreaksNothing) {
    const std::uint64_t since = last();
    commit([&](WriteTxn& t) {
        ASSERT_EQ(t.del(other_, "missing"), false);
        ASSERT_EQ(t.put(other_, "x", "9", PutMode::NoOverwrite), PutOutcome::Exists);
    });
    ASSERT_EQ(last(), since);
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
    EXPECT_FALSE(env_.unchanged_since(since, last(), words_.as_set()));
    EXPECT_FALSE(env_.unchanged_since(since, last(), other_.as_set()));
}

TEST(CommitNotes, AHandleOnNoEnvironmentVouchesForNothing) {
    const Env none;
    EXPECT_FALSE(none.unchanged_since(3, 4, 0));
}

}  // namespace
}  // namespace zelm::lmdb
