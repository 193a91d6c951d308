/*
 * Runs the LMDB wrapper against real environments in throwaway folders. The fixture opens an
 * environment, creates one database in a committed write transaction and keeps both handles for
 * the test body; its helpers then open short transactions of their own to put a batch, read one
 * key or scan a prefix. Lookups answer in two layers, the outer one telling whether the call
 * worked and the inner one whether the key or database was there, hence the double dereferences. A
 * write transaction has to be committed to leave a trace, and a database handle is good just for
 * the environment that made it.
 */
#include "dict/lmdb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"

namespace zelm::lmdb {
namespace {

namespace fs = std::filesystem;

// A second Env::open of a folder that is still open is refused when its options differ, so tests
// reopening the fixture's folder start from these same values. Four named databases leave room for
// "words" and the few a test adds.
EnvOptions small_options() {
    EnvOptions o;
    o.map_size = 64ULL * 1024 * 1024;
    o.max_dbs = 4;
    return o;
}

class LmdbTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing_support::make_test_folder("lmdb");
        auto env = Env::open(dir_, small_options());
        ASSERT_TRUE(env.has_value()) << env.error();
        env_ = *env;
        auto txn = env_.begin_write();
        ASSERT_TRUE(txn.has_value()) << txn.error();
        auto db = txn->create_db("words");
        ASSERT_TRUE(db.has_value()) << db.error();
        db_ = *db;
        // LMDB keeps a handle created in a transaction private to it until the commit; without
        // this, db_ would be useless to the transactions that follow.
        ASSERT_TRUE(txn->commit().has_value());
    }
    void TearDown() override {
        // The environment goes before its folder, since Windows does not delete a file that is
        // still mapped. googletest also gets here when an assertion in SetUp failed.
        env_.close();
        testing_support::remove_test_folder(dir_);
    }

    // Writes the items in one transaction, so they land together or not at all: a failed put
    // returns early and the uncommitted transaction is dropped. An ASSERT here leaves just this
    // helper; the test body carries on with the failure recorded.
    void put_all(const std::vector<std::pair<std::string, std::string>>& items) {
        auto txn = env_.begin_write();
        ASSERT_TRUE(txn.has_value());
        for (const auto& [k, v] : items) ASSERT_TRUE(txn->put(db_, k, v).has_value());
        ASSERT_TRUE(txn->commit().has_value());
    }

    // Gives nullopt both for an absent key and for a failed get, but the failed get also fails the
    // test through the EXPECT. Opening a new transaction per call means it sees the latest commit.
    std::optional<std::string> read(std::string_view key) {
        auto txn = env_.begin_read();
        EXPECT_TRUE(txn.has_value());
        auto v = txn->get(db_, key);
        EXPECT_TRUE(v.has_value()) << v.error();
        if (!v || !v->has_value()) return std::nullopt;
        // Copied because LMDB hands out views into its mapped pages, which hold good just while
        // the transaction lasts.
        return std::string(**v);
    }

    // Collects the matching keys in the order the scan visits them, so callers check order as well
    // as content. An empty prefix matches every key, which makes it a full listing.
    std::vector<std::string> keys_with_prefix(std::string_view prefix) {
        std::vector<std::string> keys;
        auto txn = env_.begin_read();
        EXPECT_TRUE(txn.has_value());
        auto r = txn->for_each_prefix(db_, prefix, [&](const Entry& e) { keys.emplace_back(e.key); });
        EXPECT_TRUE(r.has_value()) << r.error();
        return keys;
    }

    fs::path dir_;
    Env env_;
    // Tied to env_: a test that puts another environment there has to replace this handle with it.
    Db db_;
};

TEST_F(LmdbTest, PutGetDeleteAndUncommittedWritesVanish) {
    put_all({{"wqvb", "你好"}, {"a", "工"}});
    EXPECT_EQ(read("wqvb"), "你好");
    EXPECT_EQ(read("missing"), std::nullopt);
    {
        auto txn = env_.begin_write();
        ASSERT_TRUE(txn.has_value());
        // The transaction sees its own changes: the first del finds "a", the second no longer
        // does.
        EXPECT_EQ(*txn->del(db_, "a"), true);
        EXPECT_EQ(*txn->del(db_, "a"), false);  // gone already: no error
        ASSERT_TRUE(txn->put(db_, "b", "了").has_value());
        // Never committed: the destructor aborts.
    }
    EXPECT_EQ(read("a"), "工");
    EXPECT_EQ(read("b"), std::nullopt);
}

