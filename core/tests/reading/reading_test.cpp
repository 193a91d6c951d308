#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dict/preheat_cache.h"
#include "dict/reading_frequency.h"
#include "support/store_fixture.h"
#include "pinyin/reading.h"
#include "pinyin/reading_blob.h"
#include "reading_fixture.h"
#include "util/utf8.h"

namespace zelm {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

const bool fixture_installed = testing::install_reading_fixture();

std::string chars_of(const std::vector<FrequencyPair>& pairs) {
    std::string out;
    for (const auto& [ch, freq] : pairs) utf8::append(out, ch);
    return out;
}

std::string chars_of(std::span<const FrequencyPair> pairs) {
    return chars_of(std::vector<FrequencyPair>(pairs.begin(), pairs.end()));
}

char32_t cp(std::string_view s) { return utf8::to_u32(s).at(0); }

// Loads static frequencies into the process's preheat cache and marks them complete, as
// the preheat run does; undone when the test ends.
class PreheatedStaticFrequencies {
public:
    explicit PreheatedStaticFrequencies(std::initializer_list<std::pair<std::string, std::uint32_t>> freqs) {
        auto cache = preheat_cache();
        for (const auto& [word, freq] : freqs) cache->static_freq.insert_or_assign(word, freq);
        cache->publish_stage(PREHEAT_STAGE_STATIC_FREQ);
    }
    ~PreheatedStaticFrequencies() { reset_preheat_cache(*preheat_cache()); }
};

TEST(ReadingFixture, IsInPlaceBeforeTheTablesAreBuilt) {
    ASSERT_TRUE(fixture_installed);
    // Once a table was handed out the texts can no longer be swapped.
    (void)is_known_reading("zhong");
    EXPECT_FALSE(replace_builtin_reading_texts("", ""));
}

TEST(MandarinTable, StripsToneMarksKeepingUmlaut) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"zhōng", "zhong"}, {"lǘ", "lü"},  {"nüè", "nüe"}, {"ḿ", "m"},     {"m\u0300", "m"},
        {"ê\u0304", "ê"},   {"ế", "ê"},    {"ǹg", "ng"},   {"Zhōng", "zhong"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_tone_marks(c.in), c.out) << c.in;
}

TEST(MandarinTable, GivesDefaultAndAllReadingsInTableOrder) {
    auto t = MandarinReadings::from_text(testing::FIXTURE_MANDARIN);
    auto d = t.default_reading(cp("行"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->toneless, "xing");
    EXPECT_EQ(d->tone_marked, "xíng");
    auto all = t.all_readings(cp("行"));
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1].tone_marked, "háng");
    EXPECT_EQ(all[2].toneless, "hang");
    // The CR of a CRLF line is not part of the last reading.
    ASSERT_EQ(t.all_readings(cp("绿")).size(), 2u);
    EXPECT_EQ(t.all_readings(cp("绿"))[1].tone_marked, "lù");
    EXPECT_FALSE(t.default_reading(cp("x")));
    EXPECT_TRUE(t.all_readings(cp("猫")).empty());
}

TEST(ReadingChars, HoldsDefaultReadingsOfTheBasicBlockUnnormalised) {
    EXPECT_TRUE(is_known_reading("lü"));
    EXPECT_TRUE(is_known_reading("lüe"));
    EXPECT_TRUE(is_known_reading("nüe"));
    EXPECT_FALSE(is_known_reading("lv"));
    EXPECT_FALSE(is_known_reading("lue"));
    // zhang is only a second reading of 长; ling only reads 〇, outside U+4E00..U+9FFF;
    // he only reads a character beyond the BMP.
    EXPECT_FALSE(is_known_reading("zhang"));
    EXPECT_FALSE(is_known_reading("ling"));
    EXPECT_FALSE(is_known_reading("he"));
    EXPECT_TRUE(is_known_reading("chang"));

    const auto zai = reading_chars_table().find("zai");
    EXPECT_THAT(std::vector<char32_t>(zai.begin(), zai.end()), ElementsAre(cp("再"), cp("在")));  // 仔 defaults to zi
    EXPECT_EQ(reading_chars_table().find("yi").size(), 7u);
    EXPECT_TRUE(reading_chars_table().find("zhang").empty());

    // Every reading once, in byte order, "lü" after "lu" as its bytes say; a prefix finds
    // those that begin with it.
    std::vector<std::string> all, l;
    for (const auto& [reading, chars] : reading_chars_table().with_prefix("")) {
        all.emplace_back(reading);
        EXPECT_FALSE(chars.empty()) << reading;
        EXPECT_TRUE(std::is_sorted(chars.begin(), chars.end())) << reading;
    }
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), reading_chars_table().size());
    for (const auto& [reading, chars] : reading_chars_table().with_prefix("l")) l.emplace_back(reading);
    EXPECT_THAT(l, ElementsAre("le", "lü", "lüe"));
}

