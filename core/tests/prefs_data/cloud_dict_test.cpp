// Cloud dictionaries on a small real store: the file readers, install (twice, shared keys,
// repeated words, the chunked transactions), removal, the on/off switch, and a damaged
// stored value that must neither be overwritten nor block a removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dict/cloud_dict.h"
#include "prefs_data/cloud_dict_file.h"
#include "support/store_fixture.h"

namespace zelm {
namespace {

using testing::FixtureStore;

// Turns short triples of pinyin, word and frequency into install pairs that all carry the given
// dictionary id. The frequency is a 16-bit number, so 65535 is the largest a test can pass here.
std::vector<CloudInstallPair> pairs(std::initializer_list<std::tuple<const char*, const char*, std::uint16_t>> items,
                                    const std::string& dict_id) {
    std::vector<CloudEntryIn> in;
    for (const auto& [p, w, f] : items) in.push_back(CloudEntryIn{p, w, f});
    return cloud_install_pairs(in, dict_id);
}

// The id grows by one with each committed write transaction, so the difference between two
// readings tells how many were used, and an unchanged id shows that nothing was written.
std::uint64_t txn_id(const DictStorage& store) { return store.env.last_txn_id().value(); }

// Counts keys, not words: two words under nihao share one stored list and count as one.
std::size_t key_count(const DictStorage& store) {
    auto txn = store.env.begin_read();
    return static_cast<std::size_t>(txn->stat(store.cloud_pinyin)->entries);
}

TEST(CloudDictFile, ReadersTakeTheirOwnFormOnly) {
    // The list mixes the accepted forms: an object with an unknown member, an array without a
    // frequency and an array with one. The missing frequency is read as 0.
    const std::string bare = R"([{"pinyin":"nihao","word":"你好","freq":900,"note":{"x":[null]}},["xie","谢"],["zai","在",7]])";
    const std::string wrapper = R"({"name":"日常","entries":)" + bare + "}";
    const std::vector<CloudEntryIn> expected = {{"nihao", "你好", 900}, {"xie", "谢", 0}, {"zai", "在", 7}};

    // The first two readers each refuse the other's form, and the third takes both. A caller that
    // knows the form gets an error for the wrong one.
    EXPECT_EQ(read_cloud_dict_array(bare).value(), expected);
    EXPECT_FALSE(read_cloud_dict_array(wrapper));
    EXPECT_EQ(read_cloud_dict_wrapper(wrapper).value(), expected);
    EXPECT_FALSE(read_cloud_dict_wrapper(bare));
    EXPECT_EQ(read_cloud_dict_file(bare).value(), expected);
    EXPECT_EQ(read_cloud_dict_file(wrapper).value(), expected);

    struct Case {
        const char* name;
        std::string entry;
    } unreadable[] = {
        {"freq 70000", R"({"pinyin":"a","word":"啊","freq":70000})"},
        {"freq negative", R"({"pinyin":"a","word":"啊","freq":-1})"},
        {"freq with a fraction", R"({"pinyin":"a","word":"啊","freq":1.5})"},
        {"freq null", R"({"pinyin":"a","word":"啊","freq":null})"},
        {"no word", R"({"pinyin":"a","freq":1})"},
        {"a member twice", R"({"pinyin":"a","word":"啊","word":"阿"})"},
        {"pinyin a number", R"({"pinyin":1,"word":"啊"})"},
        {"array too long", R"(["a","啊",1,2])"},
        {"array too short", R"(["a"])"},
    };
    // Each bad entry follows a good one. The readers refuse the whole list and do not skip the
    // entry, so a file is never half read. The frequency may be left out but not be null, and
    // 70000 is past the 16-bit limit.
    for (const auto& c : unreadable) {
        const std::string list = R"([{"pinyin":"ok","word":"好"},)" + c.entry + "]";
        EXPECT_FALSE(read_cloud_dict_array(list)) << c.name;
        EXPECT_FALSE(read_cloud_dict_wrapper(R"({"entries":)" + list + "}")) << c.name;
        EXPECT_FALSE(read_cloud_dict_file(list)) << c.name;
    }
    // 65535 is the largest frequency that fits in 16 bits.
    EXPECT_EQ(read_cloud_dict_file(R"({"entries":[["a","啊",65535]]})").value().at(0).freq, 65535);
}

TEST(CloudDict, InstallingTwiceAddsNothingTheSecondTime) {
    FixtureStore f;
    // Three words under two keys, since 你好 and 拟好 have the same pinyin and end up in one stored
    // list.
    const auto words = pairs({{"nihao", "你好", 900}, {"xiexie", "谢谢", 800}, {"nihao", "拟好", 3}}, "daily");
    EXPECT_EQ(install_cloud_dict(f.store(), words).value(), 3u);
    const auto stored = f.get(f.store().cloud_pinyin, "nihao");
    EXPECT_EQ(stored, R"([{"word":"你好","freq":900,"dict_id":"daily"},{"word":"拟好","freq":3,"dict_id":"daily"}])");
    // The result is the number of words added, not the number given, so the same list returns 0
    // the second time. The stored text is compared with its earlier copy to show that the
    // frequency and the order did not change either.
    EXPECT_EQ(install_cloud_dict(f.store(), words).value(), 0u);
    EXPECT_EQ(f.get(f.store().cloud_pinyin, "nihao"), stored);
}

TEST(CloudDict, TwoDictionariesKeepOneEntryEachAndARepeatedWordKeepsItsFirstFreq) {
    FixtureStore f;
    // An entry is told apart by its word and its dictionary id, not by its frequency. The second
    // 你好 is therefore a repeat, 1 is returned and the frequency stays 900.
    ASSERT_EQ(install_cloud_dict(f.store(), pairs({{"nihao", "你好", 900}, {"nihao", "你好", 1}}, "a")).value(), 1u);
    // The same word under another dictionary id is a new entry. It goes behind the first one in
    // the same list.
    ASSERT_EQ(install_cloud_dict(f.store(), pairs({{"nihao", "你好", 5}}, "b")).value(), 1u);
    // An entry already there is not updated by a later install of its dictionary.
    ASSERT_EQ(install_cloud_dict(f.store(), pairs({{"nihao", "你好", 60000}}, "a")).value(), 0u);
    EXPECT_EQ(f.get(f.store().cloud_pinyin, "nihao"),
              R"([{"word":"你好","freq":900,"dict_id":"a"},{"word":"你好","freq":5,"dict_id":"b"}])");
}

TEST(CloudDict, ManyKeysAreWrittenTwoThousandATransaction) {
    FixtureStore f;
    std::vector<CloudInstallPair> many;
    // Each word gets its own key, so the number of keys decides how the work is divided.
    for (int i = 0; i < 4500; ++i) many.push_back({"key" + std::to_string(i), CloudEntry{"词" + std::to_string(i), 1, "big"}});
    const std::uint64_t before = txn_id(f.store());
    ASSERT_EQ(install_cloud_dict(f.store(), many).value(), 4500u);
    // 4500 keys make transactions of 2000, 2000 and 500, which is three. If a later one failed,
    // the earlier ones would already be committed, so an install of this size is not one atomic
    // step.
    EXPECT_EQ(txn_id(f.store()) - before, 3u);
    EXPECT_EQ(key_count(f.store()), 4500u);

    // The removal is divided in the same way, so it too takes three transactions for 4500 keys.
    const std::uint64_t removal = txn_id(f.store());
    EXPECT_EQ(delete_cloud_dict_words(f.store(), "big").value(), 4500u);
    EXPECT_EQ(txn_id(f.store()) - removal, 3u);
    EXPECT_EQ(key_count(f.store()), 0u);
}

TEST(CloudDict, RemovalKeepsTheOtherDictionaryAndDeletesEmptiedKeys) {
    FixtureStore f;
    ASSERT_TRUE(install_cloud_dict(f.store(), pairs({{"nihao", "你好", 9}, {"zaijian", "再见", 7}, {"zai", "在", 1}}, "a")));
    ASSERT_TRUE(install_cloud_dict(f.store(), pairs({{"nihao", "你好", 4}, {"zai", "再", 2}}, "b")));
    // Counts the removed words of dictionary a: one each under nihao, zaijian and zai. The entries
    // of b under two of these keys stay as they were.
    EXPECT_EQ(delete_cloud_dict_words(f.store(), "a").value(), 3u);
    EXPECT_EQ(f.get(f.store().cloud_pinyin, "nihao"), R"([{"word":"你好","freq":4,"dict_id":"b"}])");
    EXPECT_EQ(f.get(f.store().cloud_pinyin, "zai"), R"([{"word":"再","freq":2,"dict_id":"b"}])");
    // This key held a word of a alone. An emptied list is deleted with its key and not stored as
    // an empty array.
    EXPECT_FALSE(f.get(f.store().cloud_pinyin, "zaijian"));
    // Removing a dictionary that has no words left, or that never existed, is a success with 0, so
    // a removal can be repeated.
    EXPECT_EQ(delete_cloud_dict_words(f.store(), "a").value(), 0u);
    EXPECT_EQ(delete_cloud_dict_words(f.store(), "nobody").value(), 0u);
}

TEST(CloudDict, ADamagedStoredValueIsNeitherOverwrittenNorInTheWay) {
    FixtureStore f;
    // The JSON is well formed but 70000 does not fit the 16-bit frequency, so the value as a whole
    // cannot be read. Writing a new list over it would lose the word it still holds.
    const std::string damaged = R"([{"word":"旧","freq":70000,"dict_id":"old"}])";
    f.put(f.store().cloud_pinyin, "jiu", damaged);
    ASSERT_TRUE(install_cloud_dict(f.store(), pairs({{"xin", "新", 1}}, "a")));

    // The install skips the damaged key, writes the others and counts only what it wrote.
    EXPECT_EQ(install_cloud_dict(f.store(), pairs({{"jiu", "酒", 3}, {"xin", "心", 2}}, "a")).value(), 1u);
    EXPECT_EQ(f.get(f.store().cloud_pinyin, "jiu"), damaged);
    EXPECT_EQ(f.get(f.store().cloud_pinyin, "xin"),
              R"([{"word":"新","freq":1,"dict_id":"a"},{"word":"心","freq":2,"dict_id":"a"}])");

    // The removal walks past it.
    EXPECT_EQ(delete_cloud_dict_words(f.store(), "a").value(), 2u);
    EXPECT_FALSE(f.get(f.store().cloud_pinyin, "xin"));
    EXPECT_EQ(f.get(f.store().cloud_pinyin, "jiu"), damaged);
}

TEST(CloudDict, AKeyTheStoreCannotHoldIsNotCounted) {
    FixtureStore f;
    // One byte longer than the store's largest key, which is asked from the store because it
    // depends on how the store was built.
    const std::string too_long(f.store().env.max_key_size() + 1, 'a');
    // The empty key and the long key are passed over without an error and without stopping the
    // install, so ok is still written after them. The result of 1 counts that word alone.
    EXPECT_EQ(install_cloud_dict(f.store(), pairs({{"", "空", 1}, {too_long.c_str(), "长", 1}, {"ok", "好", 1}}, "a")).value(), 1u);
    EXPECT_EQ(key_count(f.store()), 1u);
}

TEST(CloudDict, TheSwitchReportsADamagedRecordAndWritesNothingForNone) {
    FixtureStore f;
    const std::uint64_t before = txn_id(f.store());
    // Switching a dictionary that has no record succeeds without creating one. A caller who needs
    // to know whether it exists has to ask for the record.
    EXPECT_TRUE(set_cloud_dict_enabled(f.store(), "none", true));
    EXPECT_EQ(txn_id(f.store()), before);
    EXPECT_FALSE(get_cloud_dict_meta(f.store(), "none"));

    const CloudDictMeta meta{"daily", "common", "daily", "日常", "1", 5, true, "2025-03-01 10:00:00"};
    ASSERT_TRUE(put_cloud_dict_meta(f.store(), meta));
    // Pins the stored form, with its field names and their order, because records already in a
    // store have to stay readable.
    EXPECT_EQ(f.get(f.store().cloud_meta, "daily"),
              R"({"id":"daily","category":"common","subcategory":"daily","name":"日常","version":"1","entries":5,)"
              R"("enabled":true,"imported_at":"2025-03-01 10:00:00"})");
    ASSERT_TRUE(set_cloud_dict_enabled(f.store(), "daily", false));
    CloudDictMeta off = meta;
    off.enabled = false;
    // Comparing whole records shows that the switch changes its own field and keeps the rest, the
    // import time included.
    EXPECT_EQ(get_cloud_dict_meta(f.store(), "daily"), off);

    // The value of enabled is a text where true or false belongs, so the record cannot be read.
    const std::string damaged = R"({"id":"bad","enabled":"yes"})";
    f.put(f.store().cloud_meta, "bad", damaged);
    // Reading gives no record for a damaged value, just as for a missing one. The switch does tell
    // them apart: a missing record is a success, a damaged one an error that names the id.
    EXPECT_FALSE(get_cloud_dict_meta(f.store(), "bad"));
    auto refused = set_cloud_dict_enabled(f.store(), "bad", true);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("bad"), std::string::npos) << refused.error();
    // A refused switch leaves the stored text as it was, so nothing in the damaged record is lost.
    EXPECT_EQ(f.get(f.store().cloud_meta, "bad"), damaged);

