// The shipped store that the build made (<build>/data/zelm.lmdb): its layout, its content
// against the committed tables, and what a new user's store made from it looks like.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "build_store.h"
#include "code_tables.h"
#include "dict/compact_copy.h"
#include "data/builtin_tables.h"
#include "dict/encoding.h"
#include "dict/frequency.h"
#include "data/frequency_text.h"
#include "dict/jianpin.h"
#include "platform/files.h"
#include "platform/process.h"
#include "shipped_store.h"

namespace zelm::shipped_store_test {
namespace {

using store_builder::CodeTable;

const std::filesystem::path DATA_DIR = std::filesystem::path(ZELM_SOURCE_DIR) / "data";

// Opens the shipped store read-only for each test and keeps one read transaction open throughout,
// so all the helpers below see the same snapshot.
class ShippedStore : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use `store` and
    // `txn` without checking them again.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::is_regular_file(SHIPPED_DIR / "data.mdb"))
            << "the build did not make " << (SHIPPED_DIR / "data.mdb");
        auto s = open_shipped_read_only();
        ASSERT_TRUE(s) << s.error();
        store = *s;
        auto t = store.env.begin_read();
        ASSERT_TRUE(t) << t.error();
        txn = std::move(*t);
    }

    // A failed stat is recorded as a test failure and then counted as 0, so the caller carries on.
    // A test that expects 0 entries still fails, through the EXPECT in here.
    std::uint64_t entries(const lmdb::Db& db) {
        auto st = txn.stat(db);
        EXPECT_TRUE(st) << st.error();
        return st ? st->entries : 0;
    }

    // A missing key gives the text "<absent>" instead of a failure of its own, so the caller's
    // comparison fails and shows why. The value is copied because LMDB's memory is only good while
    // the transaction lasts.
    std::string value(const lmdb::Db& db, std::string_view key) {
        auto v = txn.get(db, key);
        EXPECT_TRUE(v) << v.error();
        return v && *v ? std::string(**v) : std::string("<absent>");
    }

    // Copies a whole database into a map. std::map sorts its keys by bytes, as the store does, so
    // the result can be walked side by side with a CodeTable.
    std::map<std::string, std::string> dump(const lmdb::Db& db) {
        std::map<std::string, std::string> out;
        auto ok = txn.for_each(db, [&](const lmdb::Entry& e) { out.emplace(e.key, e.value); });
        EXPECT_TRUE(ok) << ok.error();
        return out;
    }

    // `txn` is declared after `store` and so is destroyed first: the transaction ends before the
    // fixture lets go of its environment.
    DictStorage store;
    lmdb::ReadTxn txn;
};

// On failure this records the error and returns an empty table; the caller has to stop on an empty
// one, or it would go on to compare against nothing.
CodeTable read_table(const char* file, bool pinyin) {
    auto text = platform::read_file(DATA_DIR / file);
    EXPECT_TRUE(text) << text.error();
    if (!text) return {};
    auto t = pinyin ? store_builder::parse_pinyin_table(*text, file) : store_builder::parse_wubi_table(*text, file);
    EXPECT_TRUE(t) << t.error();
    return t ? *t : CodeTable{};
}

TEST_F(ShippedStore, HoldsExactlyTheSeventeenDatabases) {
    auto names = txn.database_names();
    ASSERT_TRUE(names) << names.error();
    // The constant lists the names in the store's own slot order, so a sorted copy is what the
    // names found in the file are compared with.
    std::vector<std::string> expected(STORE_DATABASE_NAMES.begin(), STORE_DATABASE_NAMES.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(*names, expected);
}

// A database created with any flag shows it here: duplicates would repeat a key, and
// integer or reversed keys would walk out of byte order.
TEST_F(ShippedStore, EveryTableHoldsOneValuePerKeyInByteOrder) {
    for (const lmdb::Db* db : store.databases()) {
        std::string previous;
        bool first = true;
        std::uint64_t walked = 0;
        bool ordered = true;
        auto ok = txn.for_each(*db, [&](const lmdb::Entry& e) {
            // The comparison is strict, so an equal neighbour fails as well as a smaller one: "a",
            // "a" is a repeated key and "b", "a" a wrong order.
            if (!first && !(std::string_view(previous) < e.key)) ordered = false;
            // The key is copied because the entry only views it, and it is needed again at the
            // next step.
            previous.assign(e.key);
            first = false;
            ++walked;
        });
        ASSERT_TRUE(ok) << ok.error();
        EXPECT_TRUE(ordered) << db->name();
        EXPECT_EQ(walked, entries(*db)) << db->name();
    }
}

TEST_F(ShippedStore, LearnedAndCloudTablesAreEmpty) {
    // These are the databases that neither the builder nor the seeding of the name tables fills. A
    // user's store begins as a copy of this file, so an entry here would reach every new user.
    for (const lmdb::Db* db : {&store.user, &store.sentence, &store.context, &store.context2, &store.user_frequency,
                               &store.cloud_pinyin, &store.cloud_meta, &store.usage_deleted}) {
        EXPECT_EQ(entries(*db), 0u) << db->name();
    }
}

TEST_F(ShippedStore, PinyinTableIsTheChecksumOfTheTables) {
    auto meta = dump(store.meta);
    std::set<std::string> keys;
    for (const auto& [k, v] : meta) keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{std::string(META_FREQUENCY_SOURCE), std::string(META_PINYIN_TABLE)}));
    EXPECT_EQ(decode_u32(value(store.meta, META_FREQUENCY_SOURCE)).value_or(0), 1u);
    auto stored = decode_u32(value(store.meta, META_PINYIN_TABLE));
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_NE(*stored, 0u);
    // The sum can be recomputed from the finished store because table_version leaves out `meta`:
    // storing the version there did not change what it is computed from.
    auto computed = store_builder::table_version(txn, store);
    ASSERT_TRUE(computed) << computed.error();
    EXPECT_EQ(*stored, *computed);
}