TEST(ReadingFrequencies, ListsByCountKeepingTextOrderAmongEqualCounts) {
    EXPECT_EQ(chars_of(chars_of_reading_freq("zai")), "仔在再");
    EXPECT_THAT(std::vector<FrequencyPair>(chars_of_reading_freq("zai").begin(), chars_of_reading_freq("zai").end()),
                ElementsAre(Pair(cp("仔"), 1200u), Pair(cp("在"), 1200u), Pair(cp("再"), 300u)));
    EXPECT_FALSE(chars_of_reading_freq("lv").empty());
    EXPECT_TRUE(chars_of_reading_freq("lü").empty());
    EXPECT_TRUE(chars_of_reading_freq("nothing").empty());
}

TEST(ReadingFrequencies, ExtraReadingsFollowTheText) {
    EXPECT_THAT(extra_readings_of_char(cp("了")), ElementsAre("le", "liao"));
    EXPECT_THAT(extra_readings_of_char(cp("长")), ElementsAre("chang", "zhang"));
    EXPECT_TRUE(extra_readings_of_char(cp("国")).size() == 1);
    EXPECT_TRUE(extra_readings_of_char(cp("猫")).empty());
}

TEST(ReadingFrequencies, InitialTopCharsTakeLargestCountUnderTheLetter) {
    // z covers zh readings too; 仔 counts 1200 (zai), not 30 (zi); 长 counts 250 (zhang).
    auto z = top_chars_for_initial(U'z');
    EXPECT_EQ(chars_of(z), "这仔在中再长字");
    EXPECT_EQ(z[1].second, 1200u);
    EXPECT_EQ(z[5].second, 250u);
    // 长 counts 300 under c.
    ASSERT_EQ(top_chars_for_initial(U'c').size(), 1u);
    EXPECT_EQ(top_chars_for_initial(U'c')[0].second, 300u);
    EXPECT_TRUE(top_chars_for_initial(U'q').empty());
}

TEST(ReadingFrequencies, InitialTopCharsKeepSixtyFourByCountThenCode) {
    std::string text;
    // 70 characters under "ba" with counts 1..70, and two equal counts to order by code.
    for (char32_t c = 0x5000; c < 0x5000 + 70; ++c)
        text += utf8::encode(c) + "\tba\t" + std::to_string(c - 0x5000 + 1) + "\n";
    text += utf8::encode(0x6001) + "\tbo\t70\n";
    auto t = ReadingFrequencies::from_text(text);
    auto b = t.top_chars_for_initial(U'b');
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(b[0], FrequencyPair(0x5000 + 69, 70u));
    EXPECT_EQ(b[1], FrequencyPair(0x6001, 70u));
    EXPECT_EQ(b[63].second, 8u);
}

TEST(ReadingFrequencies, DamagedBuiltInDataGivesEmptyTablesAndALogLine) {
    const unsigned char junk[] = {0x1f, 0x8b, 0x08, 0x00, 0x42, 0x42, 0x42};
    ::testing::internal::CaptureStderr();
    auto t = ReadingFrequencies::from_gzip(junk);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.reading_count(), 0u);
    EXPECT_TRUE(t.top_chars_for_initial(U'b').empty());
    EXPECT_NE(err.find("[frequency] 单字读音数据解不开: "), std::string::npos) << err;
}