    ASSERT_TRUE(delete_cloud_dict_meta(f.store(), "daily"));
    EXPECT_FALSE(get_cloud_dict_meta(f.store(), "daily"));
    // Deleting a record that is already gone also succeeds.
    EXPECT_TRUE(delete_cloud_dict_meta(f.store(), "daily"));
}

TEST(CloudDict, AnUnreadableFileInstallsNothingAndAnInstallIsRemovedWhole) {
    FixtureStore f;
    // The entry count and the switch are set to values the install must replace, which the checks
    // after the good install depend on.
    CloudDictMeta meta{"daily", "common", "daily", "日常", "1", 0, false, "now"};
    // The first entry is good and the second has a frequency past 65535. The text is refused
    // before the good word is stored, and no record is written that would announce a dictionary
    // without words.
    auto broken = install_cloud_dict_text(f.store(), R"([{"pinyin":"a","word":"啊"},{"pinyin":"b","word":"吧","freq":70000}])", meta);
    EXPECT_FALSE(broken);
    EXPECT_EQ(key_count(f.store()), 0u);
    EXPECT_FALSE(get_cloud_dict_meta(f.store(), "daily"));

    ASSERT_EQ(install_cloud_dict_text(f.store(), R"({"entries":[["a","啊",2],["b","吧"]]})", meta).value(), 2u);
    auto stored = get_cloud_dict_meta(f.store(), "daily");
    ASSERT_TRUE(stored);
    // The count comes from the words in the text and not from the record passed in, and the
    // install turns the dictionary on.
    EXPECT_EQ(stored->entries, 2u);
    EXPECT_TRUE(stored->enabled);
    // Removes the words and the record together; the result counts the words, not the record.
    EXPECT_EQ(remove_cloud_dict(f.store(), "daily").value(), 2u);
    EXPECT_EQ(key_count(f.store()), 0u);
    EXPECT_FALSE(get_cloud_dict_meta(f.store(), "daily"));
}

TEST(CloudDict, TheListIsInIdByteOrderAndLeavesOutWhatCannotBeRead) {
    FixtureStore f;
    EXPECT_TRUE(list_cloud_dict_metas(f.store()).empty());
    // Put in another order than the ids'; "Z" sorts before "a" and "b_中" after "b_x" by bytes.
    const CloudDictMeta b_zh{"b_中", "b", "中", "中文", "1", 3, true, ""};
    const CloudDictMeta a{"a_1_x", "a", "1", "甲", "2", 9, false, ""};
    const CloudDictMeta upper{"Z_0_0", "Z", "0", "乙", "1", 1, true, ""};
    const CloudDictMeta b_x{"b_x", "b", "x", "丙", "1", 0, true, ""};
    for (const auto* m : {&b_zh, &a, &upper, &b_x}) ASSERT_TRUE(put_cloud_dict_meta(f.store(), *m));
    // The ids of the two damaged records sort between a_1_x and b_x, so the listing meets them
    // halfway and has to go on to find the records behind them.
    f.put(f.store().cloud_meta, "a_2_damaged", R"({"id":"a_2_damaged","enabled":"yes"})");
    f.put(f.store().cloud_meta, "a_3_not_json", "{");

    // Z is byte 0x5A and a is 0x61, so the capital comes first. The first byte of 中 in UTF-8 is
    // 0xE4, above the 0x78 of x, which puts b_中 last.
    const std::vector<CloudDictMeta> expected = {upper, a, b_x, b_zh};
    EXPECT_EQ(list_cloud_dict_metas(f.store()), expected);
}

}  // namespace
}  // namespace zelm