TEST_F(ShippedStore, CodeTablesAreExactlyTheCommittedTables) {
    struct Table {
        const char* file;
        bool pinyin;
        const lmdb::Db* db;
    };
    for (const Table& t : {Table{"wubi86.txt", false, &store.wubi86}, Table{"wubi98.txt", false, &store.wubi98},
                           Table{"pinyin_words.txt", true, &store.pinyin}}) {
        const CodeTable table = read_table(t.file, t.pinyin);
        // Stops when the file could not be read or parsed, since read_table then gives an empty
        // table.
        ASSERT_FALSE(table.empty()) << t.file;
        const auto stored = dump(*t.db);
        // Equal sizes have to be established first: the loop below moves `it` once per key of
        // `table` without testing for the end of `stored`.
        ASSERT_EQ(stored.size(), table.size()) << t.file;
        auto it = stored.begin();
        for (const auto& [key, words] : table) {
            ASSERT_EQ(it->first, key) << t.file;
            ASSERT_EQ(it->second, join_word_list(words)) << t.file << " " << key;
            ++it;
        }
    }
}

TEST_F(ShippedStore, FrequencyIsTheBuiltInWordList) {
    auto text = builtin_table_text(BuiltinTable::WordFrequency);
    ASSERT_TRUE(text) << text.error();
    std::map<std::string, std::string> expected;
    for_each_list_line(*text, [&](std::string_view line) {
        // Lines that do not split into word and count are passed over, and emplace keeps the first
        // count of a word listed twice.
        if (auto e = split_tab_line(line)) expected.emplace(e->word, encode_u32(e->count));
    });
    // Guards the comparison below: if the list gave no words, two empty maps would be equal and
    // prove nothing.
    ASSERT_GT(expected.size(), 100000u);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both maps, each with more than
    // 100000 entries.
    EXPECT_TRUE(dump(store.freq_db) == expected);
    EXPECT_EQ(decode_u32(value(store.freq_db, "的")).value_or(0), 4829883u);
    EXPECT_EQ(decode_u32(value(store.freq_db, "中国")).value_or(0), 106588u);
}

// The abbreviation index is what the server's own build makes from the same tables.
TEST_F(ShippedStore, JianpinIsExactlyARebuild) {
    ScratchFolder scratch("jianpin");
    // The rebuild has to write, and the shipped store is opened read-only, so it runs on a copy in
    // the scratch folder.
    std::filesystem::copy_file(SHIPPED_DIR / "data.mdb", scratch.path() / "data.mdb");
    auto copy = open_storage(scratch.path());
    ASSERT_TRUE(copy) << copy.error();
    auto keys = write_jianpin_index(*copy);
    ASSERT_TRUE(keys) << keys.error();
    const auto shipped = dump(store.jianpin);
    EXPECT_EQ(shipped.size(), *keys);
    ASSERT_GT(shipped.size(), 1000u);
    std::map<std::string, std::string> rebuilt;
    {
        auto t = copy->env.begin_read();
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->for_each(copy->jianpin, [&](const lmdb::Entry& e) { rebuilt.emplace(e.key, e.value); }));
    }
    EXPECT_TRUE(shipped == rebuilt);
    // The keys are the first letters of the syllables: "zhong guo" is found under "zg". Other
    // words can share such a key, so the test asks only that the word is in the list, not that it
    // comes first.
    for (const auto& [key, words] : {std::pair{"zg", "中国"}, std::pair{"nh", "你好"}, std::pair{"zgrm", "中国人民"}}) {
        EXPECT_TRUE(word_list_contains(value(store.jianpin, key), words)) << key;
    }
}