// A compact form that is cut short, of another kind or version, or whose references
// point outside it is refused rather than read past its end.
TEST(ReadingBlob, DamagedFormsAreRefused) {
    const std::string good = make_reading_blob("中\tzhōng,zhòng\n国\tguó\n", "中\tzhong\t9\n中\tzhong\t3\n");
    ASSERT_TRUE(ReadingBlob::open(good));
    auto good_word = [&](std::size_t index) {
        std::uint32_t value = 0;
        std::memcpy(&value, good.data() + index * 4, 4);
        return value;
    };
    // The words before the texts; the header's last word is the texts' size.
    const std::size_t good_words = (good.size() - good_word(13)) / 4;
    auto with_words = [&](std::initializer_list<std::pair<std::size_t, std::uint32_t>> changes) {
        std::string bytes = good;
        for (const auto& [index, value] : changes) std::memcpy(bytes.data() + index * 4, &value, 4);
        return bytes;
    };
    auto with_word = [&](std::size_t index, std::uint32_t value) { return with_words({{index, value}}); };
    struct Case {
        std::string what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"cut short by one byte", good.substr(0, good.size() - 1)},
        {"one byte too many", good + "x"},
        {"another kind", with_word(0, 0x12345678)},
        {"another version", with_word(1, 99)},
        {"more distinct readings than there are", with_word(2, 1000)},
        // The first distinct reading's plain spelling starts past the texts.
        {"a text outside the form", with_word(14, 1u << 30)},
        // The last nine words: the default readings "guo" and "zhong" (a text reference of
        // two words each), their three starts, and their characters 国 and 中.
        {"default readings out of byte order",
         with_words({{good_words - 9, good_word(good_words - 7)}, {good_words - 8, good_word(good_words - 6)}})},
        {"a default reading outside the form", with_word(good_words - 9, 1u << 30)},
        {"default characters past their list", with_word(good_words - 3, 5)},
    };
    for (const auto& c : cases) {
        // Copied into storage of its own, aligned as a std::string's is.
        const std::string bytes = c.bytes;
        EXPECT_FALSE(ReadingBlob::open(bytes)) << c.what;
        EXPECT_FALSE(MandarinReadings::from_blob(bytes)) << c.what;
        EXPECT_FALSE(ReadingFrequencies::from_blob(bytes)) << c.what;
    }
    // Bytes that do not start on a 4-byte boundary are not read in place.
    std::string shifted = " " + good;
    EXPECT_FALSE(ReadingBlob::open(std::string_view(shifted).substr(1)));

    // The good form's default readings, as laid out above.
    EXPECT_EQ(good_word(good_words - 2), static_cast<std::uint32_t>(cp("国")));
    EXPECT_EQ(good_word(good_words - 1), static_cast<std::uint32_t>(cp("中")));

    auto table = MandarinReadings::from_blob(good);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->all_readings(cp("中")).size(), 2u);
    EXPECT_EQ(table->all_readings(cp("中"))[1].tone_marked, "zhòng");
    EXPECT_EQ(table->default_reading(cp("国"))->toneless, "guo");
    auto freq = ReadingFrequencies::from_blob(good);
    ASSERT_TRUE(freq);
    EXPECT_THAT(freq->chars_of_reading("zhong"), ElementsAre(Pair(cp("中"), 9u), Pair(cp("中"), 3u)));
    EXPECT_THAT(freq->extra_readings(cp("中")), ElementsAre("zhong"));
}

