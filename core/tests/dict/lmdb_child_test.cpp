// Child write transactions: a step of a batch that fails takes back only its own writes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dict/lmdb.h"
#include "temp_folder.h"

namespace zelm::lmdb {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and a store whose database "words" is already committed, so db_
// can be used in any later transaction and a test starts with no keys.
class LmdbChildTest : public ::testing::Test {
protected:
    // A failed ASSERT here returns from this method only. The database is created in a transaction
    // of its own and committed, because an LMDB handle made in a transaction that aborts is lost
    // with it.
    void open_with_map(std::uint64_t map_size) {
        dir_ = testing_support::make_test_folder("lmdb-child");
        EnvOptions o;
        o.map_size = map_size;
        o.max_dbs = 2;
        auto env = Env::open(dir_, o);
        ASSERT_TRUE(env.has_value()) << env.error();
        env_ = *env;
        auto txn = env_.begin_write();
        ASSERT_TRUE(txn.has_value()) << txn.error();
        auto db = txn->create_db("words");
        ASSERT_TRUE(db.has_value()) << db.error();
        db_ = *db;
        ASSERT_TRUE(txn->commit().has_value());
    }
    void SetUp() override { open_with_map(8ULL * 1024 * 1024); }
    // Closes the store before its files are deleted, as some systems refuse to remove files that
    // are still mapped. MapFullInChildLeavesParentUsable also calls this by hand to replace the
    // store.
    void TearDown() override {
        env_.close();
        testing_support::remove_test_folder(dir_);
    }

    // Opens a read transaction of its own, so it sees committed data only. The value is copied
    // because LMDB hands out memory that holds no longer than the transaction.
    std::optional<std::string> read(std::string_view key) {
        auto txn = env_.begin_read();
        EXPECT_TRUE(txn.has_value());
        auto v = txn->get(db_, key);
        EXPECT_TRUE(v.has_value()) << v.error();
        // A failed read and a missing key both come back as nullopt; only the failed read also
        // fails the test, through the EXPECT above.
        if (!v || !v->has_value()) return std::nullopt;
        return std::string(**v);
    }