TEST_F(ShippedStore, KnownWordsComeFirstUnderTheirCodes) {
    struct Case {
        const lmdb::Db* db;
        const char* key;
        const char* first;
    };
    const Case cases[] = {
        {&store.wubi86, "wqvb", "你好"},   {&store.wubi98, "wqvb", "你好"},    {&store.wubi86, "a", "工"},
        {&store.wubi86, "khlg", "中国"},   {&store.pinyin, "nihao", "你好"},   {&store.pinyin, "zhongguo", "中国"},
        {&store.pinyin, "a", "啊"},        {&store.surname, "yj", "唐"},       {&store.surname_index, "王", "ggg"},
        {&store.name_char, "wf", "伟"},
    };
    for (const Case& c : cases) {
        // The value is a joined word list, and only its first word is compared. EXPECT lets the
        // loop run on, so one run reports every case that is wrong.
        const std::string v = value(*c.db, c.key);
        EXPECT_EQ(split_word_list(v).front(), c.first) << c.db->name() << " " << c.key << ": " << v;
    }
}

TEST_F(ShippedStore, NameTablesHoldTheSeeds) {
    // surname_index is keyed by the surname and surname by the code, so surnames that share a code
    // take an entry each in the first but only one between them in the second. That is how 50 and
    // 47 go together.
    EXPECT_EQ(entries(store.surname_index), 50u);
    EXPECT_EQ(entries(store.surname), 47u);
    EXPECT_EQ(entries(store.name_char), 80u);
}

TEST_F(ShippedStore, IsACompactFileFarBelowTheMap) {
    auto size = platform::file_size(SHIPPED_DIR / "data.mdb");
    ASSERT_TRUE(size) << size.error();
    EXPECT_LT(*size, STORE_MAP_SIZE / 8);
    // Compacting it again finds nothing to leave out.
    ScratchFolder scratch("compact");
    ASSERT_TRUE(copy_store_compact(SHIPPED_DIR, scratch.path()));
    auto again = platform::read_file(scratch.path() / "data.mdb");
    auto shipped = platform::read_file(SHIPPED_DIR / "data.mdb");
    ASSERT_TRUE(again && shipped);
    // The sizes are compared on their own first, so a difference shows as two numbers; the
    // comparison of the bytes below only says true or false.
    EXPECT_EQ(again->size(), shipped->size());
    EXPECT_TRUE(*again == *shipped);
}

// A new user's store starts as a copy of the shipped one; its first open must find
// everything in place and write nothing.
TEST_F(ShippedStore, NewUserStoreFromItOpensWithoutWriting) {
    ScratchFolder scratch("user");
    const auto folder = scratch.path() / "zelm.lmdb";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(SHIPPED_DIR / "data.mdb", folder / "data.mdb");
    auto user = open_storage(folder);
    ASSERT_TRUE(user) << user.error();
    auto before = user->env.last_txn_id();
    ASSERT_TRUE(before);
    // A read transaction carries the id of the last commit it sees. `txn` reads the shipped file
    // itself, so equal ids mean that opening the copy committed nothing; a single write would have
    // made the id one higher.
    EXPECT_EQ(*before, txn.id());
    // What the server's start does next: the frequency upgrade and the abbreviation job
    // both find their work done.
    auto installed = install_frequency_source(*user);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_FALSE(*installed);
    EXPECT_TRUE(jianpin_index_exists(*user));
    // Opens the same folder again while `user` is still open. The id read afterwards covers both
    // this second open and the install_frequency_source call above.
    auto again = open_storage(folder);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(user->env.last_txn_id().value_or(0), *before);
}

