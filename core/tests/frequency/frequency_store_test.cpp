// Static frequencies in a real store: the reads, the once-per-store install of the
// word-frequency list, and the Wubi full-code tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "data/builtin_tables.h"
#include "dict/encoding.h"
#include "dict/frequency.h"
#include "support/reader_slots.h"
#include "support/gzip_fixture.h"
#include "support/store_fixture.h"
#include "start_gate.h"

namespace zelm {
namespace {

using testing::FixtureStore;

std::uint32_t meta_u32(FixtureStore& fx, std::string_view key) {
    auto v = fx.get(fx.store().meta, key);
    if (!v) return 0;
    return decode_u32(*v).value_or(0xDEADBEEF);
}

std::uint64_t entry_count(FixtureStore& fx, const lmdb::Db& db) {
    auto txn = fx.store().env.begin_read();
    EXPECT_TRUE(txn);
    auto st = txn->stat(db);
    EXPECT_TRUE(st);
    return st ? st->entries : 0;
}

TEST(GetFrequency, ReadsTheStoredValue) {
    FixtureStore fx;
    fx.put_freq("的", 48768019);
    fx.put(fx.store().freq_db, "长值", encode_u32(7) + std::string("\x01\x02\x03\x04", 4));
    fx.put(fx.store().freq_db, "短值", std::string("\x01\x02\x03", 3));
    EXPECT_EQ(get_frequency(fx.store(), "的"), 48768019u);
    EXPECT_EQ(get_frequency(fx.store(), "长值"), 7u);  // only the first 4 bytes count
    EXPECT_EQ(get_frequency(fx.store(), "短值"), std::nullopt);
    EXPECT_EQ(get_frequency(fx.store(), "没有"), std::nullopt);
    EXPECT_EQ(get_frequency(fx.store(), ""), std::nullopt);
}

TEST(CharFrequencies, GivesOnePerCharacterWithOneAsDefault) {
    FixtureStore fx;
    fx.put_freq("的", 900);
    fx.put_freq("了", 800);
    fx.put(fx.store().freq_db, "坏", "x");
    EXPECT_TRUE(char_frequencies(fx.store(), {}).empty());
    const std::vector<char32_t> chars = {U'了', U'无', U'的', U'坏', U'了'};
    const std::vector<std::pair<char32_t, std::uint32_t>> expected = {
        {U'了', 800}, {U'无', 1}, {U'的', 900}, {U'坏', 1}, {U'了', 800}};
    EXPECT_EQ(char_frequencies(fx.store(), chars), expected);
}

TEST(LoadStaticFrequencies, GivesReadableEntriesInKeyOrder) {
    FixtureStore fx;
    fx.put_freq("b", 2);
    fx.put_freq("a", 1);
    fx.put(fx.store().freq_db, "ab", "xy");  // too short to be a u32
    fx.put_freq("中", 3);
    const std::vector<WordCount> expected = {{"a", 1}, {"b", 2}, {"中", 3}};
    EXPECT_EQ(load_static_frequencies(fx.store()), expected);
}

std::size_t line_count(const std::string& log) { return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')); }

// While no read transaction can start, every read falls back as it promises: get_frequency
// and load_wubi_full_codes each with their one log line, the others silently; the install
// reports the failure and has not even decompressed the list.
TEST(StaticFrequencyReads, FallBackWhenNoReadTransactionCanStart) {
    FixtureStore fx;
    fx.put_freq("的", 900);
    fx.put_words(fx.store().wubi86, "wqiy", {"你"});
    fx.put_words(fx.store().wubi98, "wqiy", {"你"});
    auto held = testing_support::take_every_reader_slot(fx.store().env);
    ASSERT_FALSE(held.empty());

    ::testing::internal::CaptureStderr();
    const auto freq = get_frequency(fx.store(), "的");
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(freq, std::nullopt);
    EXPECT_TRUE(log.starts_with("[get_frequency] read_txn error: ")) << log;
    EXPECT_EQ(line_count(log), 1u) << log;

    ::testing::internal::CaptureStderr();
    const std::vector<char32_t> chars = {U'的', U'无'};
    EXPECT_EQ(char_frequencies(fx.store(), chars),
              (std::vector<std::pair<char32_t, std::uint32_t>>{{U'的', 1}, {U'无', 1}}));
    EXPECT_TRUE(load_static_frequencies(fx.store()).empty());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    for (int edition : {86, 98}) {
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(load_wubi_full_codes(fx.store(), edition).empty());
        log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(log.starts_with("[dict] 读五笔" + std::to_string(edition) + "表的全码失败，造词先停用: ")) << log;
        EXPECT_EQ(line_count(log), 1u) << log;
    }

    bool asked = false;
    auto install = install_frequency_source(fx.store(), [&] {
        asked = true;
        return std::span<const unsigned char>();
    });
    EXPECT_FALSE(install.has_value());
    EXPECT_FALSE(asked);

    held.clear();  // readable again: nothing was lost
    EXPECT_EQ(get_frequency(fx.store(), "的"), 900u);
    EXPECT_EQ(load_wubi_full_codes(fx.store(), 98).size(), 1u);
}

// A small word-frequency list: CRLF and LF endings, malformed lines, an empty word, a
// word longer than any store key, a line out of order and a word given twice (the later
// line wins); the last line has no line feed.
std::string fixture_list(FixtureStore& fx) {
    const std::string too_long(fx.store().env.max_key_size() + 1, 'x');
    return "一\t5\r\n"
           "一个\t+40\n"
           "不行\t-3\n"
           "没有制表符\n"
           "\t12\n" +
           too_long + "\t9\n" +
           "\n"
           "中国\t4294967295\n"
           "最大\t4294967295\n"
           "太大\t4294967296\n"
           "abc\t8\n"
           "中国\t12\n"
           "人民\t77";
}

TEST(InstallFrequencySource, ReplacesTheTableOnceAndMarksTheStore) {
    FixtureStore fx;
    fx.put_freq("旧词", 123);
    fx.put_freq("一", 999);
    const auto gz = test::gzip_bytes(fixture_list(fx));
    auto source = [&] { return std::span<const unsigned char>(gz); };

    auto first = install_frequency_source(fx.store(), source);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(*first);
    EXPECT_EQ(meta_u32(fx, META_FREQUENCY_SOURCE), 1u);
    EXPECT_EQ(fx.freq("一"), 5u);  // replaced, carriage return dropped
    EXPECT_EQ(fx.freq("一个"), 40u);
    EXPECT_EQ(fx.freq("中国"), 12u);
    EXPECT_EQ(fx.freq("abc"), 8u);
    EXPECT_EQ(fx.freq("最大"), 4294967295u);
    EXPECT_EQ(fx.freq("人民"), 77u);  // last line without line feed
    EXPECT_EQ(fx.freq("旧词"), std::nullopt);  // not in the list: dropped
    EXPECT_EQ(fx.freq("不行"), std::nullopt);
    EXPECT_EQ(fx.freq("太大"), std::nullopt);
    EXPECT_EQ(entry_count(fx, fx.store().freq_db), 6u);

    // Learning raises a frequency afterwards; a second install must leave it alone.
    fx.put_freq("一", 6);
    auto second = install_frequency_source(fx.store(), source);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(*second);
    EXPECT_EQ(fx.freq("一"), 6u);
}

TEST(InstallFrequencySource, SkipsAStoreThatAlreadyHasIt) {
    FixtureStore fx;
    fx.put(fx.store().meta, META_FREQUENCY_SOURCE, encode_u32(7));
    fx.put_freq("旧词", 123);
    bool asked = false;
    std::vector<unsigned char> none;
    auto result = install_frequency_source(fx.store(), [&] {
        asked = true;
        return std::span<const unsigned char>(none);
    });
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(*result);
    EXPECT_FALSE(asked);  // the list is not even decompressed
    EXPECT_EQ(fx.freq("旧词"), 123u);
}

TEST(InstallFrequencySource, ADamagedListLeavesTheStoreAsItWas) {
    FixtureStore fx;
    fx.put_freq("旧词", 123);
    auto gz = test::gzip_bytes("一\t5\n一个\t40\n");
    gz.resize(gz.size() - 6);  // cut off the trailer
    auto cut = install_frequency_source(fx.store(), [&] { return std::span<const unsigned char>(gz); });
    EXPECT_FALSE(cut.has_value());

    const auto latin1 = test::gzip_bytes(std::string("caf\xe9\t5\n"));
    auto bad_text = install_frequency_source(fx.store(), [&] { return std::span<const unsigned char>(latin1); });
    EXPECT_FALSE(bad_text.has_value());

    EXPECT_EQ(fx.freq("旧词"), 123u);
    EXPECT_EQ(meta_u32(fx, META_FREQUENCY_SOURCE), 0u);

    // The next start tries again and succeeds with a good list.
    const auto good = test::gzip_bytes("一\t5\n");
    auto retried = install_frequency_source(fx.store(), [&] { return std::span<const unsigned char>(good); });
    ASSERT_TRUE(retried) << retried.error();
    EXPECT_TRUE(*retried);
}

// Both threads pass the first check before either writes (the barrier sits inside the
// decompression step); only the check inside the write transaction keeps the second one
// from emptying the table and installing again.
TEST(InstallFrequencySource, RunsOnceWhenTwoThreadsRaceForIt) {
    FixtureStore fx;
    const auto gz = test::gzip_bytes("一\t5\n一个\t40\n");
    testing::StartGate both_checked(2);
    auto source = [&] {
        both_checked.arrive_and_wait();
        return std::span<const unsigned char>(gz);
    };
    std::atomic<int> installed{0}, skipped{0}, failed{0};
    auto race = [&] {
        auto r = install_frequency_source(fx.store(), source);
        if (!r)
            failed.fetch_add(1);
        else if (*r)
            installed.fetch_add(1);
        else
            skipped.fetch_add(1);
    };
    std::thread a(race), b(race);
    a.join();
    b.join();
    EXPECT_EQ(installed.load(), 1);
    EXPECT_EQ(skipped.load(), 1);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(fx.freq("一个"), 40u);
}

TEST(InstallFrequencySource, InstallsTheBuiltInList) {
    FixtureStore fx;
    auto text = builtin_table_text(BuiltinTable::WordFrequency);
    ASSERT_TRUE(text) << text.error();
    std::uint64_t lines = 0;
    WordCount last;
    for_each_list_line(*text, [&](std::string_view line) {
        if (auto e = split_tab_line(line)) {
            ++lines;
            last = *e;
        }
    });
    ASSERT_GT(lines, 1000u);

    auto result = install_frequency_source(fx.store());
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(*result);
    EXPECT_EQ(entry_count(fx, fx.store().freq_db), lines);
    EXPECT_EQ(get_frequency(fx.store(), last.word), last.count);
    EXPECT_TRUE(get_frequency(fx.store(), "的").has_value());
}

// ---- Wubi full codes ----

void fill_wubi(FixtureStore& fx) {
    fx.put_words(fx.store().wubi86, "a", {"工"});
    fx.put_words(fx.store().wubi86, "aaaa", {"工", "工工"});  // a two-character word adds nothing
    fx.put_words(fx.store().wubi86, "aaab", {"工"});
    fx.put_words(fx.store().wubi86, "wqiy", {"你"});
    fx.put(fx.store().wubi86, "zz", "\t\t");  // empty pieces add nothing
    fx.put_words(fx.store().wubi98, "aaaa", {"工"});
    fx.put_words(fx.store().wubi98, "wq", {"你"});
}

TEST(WubiFullCodes, KeepsTheLongestCodesOfSingleCharacters) {
    FixtureStore fx;
    fill_wubi(fx);
    auto txn = fx.store().env.begin_read();
    ASSERT_TRUE(txn);
    auto t86 = read_wubi_full_codes(fx.store(), *txn, 86);
    ASSERT_TRUE(t86) << t86.error();
    const CharCodeTable expected86 = {{U'工', {"aaaa", "aaab"}}, {U'你', {"wqiy"}}};
    EXPECT_EQ(*t86, expected86);

    auto t98 = read_wubi_full_codes(fx.store(), *txn, 98);
    ASSERT_TRUE(t98) << t98.error();
    const CharCodeTable expected98 = {{U'工', {"aaaa"}}, {U'你', {"wq"}}};
    EXPECT_EQ(*t98, expected98);

    EXPECT_FALSE(read_wubi_full_codes(fx.store(), *txn, 99).has_value());
    txn->end();

    EXPECT_EQ(load_wubi_full_codes(fx.store(), 86), expected86);
    EXPECT_TRUE(load_wubi_full_codes(fx.store(), 99).empty());
}

TEST(WubiFullCodes, ReadsInsideAWriteTransaction) {
    FixtureStore fx;
    auto txn = fx.store().env.begin_write();
    ASSERT_TRUE(txn);
    ASSERT_TRUE(txn->put(fx.store().wubi98, "wqiy", "你"));
    auto t98 = read_wubi_full_codes(fx.store(), *txn, 98);  // sees the uncommitted entry
    ASSERT_TRUE(t98) << t98.error();
    EXPECT_EQ(t98->at(U'你'), std::vector<std::string>{"wqiy"});
}

}  // namespace
}  // namespace zelm