// The form lays the typed readings out in byte order, whatever order the text gives them
// in, and looks them up in it; a form whose typed readings are out of that order is refused.
TEST(ReadingBlob, TypedReadingsAreLaidOutInByteOrder) {
    const std::string good = make_reading_blob(
        "", "中\tzhong\t9\n长\tzhang\t5\n长\tchang\t7\n国\tguo\t4\n了\tliao\t2\n了\tle\t8\n");
    auto freq = ReadingFrequencies::from_blob(good);
    ASSERT_TRUE(freq);
    EXPECT_EQ(freq->reading_count(), 6u);
    const std::pair<std::string_view, std::vector<FrequencyPair>> readings[] = {
        {"chang", {{cp("长"), 7u}}}, {"guo", {{cp("国"), 4u}}}, {"le", {{cp("了"), 8u}}},
        {"liao", {{cp("了"), 2u}}},   {"zhang", {{cp("长"), 5u}}}, {"zhong", {{cp("中"), 9u}}},
        {"a", {}},                   {"gu", {}},                 {"zz", {}},
    };
    for (const auto& [reading, pairs] : readings)
        EXPECT_THAT(freq->chars_of_reading(reading), ::testing::ElementsAreArray(pairs)) << reading;
    // A character's extra readings keep the text's order.
    EXPECT_THAT(freq->extra_readings(cp("长")), ElementsAre("zhang", "chang"));
    EXPECT_THAT(freq->extra_readings(cp("了")), ElementsAre("liao", "le"));
    EXPECT_TRUE(freq->extra_readings(cp("猫")).empty());

    auto word = [&](std::size_t index) {
        std::uint32_t value = 0;
        std::memcpy(&value, good.data() + index * 4, 4);
        return value;
    };
    // No Mandarin readings: the typed readings' text references follow the header and the
    // one start of the empty character list; swapping the first two breaks their order.
    const std::size_t typed = 14 + 1;
    std::string swapped = good;
    std::memcpy(swapped.data() + typed * 4, good.data() + (typed + 2) * 4, 8);
    std::memcpy(swapped.data() + (typed + 2) * 4, good.data() + typed * 4, 8);
    ASSERT_EQ(word(5), 6u);
    EXPECT_FALSE(ReadingBlob::open(swapped));
    EXPECT_FALSE(ReadingFrequencies::from_blob(swapped));
}