TEST_F(LmdbTest, PutModes) {
    put_all({{"k", "old"}});
    auto txn = env_.begin_write();
    ASSERT_TRUE(txn.has_value());
    // A refused overwrite is an outcome and not an error, so the transaction stays usable for the
    // puts and the commit below.
    EXPECT_EQ(*txn->put(db_, "k", "new", PutMode::NoOverwrite), PutOutcome::Exists);
    EXPECT_EQ(**txn->get(db_, "k"), "old");
    // "z" sorts after "k", the last key so far, which is what an append asks for.
    EXPECT_EQ(*txn->put(db_, "z", "last", PutMode::Append), PutOutcome::Stored);
    // Out of order for an append: stored the ordinary way instead of failing the batch.
    EXPECT_EQ(*txn->put(db_, "c", "middle", PutMode::Append), PutOutcome::Stored);
    ASSERT_TRUE(txn->commit().has_value());
    EXPECT_EQ(keys_with_prefix(""), (std::vector<std::string>{"c", "k", "z"}));
}

TEST_F(LmdbTest, OverLongKeyIsSkippedAndTheRestOfTheBatchCommits) {
    // The limit is asked for because it depends on how LMDB was built. One byte more gives the
    // shortest key that is too long; exactly the limit must still be accepted.
    const std::size_t max = env_.max_key_size();
    ASSERT_GT(max, 0u);
    const std::string too_long(max + 1, 'x');
    const std::string longest(max, 'y');
    EXPECT_FALSE(env_.can_store_key(too_long));
    EXPECT_FALSE(env_.can_store_key(""));
    EXPECT_TRUE(env_.can_store_key(longest));

    ::testing::internal::CaptureStderr();
    auto txn = env_.begin_write();
    ASSERT_TRUE(txn.has_value());
    EXPECT_EQ(*txn->put(db_, "before", "1"), PutOutcome::Stored);
    EXPECT_EQ(*txn->put(db_, too_long, "2"), PutOutcome::Skipped);
    EXPECT_EQ(*txn->put(db_, "", "3"), PutOutcome::Skipped);
    EXPECT_EQ(*txn->put(db_, longest, "4"), PutOutcome::Stored);
    EXPECT_EQ(*txn->put(db_, "after", "5"), PutOutcome::Stored);
    // Deleting a key that could not have been stored reports "not there". It runs inside the
    // stderr capture, so the count of two lines below also shows that it logs nothing.
    EXPECT_EQ(*txn->del(db_, too_long), false);
    auto committed = txn->commit();
    // Taken before the commit is asserted, so that a failed commit does not leave stderr captured
    // for the tests after it.
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(committed.has_value()) << committed.error();

    EXPECT_EQ(read("before"), "1");
    EXPECT_EQ(read("after"), "5");
    EXPECT_EQ(read(longest), "4");
    EXPECT_EQ(read(too_long), std::nullopt);  // a get of such a key finds nothing, no error
    EXPECT_EQ(read(""), std::nullopt);
    // One line per skipped key, under the store's tag.
    std::size_t lines = 0;
    // Each search restarts one past the last hit, which counts every tag once.
    for (std::size_t p = log.find("[dict] "); p != std::string::npos; p = log.find("[dict] ", p + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << log;
}

TEST_F(LmdbTest, PrefixAndRangeScansFollowByteOrder) {
    // Put in no particular order, so the sorted results below come from the store and not from the
    // insertion.
    put_all({{"ni", "你"}, {"nihao", "你好"}, {"nian", "年"}, {"nj", "x"}, {"n", "嗯"}, {"m", "没"},
             {"中", "zhong"}, {"zz", "z"}});
    // A key sorts before its own extensions, and "nian" before "nihao" because 'a' is below 'h'.
    // "nj" follows them but lacks the prefix.
    EXPECT_EQ(keys_with_prefix("ni"), (std::vector<std::string>{"ni", "nian", "nihao"}));
    // The first key at or after "nz" is "zz", which must not be reported as a match.
    EXPECT_EQ(keys_with_prefix("nz"), std::vector<std::string>{});
    // UTF-8 keys sort after ASCII ones.
    EXPECT_EQ(keys_with_prefix("").back(), "中");

    auto txn = env_.begin_read();
    ASSERT_TRUE(txn.has_value());
    std::vector<std::string> range;
    // The range includes its start and excludes its end: "n" is listed, "nj" is not.
    ASSERT_TRUE(txn->for_each_range(db_, "n", std::string_view("nj"), [&](const Entry& e) {
                       range.emplace_back(e.key);
                   }).has_value());
    EXPECT_EQ(range, (std::vector<std::string>{"n", "ni", "nian", "nihao"}));
    // A callback that returns false stops the walk.
    std::vector<std::string> first_two;
    ASSERT_TRUE(txn->for_each(db_, [&](const Entry& e) {
                       first_two.emplace_back(e.key);
                       // After "m" the size is 1 and the walk goes on; after "n" it is 2 and the
                       // walk stops, with "n" already collected.
                       return first_two.size() < 2;
                   }).has_value());
    EXPECT_EQ(first_two, (std::vector<std::string>{"m", "n"}));
}

TEST_F(LmdbTest, CursorMovesAndSeeksPastAnOverLongKey) {
    const std::size_t max = env_.max_key_size();
    const std::string longest(max, 'q');
    // Byte order is "a", the run of 'q', "r", so the longest storable key sits in the middle,
    // where both directions have to cross it.
    put_all({{"a", "1"}, {longest, "2"}, {"r", "3"}});
    auto txn = env_.begin_read();
    ASSERT_TRUE(txn.has_value());
    auto c = txn->cursor(db_);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ((*c->last())->key, "r");
    EXPECT_EQ((*c->prev())->key, longest);
    EXPECT_EQ((*c->find("a"))->value, "1");
    // An absent key is a successful call with an empty result; the dereference would be invalid
    // had find reported an error.
    EXPECT_FALSE(c->find("b")->has_value());
    // Where find wants the exact key, seek takes the first key not below the one given.
    EXPECT_EQ((*c->seek("b"))->key, longest);
    // No stored key can be this long; the first key after it is "r".
    EXPECT_EQ((*c->seek(longest + "q"))->key, "r");
    EXPECT_FALSE(c->find(longest + "q")->has_value());
    // Nothing sorts at or after "s", so the seek succeeds and comes back empty.
    EXPECT_FALSE(c->seek("s")->has_value());
}

TEST_F(LmdbTest, CursorDeleteInWriteTransaction) {
    put_all({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    {
        auto txn = env_.begin_write();
        ASSERT_TRUE(txn.has_value());
        auto c = txn->cursor(db_);
        ASSERT_TRUE(c.has_value());
        // del acts on the entry the cursor stands on, so the cursor has to be placed first.
        ASSERT_TRUE(c->find("b")->has_value());
        ASSERT_TRUE(c->del().has_value());
        ASSERT_TRUE(txn->commit().has_value());
        // The cursor outlives its committed transaction: using it is an error, not a crash.
        EXPECT_FALSE(c->next().has_value());
    }
    EXPECT_EQ(keys_with_prefix(""), (std::vector<std::string>{"a", "c"}));
    auto r = env_.begin_read();
    auto c = r->cursor(db_);
    // Puts the cursor on a real entry, so that the refused del below is due to the read-only
    // transaction and not to a missing position.
    ASSERT_TRUE(c->first().has_value());
    EXPECT_FALSE(c->del().has_value());  // read-only
}

TEST_F(LmdbTest, NestedReadsOnOneThreadAndReadBesideWrite) {
    put_all({{"k", "v1"}});
    // By default LMDB ties a reader slot to its thread and refuses a second read there, so nested
    // reads need the environment to be set up for them.
    auto outer = env_.begin_read();
    ASSERT_TRUE(outer.has_value()) << outer.error();
    auto inner = env_.begin_read();
    ASSERT_TRUE(inner.has_value()) << inner.error();
    EXPECT_EQ(**inner->get(db_, "k"), "v1");
    // Ends the inner read alone; the outer one stays open and is checked again after the writer's
    // commit.
    inner->end();
    EXPECT_FALSE(inner->active());

    auto w = env_.begin_write();
    ASSERT_TRUE(w.has_value()) << w.error();
    ASSERT_TRUE(w->put(db_, "k", "v2").has_value());
    // A snapshot opened beside the writer does not see its uncommitted write.
    auto beside = env_.begin_read();
    ASSERT_TRUE(beside.has_value()) << beside.error();
    EXPECT_EQ(**beside->get(db_, "k"), "v1");
    // A second writer on the same thread would wait on itself: refused at once.
    auto second = env_.begin_write();
    EXPECT_FALSE(second.has_value());
    ASSERT_TRUE(w->commit().has_value());
    EXPECT_EQ(**outer->get(db_, "k"), "v1");  // the old snapshot stays
    EXPECT_EQ(read("k"), "v2");
    // After the commit this thread may write again.
    EXPECT_TRUE(env_.begin_write().has_value());
}

// Four threads add one to the same counter 20 times each. The read and the put share one write
// transaction, so no other writer can slip in between; a lost update would leave the total below 4
// * 20 = 80.
TEST_F(LmdbTest, WritersOnTwoThreadsTakeTurns) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 20; ++i) {
                auto txn = env_.begin_write();
                // A failed ASSERT ends this thread's lambda but not the test; the missing
                // increments then show in the final count as well.
                ASSERT_TRUE(txn.has_value());
                auto old = txn->get(db_, "count");
                int n = (old && old->has_value()) ? std::stoi(std::string(**old)) : 0;
                ASSERT_TRUE(txn->put(db_, "count", std::to_string(n + 1)).has_value());
                ASSERT_TRUE(txn->put(db_, "t" + std::to_string(t), std::to_string(i)).has_value());
                ASSERT_TRUE(txn->commit().has_value());
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(read("count"), "80");
}

// Writers hand the store's write lock to one another as fast as they can, and every holder
// checks at once that a second write transaction on its own thread is refused. When one
// thread's commit wiped the mark of the thread that had just taken the lock from it, that
// thread's second begin_write would wait on itself for ever: the watchdog turns such a hang
// into a failure.
TEST_F(LmdbTest, SecondWriterOnAThreadIsRefusedWhileOthersTakeTheLock) {
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 1000;
    std::atomic<int> finished{0};
    std::atomic<int> wrongly_granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            // A failed assertion leaves the inner body early; the thread still counts as done.
            [&] {
                const std::string key = "t" + std::to_string(t);
                for (int i = 0; i < ROUNDS; ++i) {
                    auto txn = env_.begin_write();
                    ASSERT_TRUE(txn.has_value()) << txn.error();
                    // Were the second transaction granted, this temporary would end at once and
                    // the round would go on, leaving the count to report it.
                    if (env_.begin_write().has_value()) wrongly_granted.fetch_add(1);
                    ASSERT_TRUE(txn->put(db_, key, std::to_string(i)).has_value());
                    // Half the rounds end in an abort, which hands the lock on just the same.
                    if (i % 2 == 0) {
                        ASSERT_TRUE(txn->commit().has_value());
                    } else {
                        txn->abort();
                    }
                }
            }();
            finished.fetch_add(1);
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (finished.load() < THREADS) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "a second begin_write on one thread waited on itself\n");
            // A thread waiting on itself can't be joined, and destroying a joinable std::thread
            // ends in std::terminate, so the process leaves without running destructors.
            std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrongly_granted.load(), 0);
    // Even rounds commit and odd ones abort. The last round, 999, aborts, so the value that stays
    // is the one from round 998, ROUNDS - 2.
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(read("t" + std::to_string(t)), std::to_string(ROUNDS - 2));
}

// Both environments hold a database called "words". LMDB handles are small numbers counted per
// environment, so a foreign one may well match a slot here and quietly reach the wrong data unless
// its owner is checked.
TEST_F(LmdbTest, HandleOfAnotherEnvironmentIsRefused) {
    fs::path other_dir = dir_ / "other";
    fs::create_directories(other_dir);
    auto other = Env::open(other_dir, small_options());
    ASSERT_TRUE(other.has_value());
    Db other_db;
    {
        auto w = other->begin_write();
        other_db = *w->create_db("words");
        ASSERT_TRUE(w->commit().has_value());
    }
    auto txn = env_.begin_read();
    auto v = txn->get(other_db, "k");
    // A key that is merely absent would give a successful, empty result; an error on the outer
    // layer is what shows the refusal.
    EXPECT_FALSE(v.has_value());
    EXPECT_FALSE(txn->get(Db(), "k").has_value());
}

TEST_F(LmdbTest, StatClearDropAndDatabaseNames) {
    put_all({{"a", "1"}, {"b", "2"}});
    {
        auto w = env_.begin_write();
        ASSERT_TRUE(w.has_value());
        auto extra = w->create_db("extra");
        ASSERT_TRUE(extra.has_value());
        // The new database can be filled in the transaction that created it, before any commit.
        ASSERT_TRUE(w->put(*extra, "x", "y").has_value());
        ASSERT_TRUE(w->commit().has_value());
    }
    {
        auto r = env_.begin_read();
        EXPECT_EQ(r->stat(db_)->entries, 2u);
        // Names come back sorted, not in creation order: "words" was made first.
        EXPECT_EQ(*r->database_names(), (std::vector<std::string>{"extra", "words"}));
        auto found = r->find_db("extra");
        ASSERT_TRUE(found.has_value() && found->has_value());
        EXPECT_EQ(**r->get(**found, "x"), "y");
        auto none = r->find_db("absent");
        ASSERT_TRUE(none.has_value());
        EXPECT_FALSE(none->has_value());
    }
    {
        auto w = env_.begin_write();
        // clear empties the database but keeps it and its handle, as the zero count through db_
        // shows later; drop removes the database itself, so its name disappears.
        ASSERT_TRUE(w->clear(db_).has_value());
        auto extra = *w->find_db("extra");
        ASSERT_TRUE(w->drop(*extra).has_value());
        ASSERT_TRUE(w->commit().has_value());
    }
    auto r = env_.begin_read();
    EXPECT_EQ(r->stat(db_)->entries, 0u);
    EXPECT_EQ(*r->database_names(), std::vector<std::string>{"words"});
}

TEST_F(LmdbTest, OneEnvironmentPerFolderPerProcess) {
    // The same folder by another spelling hands out the same environment.
    auto again = Env::open(dir_ / "." / "", small_options());
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_TRUE(again->same_as(env_));
    // Other settings for an environment that is open are refused.
    EnvOptions different = small_options();
    different.max_dbs = 9;
    EXPECT_FALSE(Env::open(dir_, different).has_value());
    // A reader that takes whatever is open shares it instead.
    auto shared = Env::open_or_share(dir_, different);
    ASSERT_TRUE(shared.has_value()) << shared.error();
    EXPECT_TRUE(shared->same_as(env_));
    // close returns true just for the handle whose closing really shuts the environment; false
    // means others still hold it.
    EXPECT_FALSE(shared->close());
    // Not the last handle: nothing is closed yet.
    EXPECT_FALSE(again->close());
    EXPECT_EQ(read("nothing"), std::nullopt);

    // Once the last handle is gone the folder opens afresh, with any settings.
    put_all({{"kept", "yes"}});
    // The other two handles are closed by now, so this one is the last.
    EXPECT_TRUE(env_.close());
    auto reopened = Env::open(dir_, different);
    ASSERT_TRUE(reopened.has_value()) << reopened.error();
    auto r = reopened->begin_read();
    // The old db_ went with the closed environment, so the database is looked up again.
    auto words = r->find_db("words");
    ASSERT_TRUE(words.has_value() && words->has_value());
    EXPECT_EQ(**r->get(**words, "kept"), "yes");
    // Both members are replaced together, so TearDown closes the environment that is open now.
    env_ = *reopened;
    db_ = **words;
}

TEST_F(LmdbTest, ReadOnlyNoLockEnvironmentLeavesNoLockFile) {
    put_all({{"k", "v"}});
    fs::path copy = dir_ / "copy";
    fs::create_directories(copy);
    // Forces the committed pages to disk before the plain file copy. No write transaction is open
    // meanwhile, so the copied file is consistent.
    ASSERT_TRUE(env_.sync(true).has_value());
    fs::copy_file(dir_ / "data.mdb", copy / "data.mdb");
    EnvOptions ro;
    ro.read_only = true;
    ro.no_lock = true;
    ro.max_dbs = 4;
    auto shipped = Env::open(copy, ro);
    ASSERT_TRUE(shipped.has_value()) << shipped.error();
    {
        // The block ends this read before close, as LMDB requires of transactions.
        auto r = shipped->begin_read();
        ASSERT_TRUE(r.has_value()) << r.error();
        auto db = r->find_db("words");
        ASSERT_TRUE(db.has_value() && db->has_value());
        EXPECT_EQ(**r->get(**db, "k"), "v");
    }
    EXPECT_FALSE(shipped->begin_write().has_value());
    EXPECT_TRUE(shipped->close());
    EXPECT_FALSE(fs::exists(copy / "lock.mdb"));
}

TEST_F(LmdbTest, CompactCopyHoldsTheSameContent) {
    // The large value is deleted again to leave free pages behind, which a compacting copy need
    // not carry over.
    put_all({{"a", "1"}, {"b", std::string(10000, 'x')}});
    {
        auto w = env_.begin_write();
        ASSERT_TRUE(w->del(db_, "b").has_value());
        ASSERT_TRUE(w->commit().has_value());
    }
    const fs::path to = dir_ / "copy";
    fs::create_directories(to);
    ASSERT_TRUE(env_.copy_to(to, true).has_value());
    EXPECT_FALSE(env_.copy_to(to, true).has_value());  // a data.mdb is there now
    EXPECT_LE(fs::file_size(to / "data.mdb"), fs::file_size(dir_ / "data.mdb"));
    auto copy = Env::open(to, small_options());
    ASSERT_TRUE(copy.has_value()) << copy.error();
    auto r = copy->begin_read();
    auto words = r->find_db("words");
    ASSERT_TRUE(words.has_value() && words->has_value());
    EXPECT_EQ(**r->get(**words, "a"), "1");
    EXPECT_FALSE(r->get(**words, "b")->has_value());
}

TEST_F(LmdbTest, LastTxnIdMovesWithCommits) {
    auto before = env_.last_txn_id();
    ASSERT_TRUE(before.has_value());
    put_all({{"k", "v"}});
    // put_all is one transaction, so the id moves by exactly one however many items it holds.
    EXPECT_EQ(*env_.last_txn_id(), *before + 1);
    EXPECT_TRUE(env_.reader_check().has_value());
}

TEST_F(LmdbTest, UsedBytesGrowWithContentAndFitTheFile) {
    auto before = env_.used_bytes();
    ASSERT_TRUE(before.has_value()) << before.error();
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 2000; ++i) many.emplace_back("key" + std::to_string(i), std::string(100, 'v'));
    put_all(many);
    auto after = env_.used_bytes();
    ASSERT_TRUE(after.has_value());
    // The values alone come to 200,000 bytes; keys and page overhead must push the growth beyond
    // that.
    EXPECT_GT(*after, *before + 2000u * 100u);
    EXPECT_LE(*after, fs::file_size(dir_ / "data.mdb"));
}

// Needs no fixture, since no environment comes into being. The parent folder is missing too, and
// open must report that instead of creating the path.
TEST(LmdbOpen, MissingFolderIsAnError) {
    auto env = Env::open("/nonexistent-zelm-folder/x", small_options());
    EXPECT_FALSE(env.has_value());
}

}  // namespace
}  // namespace zelm::lmdb