    fs::path dir_;
    Env env_;
    Db db_;
};

TEST_F(LmdbChildTest, CommittedChildJoinsParentAbortedChildVanishes) {
    auto txn = env_.begin_write();
    ASSERT_TRUE(txn.has_value());
    ASSERT_TRUE(txn->put(db_, "before", "1"));
    {
        auto kept = txn->begin_child();
        ASSERT_TRUE(kept.has_value()) << kept.error();
        // The child sees what its parent wrote.
        auto seen = kept->get(db_, "before");
        ASSERT_TRUE(seen && seen->has_value());
        EXPECT_EQ(**seen, "1");
        ASSERT_TRUE(kept->put(db_, "kept", "2"));
        ASSERT_TRUE(kept->commit()) << "child commit";
    }
    {
        auto dropped = txn->begin_child();
        ASSERT_TRUE(dropped.has_value());
        ASSERT_TRUE(dropped->put(db_, "dropped", "3"));
        // The parent wrote this key and has not committed it yet, so the abort has to restore the
        // parent's uncommitted state, not the store's. The later read of "before" as "1" checks
        // that.
        ASSERT_TRUE(dropped->del(db_, "before"));
        dropped->abort();
    }
    {
        // Dropping an open child aborts it just the same.
        auto forgotten = txn->begin_child();
        ASSERT_TRUE(forgotten.has_value());
        ASSERT_TRUE(forgotten->put(db_, "forgotten", "4"));
    }
    ASSERT_TRUE(txn->put(db_, "after", "5"));
    ASSERT_TRUE(txn->commit());

    EXPECT_EQ(read("before"), "1");
    EXPECT_EQ(read("kept"), "2");
    EXPECT_EQ(read("dropped"), std::nullopt);
    EXPECT_EQ(read("forgotten"), std::nullopt);
    EXPECT_EQ(read("after"), "5");
}

TEST_F(LmdbChildTest, ParentRefusesUseWhileChildIsOpen) {
    auto txn = env_.begin_write();
    ASSERT_TRUE(txn.has_value());
    ASSERT_TRUE(txn->put(db_, "a", "1"));
    auto child = txn->begin_child();
    ASSERT_TRUE(child.has_value());

    // Each refused call returns an error and leaves the parent open. That matters most for the
    // commit: had it ended the transaction, the commit below could not succeed.
    EXPECT_FALSE(txn->put(db_, "b", "2").has_value());
    EXPECT_FALSE(txn->get(db_, "a").has_value());
    EXPECT_FALSE(txn->commit().has_value());
    EXPECT_FALSE(txn->begin_child().has_value());
    EXPECT_TRUE(txn->active());

    ASSERT_TRUE(child->commit());
    // The same put that was refused above passes once the child has ended.
    ASSERT_TRUE(txn->put(db_, "b", "2"));
    ASSERT_TRUE(txn->commit());
    EXPECT_EQ(read("a"), "1");
    EXPECT_EQ(read("b"), "2");
}

TEST_F(LmdbChildTest, ParentCursorWaitsForChildAndKeepsItsPlace) {
    {
        auto txn = env_.begin_write();
        ASSERT_TRUE(txn.has_value());
        for (std::string k : {"a", "b", "c"}) ASSERT_TRUE(txn->put(db_, k, k));
        ASSERT_TRUE(txn->commit());
    }
    auto txn = env_.begin_write();
    ASSERT_TRUE(txn.has_value());
    auto cursor = txn->cursor(db_);
    ASSERT_TRUE(cursor.has_value());
    auto first = cursor->first();
    ASSERT_TRUE(first && first->has_value());
    EXPECT_EQ((*first)->key, "a");
    {
        auto child = txn->begin_child();
        ASSERT_TRUE(child.has_value());
        // The refused step must not move the cursor: it stays on "a", so the next step that is
        // allowed gives "b".
        EXPECT_FALSE(cursor->next().has_value());
        // "bb" sorts between "b" and "c", so the entry after "a" is still "b" although the child
        // wrote to the database the cursor walks.
        ASSERT_TRUE(child->put(db_, "bb", "x"));
        ASSERT_TRUE(child->commit());
    }
    auto next = cursor->next();
    // An empty optional means the cursor ran past the last entry, an error means the step failed;
    // the message tells the two apart.
    ASSERT_TRUE(next && next->has_value()) << (next ? "end" : next.error());
    EXPECT_EQ((*next)->key, "b");
}

TEST_F(LmdbChildTest, ParentEndingFirstEndsTheChild) {
    auto txn = env_.begin_write();
    ASSERT_TRUE(txn.has_value());
    auto child = txn->begin_child();
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(child->put(db_, "k", "v"));
    // LMDB ends an open child together with its parent, so the child's handle must know that its
    // transaction is gone and answer with errors instead of using it.
    txn->abort();
    EXPECT_FALSE(child->active());
    EXPECT_FALSE(child->put(db_, "k2", "v").has_value());
    EXPECT_FALSE(child->commit().has_value());
    EXPECT_EQ(read("k"), std::nullopt);
    // The store takes a new writer at once.
    auto again = env_.begin_write();
    // LMDB admits one writer at a time, so this needs the abort to have released the write lock.
    ASSERT_TRUE(again.has_value()) << again.error();
}

TEST_F(LmdbChildTest, MapFullInChildLeavesParentUsable) {
    // Swaps the 8 MiB store from SetUp for one of 256 KiB that fills quickly. The test's own
    // TearDown then removes the second store.
    TearDown();
    open_with_map(256 * 1024);
    auto txn = env_.begin_write();
    ASSERT_TRUE(txn.has_value());
    ASSERT_TRUE(txn->put(db_, "good-before", "1"));
    {
        auto child = txn->begin_child();
        ASSERT_TRUE(child.has_value());
        const std::string big(2000, 'x');
        bool full = false;
        // 256 KiB holds at most 131 values of 2000 bytes (262144 / 2000), so the bound of 10000
        // only stops the loop if the limit is not applied.
        for (int i = 0; i < 10000 && !full; ++i) {
            auto put = child->put(db_, "big" + std::to_string(i), big);
            if (!put) {
                EXPECT_NE(put.error().find("MDB_MAP_FULL"), std::string::npos) << put.error();
                full = true;
            }
        }
        ASSERT_TRUE(full) << "the map never filled";
        child->abort();
    }
    ASSERT_TRUE(txn->put(db_, "good-after", "2")) << "the parent stays usable after its child failed";
    ASSERT_TRUE(txn->commit());
    EXPECT_EQ(read("good-before"), "1");
    EXPECT_EQ(read("good-after"), "2");
    // The child's first write, made before the map filled, is gone as well: the abort takes back
    // the puts that succeeded, not just the one that failed.
    EXPECT_EQ(read("big0"), std::nullopt);
}

}  // namespace
}  // namespace zelm::lmdb