// The same tables give the same file, byte for byte.
TEST(ShippedStoreBuild, RebuildGivesTheSameBytes) {
    ScratchFolder scratch("rebuild");
    const auto out = scratch.path() / "zelm.lmdb";
    // Runs the real builder program, so its argument handling and exit code are tested together
    // with the build.
    auto pid = platform::spawn_process(ZELM_BUILD_STORE_PROGRAM, {"--data", DATA_DIR.string(), "--out", out.string()});
    ASSERT_TRUE(pid) << pid.error();
    auto rc = platform::wait_process(*pid);
    ASSERT_TRUE(rc) << rc.error();
    ASSERT_EQ(*rc, 0);
    auto rebuilt = platform::read_file(out / "data.mdb");
    auto shipped = platform::read_file(SHIPPED_DIR / "data.mdb");
    ASSERT_TRUE(rebuilt && shipped);
    EXPECT_TRUE(*rebuilt == *shipped);
    // Nothing of the work is left beside the store.
    std::vector<std::string> left;
    // The builder works in "zelm.lmdb.build" and "zelm.lmdb.new", both beside the output folder,
    // so either would be listed here if it had stayed.
    for (const auto& e : std::filesystem::directory_iterator(scratch.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"zelm.lmdb"});
}

// A damaged table stops the build and leaves the store that was there.
TEST(ShippedStoreBuild, DamagedTableFailsAndKeepsTheOldStore) {
    ScratchFolder scratch("damaged");
    const auto data = scratch.path() / "data";
    const auto out = scratch.path() / "zelm.lmdb";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(out);
    // The old store is plain text, which is enough because the build has to fail before it touches
    // the output folder. Any replacement would show as changed bytes.
    ASSERT_TRUE(platform::replace_file(out / "data.mdb", "old store"));
    ASSERT_TRUE(platform::replace_file(data / "wubi86.txt", "wqvb\t你好\n"));
    // Only the second line is bad, with a code of five letters. The other two files are well
    // formed, so the failure can come from nowhere else.
    ASSERT_TRUE(platform::replace_file(data / "wubi98.txt", "wqvb\t你好\nwqvbx\t您好\n"));
    ASSERT_TRUE(platform::replace_file(data / "pinyin_words.txt", "你好\tni hao\t5\n"));
    auto pid = platform::spawn_process(ZELM_BUILD_STORE_PROGRAM, {"--data", data.string(), "--out", out.string()});
    ASSERT_TRUE(pid) << pid.error();
    auto rc = platform::wait_process(*pid);
    ASSERT_TRUE(rc) << rc.error();
    // 1 is the exit code for a table or build that failed; 2 would mean that the program had not
    // accepted its command line.
    EXPECT_EQ(*rc, 1);
    auto kept = platform::read_file(out / "data.mdb");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, "old store");
}

// The version follows the tables: the same tables give the same value, one changed word
// gives another.
TEST(ShippedStoreBuild, PinyinTableChangesWithTheTables) {
    ScratchFolder scratch("version");
    // Builds a small store under its own name in the scratch folder and returns its version. The
    // Wubi tables are the same each time, so only the pinyin text can change the result.
    auto build = [&](const char* name, const char* pinyin) -> std::uint32_t {
        store_builder::BuildInput input;
        input.wubi86 = *store_builder::parse_wubi_table("wqvb\t你好\nwqvb\t您好\n", "w86");
        input.wubi98 = *store_builder::parse_wubi_table("wqvb\t你好\n", "w98");
        auto p = store_builder::parse_pinyin_table(pinyin, "py");
        EXPECT_TRUE(p) << p.error();
        input.pinyin = *p;
        auto report = store_builder::build_shipped_store(input, scratch.path() / name);
        EXPECT_TRUE(report) << report.error();
        // Failed builds return 0, so two of them would compare equal; the check that `a` is not 0
        // keeps that from passing as a match.
        if (!report) return 0;
        // Reads the version back from the finished file, to show that the number in the report is
        // the one that the compacted store holds.
        auto s = open_shipped_read_only(scratch.path() / name);
        EXPECT_TRUE(s) << s.error();
        auto t = s->env.begin_read();
        auto v = t->get(s->meta, META_PINYIN_TABLE);
        EXPECT_TRUE(v && *v);
        EXPECT_EQ(decode_u32(**v).value_or(0), report->pinyin_table);
        return report->pinyin_table;
    };
    const std::uint32_t a = build("a", "你好\tni hao\t5\n拟好\tni hao\t1\n");
    const std::uint32_t same = build("same", "你好\tni hao\t5\n拟好\tni hao\t1\n");
    // Each word keeps its count and only the lines change places. Under "nihao" the list becomes
    // 拟好, 你好 instead of 你好, 拟好, and that order is part of the value the checksum covers.
    const std::uint32_t swapped = build("swapped", "拟好\tni hao\t1\n你好\tni hao\t5\n");
    const std::uint32_t other = build("other", "你好\tni hao\t5\n");
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, same);
    EXPECT_NE(a, swapped);
    EXPECT_NE(a, other);
}

}  // namespace
}  // namespace zelm::shipped_store_test