TEST(NormalizeReading, WritesUmlautAsTyped) {
    struct Case {
        std::string in, out;
    } cases[] = {{"lüe", "lue"}, {"nüe", "nue"}, {"lü", "lv"}, {"nü", "nv"},
                 {"lve", "lue"}, {"nve", "nue"}, {"zhong", "zhong"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(normalize_reading(c.in), c.out) << c.in;
}

TEST(CharReadings, TableReadingsThenExtraOnes) {
    using V = std::vector<std::string>;
    // Readings that differ only in tone stay repeated; the text's "en" comes last.
    EXPECT_EQ(char_readings(cp("嗯")), V({"n", "n", "n", "en"}));
    EXPECT_EQ(char_readings(cp("绿")), V({"lv", "lu"}));
    EXPECT_EQ(char_readings(cp("略")), V({"lue"}));
    EXPECT_EQ(char_readings(cp("仔")), V({"zi", "zai"}));
    EXPECT_EQ(char_readings(cp("中")), V({"zhong", "zhong"}));
    EXPECT_EQ(char_readings(cp("𠀀")), V({"he"}));
    EXPECT_FALSE(char_readings(cp("猫")));
    EXPECT_FALSE(char_readings(U'a'));
}

TEST(ToneMarkedReadings, DefaultReadingsSeparatedBySpaces) {
    EXPECT_EQ(tone_marked_readings("中国"), "zhōng guó");
    EXPECT_EQ(tone_marked_readings("中a国"), "zhōng guó");
    EXPECT_EQ(tone_marked_readings("abc"), "");
    EXPECT_EQ(tone_marked_readings("行"), "xíng");
}

TEST(TextMatchesReading, FollowsEveryReading) {
    struct Case {
        std::string text, target;
        std::optional<bool> want;
    } cases[] = {
        {"中国", "zhongguo", true},  {"中国", "guozhong", false}, {"中国", "zhongguoa", false},
        {"行长", "hangzhang", true}, {"行长", "xingchang", true}, {"长长", "changzhang", true},
        {"女", "nv", true},          {"略", "lue", true},         {"中猫", "zhongmao", std::nullopt},
        {"猫中", "zhong", std::nullopt}, {"", "", true},          {"", "a", false},
        {"中国", "zhong", false},
    };
    for (const auto& c : cases) EXPECT_EQ(text_matches_reading(c.text, c.target), c.want) << c.text << " " << c.target;

    // Targets of 64 bytes and more are matched another way: the same answers on both sides
    // of that length.
    auto times = [](std::string_view s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string seven = times("中国", 7), seven_typed = times("zhongguo", 7);  // 56 bytes
    const Case long_cases[] = {
        {seven + "你好", seven_typed + "nihao", true},          // 61 bytes
        {seven + "长你", seven_typed + "changni", true},        // 63 bytes
        {seven + "长你", seven_typed + "zhangni", true},
        {seven + "好长", seven_typed + "haochang", true},       // 64 bytes
        {seven + "好长", seven_typed + "haozhong", false},
        {seven + "长行", seven_typed + "zhanghang", true},      // 65 bytes
        {seven + "长行", seven_typed + "changxing", true},
        {seven + "长行", seven_typed + "changhang" + "a", false},
        {seven + "你猫", seven_typed + "nimao", std::nullopt},  // 猫 has no reading
        {seven + "长猫", seven_typed + "zhongmaoo", false},     // no place reached before it
        {seven + "女略", seven_typed + "nvlue", true},
        {seven + "女略", seven_typed + "nvluea" + seven_typed, false},
    };
    for (const auto& c : long_cases)
        EXPECT_EQ(text_matches_reading(c.text, c.target), c.want) << c.target.size() << " " << c.target;
}

TEST(WordMatchesSyllables, FallsBackToPairsWhenACharacterHasNoReading) {
    using V = std::vector<std::string>;
    EXPECT_TRUE(word_matches_syllables("中国", V{"zhong", "guo"}));
    EXPECT_FALSE(word_matches_syllables("中国", V{"guo", "zhong"}));
    EXPECT_TRUE(word_matches_syllables("女", V{"nü"}));
    EXPECT_TRUE(word_matches_syllables("略", V{"lüe"}));
    // 猫 has no reading anywhere: it passes, 中 still has to fit.
    EXPECT_TRUE(word_matches_syllables("中猫", V{"zhong", "mao"}));
    EXPECT_FALSE(word_matches_syllables("中猫", V{"guo", "mao"}));
    EXPECT_TRUE(word_matches_syllables("中猫国", V{"zhong"}));
    EXPECT_TRUE(word_matches_syllables("", V{}));
    EXPECT_FALSE(word_matches_syllables("", V{"a"}));
}

TEST(WordMatchesInitials, OneLetterPerCharacter) {
    struct Case {
        std::string word, initials;
        bool want;
    } cases[] = {
        {"中国", "zg", true}, {"中国", "zgx", false}, {"中国", "z", false}, {"中国", "gz", false},
        {"行长", "hz", true}, {"行长", "xc", true},   {"嗯", "e", true},   {"中猫", "zm", false},
        {"", "", true},       {"绿", "l", true},
    };
    for (const auto& c : cases) EXPECT_EQ(word_matches_initials(c.word, c.initials), c.want) << c.word << " " << c.initials;
}

TEST(ReadingsCodeList, FirstCharacterVariesSlowestAndCutsAtLimit) {
    ReadingCache cache;
    using V = std::vector<std::string>;
    EXPECT_EQ(readings_code_list(cache, "长的", 10),
              V({"changde", "changdi", "changdi", "zhangde", "zhangdi", "zhangdi"}));
    EXPECT_EQ(readings_code_list(cache, "长的", 4), V({"changde", "changdi", "changdi", "zhangde"}));
    EXPECT_EQ(readings_code_list(cache, "", 10), V({""}));
    EXPECT_TRUE(readings_code_list(cache, "中猫", 10).empty());
    EXPECT_TRUE(cache.contains(cp("长")));
    ASSERT_TRUE(cache.contains(cp("猫")));
    EXPECT_FALSE(cache.at(cp("猫")));
    // The caller's cache is believed: a reading put there is used as it is.
    cache[cp("国")] = std::vector<std::string>{"kuo"};
    EXPECT_EQ(readings_code_list(cache, "国", 10), V({"kuo"}));
}

TEST(TopCharsForReading, OrdersByPairedFrequencyThenCodePoint) {
    using ::testing::IsEmpty;
    EXPECT_THAT(top_chars_for_reading("zai", 0), IsEmpty());
    EXPECT_THAT(top_chars_for_reading("lv", 5), IsEmpty());
    // No store and nothing preheated: every character counts 1, code-point order stays.
    EXPECT_EQ(chars_of(top_chars_for_reading("yi", 3)), "一义乙");
    {
        PreheatedStaticFrequencies freqs{{"在", 50}, {"再", 70}, {"以", 9}};
        EXPECT_THAT(top_chars_for_reading("zai", 5), ElementsAre(Pair(cp("再"), 70u), Pair(cp("在"), 50u)));
        // Characters the static frequencies lack count 1 while they are loaded.
        EXPECT_THAT(top_chars_for_reading("yi", 2), ElementsAre(Pair(cp("以"), 9u), Pair(cp("一"), 1u)));
    }
}

TEST(TopCharsForReadingPrefix, TakesAtMostFivePerReadingCommonReadingsFirst) {
    auto items = top_chars_for_reading_prefix("yi", 20);
    ASSERT_EQ(items.size(), 7u);
    std::size_t from_yi = 0;
    for (const auto& item : items) from_yi += item.reading == "yi";
    EXPECT_EQ(from_yi, 5u);  // the prefix is itself a reading and takes part
    // yi (best count 4000) is visited before ying (350) and yin (300): with room for six,
    // yin gives nothing.
    auto six = top_chars_for_reading_prefix("y", 6);
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(six[5].reading, "ying");
    for (const auto& item : six) EXPECT_NE(item.reading, "yin");
    EXPECT_TRUE(top_chars_for_reading_prefix("y", 0).empty());
    EXPECT_TRUE(top_chars_for_reading_prefix("q", 10).empty());
    // Every call gives the same list.
    EXPECT_EQ(top_chars_for_reading_prefix("z", 20), top_chars_for_reading_prefix("z", 20));
}

TEST(TopCharsForReadingPrefix, SortsByFrequencyAcrossReadings) {
    PreheatedStaticFrequencies freqs{{"音", 500}, {"英", 10}, {"一", 100}};
    auto items = top_chars_for_reading_prefix("yi", 20);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0], (PrefixItem{"yin", cp("音"), 500}));
    EXPECT_EQ(items[1], (PrefixItem{"yi", cp("一"), 100}));
    EXPECT_EQ(items[2], (PrefixItem{"ying", cp("英"), 10}));
}

TEST(PairCharsWithFrequency, ReadsTheInstalledStoreUntilThePreheatHasFrequencies) {
    testing::FixtureStore fx;
    fx.put_freq("在", 5000);
    fx.put_freq("再", 7);
    fx.put(fx.store().freq_db, "中", "\x01");  // unreadable: counts 1
    const std::u32string chars = U"在再中国";
    set_char_frequency_store(fx.shared());
    EXPECT_THAT(pair_chars_with_frequency(chars),
                ElementsAre(Pair(cp("在"), 5000u), Pair(cp("再"), 7u), Pair(cp("中"), 1u), Pair(cp("国"), 1u)));
    EXPECT_EQ(chars_of(top_chars_for_reading("zai", 5)), "在再");
    {
        // Once the static frequencies are preheated the store is not asked.
        PreheatedStaticFrequencies freqs{{"再", 9}};
        EXPECT_THAT(pair_chars_with_frequency(chars),
                    ElementsAre(Pair(cp("在"), 1u), Pair(cp("再"), 9u), Pair(cp("中"), 1u), Pair(cp("国"), 1u)));
    }
    set_char_frequency_store(nullptr);
    EXPECT_THAT(pair_chars_with_frequency(chars),
                ElementsAre(Pair(cp("在"), 1u), Pair(cp("再"), 1u), Pair(cp("中"), 1u), Pair(cp("国"), 1u)));
    EXPECT_TRUE(pair_chars_with_frequency({}).empty());
}

}  // namespace
}  // namespace zelm
