/*
 * Checks how typed letters are cut into pinyin syllables, by the single best cut of parse_pinyin
 * and by the list of equal-length cuts from syllable_splits. Hand-written tables fix the
 * tie-breaking rules, then loops over the syllable list and over pseudo-random input check rules
 * that must hold for input of other shapes too. Both functions depend on the list behind
 * valid_syllables, so its content is pinned by size, by spelling and by a count for each initial.
 * The two treat lone vowels differently: i, u and v are pieces for the parse but no syllables for
 * the splits.
 */
#include "pinyin/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>
#include <utility>

namespace zelm {
namespace {

using Pieces = std::vector<std::string>;

// The input and the reason are views of string literals, which live as long as the program. The
// expected pieces are owned strings, so they compare directly with what the parse returns.
struct Case {
    std::string_view input;
    Pieces pieces;
    std::string_view why;
};

TEST(ParsePinyin, Segmentation) {
    // The rules show when cuts compete. For fangan, fang + an and fan + gan both have two pieces
    // and no lone vowel, so the longer first piece decides. For xian the one-piece cut beats xi +
    // an. When no syllable fits, as in zhx, the letters come out one by one instead of the parse
    // failing.
    const Case cases[] = {
        {"", {}, "empty input"},
        {"a", {"a"}, "single syllable"},
        {"xian", {"xian"}, "fewer pieces win over xi + an"},
        {"xi'an", {"xi", "'", "an"}, "an apostrophe is an uncovered piece of its own"},
        {"fangan", {"fang", "an"}, "full tie: the longer first piece wins"},
        {"angu", {"an", "gu"}, "fewer lone vowels win over fewer pieces (not ang + u)"},
        {"iu", {"i", "u"}, "lone vowels are valid pieces"},
        {"ng", {"n", "g"}, "letters that fit no syllable"},
        {"lve", {"lv", "e"}, "ü written v"},
        {"nv", {"nv"}, ""},
        {"lue", {"lue"}, "ü written u after l"},
        {"ZhongGuo", {"Zhong", "Guo"}, "matching ignores case, pieces keep it"},
        {"XIAN", {"XIAN"}, ""},
        {"zhx", {"z", "h", "x"}, ""},
        {"zhuangg", {"zhuang", "g"}, "six-letter syllable"},
        {"zhuangzhuang", {"zhuang", "zhuang"}, ""},
        {"nihao", {"ni", "hao"}, ""},
        {"ni3hao", {"ni", "3", "hao"}, "a digit is uncovered"},
        {"123", {"1", "2", "3"}, ""},
        {"中国", {"中", "国"}, "every non-Latin character is its own piece"},
        {"ni中", {"ni", "中"}, ""},
        {"xi'", {"xi", "'"}, ""},
        {"''", {"'", "'"}, ""},
        {"ü", {"ü"}, "ü itself is not a syllable letter"},
        {"Ａ", {"Ａ"}, "full-width letters are not folded"},
        {"xianren", {"xian", "ren"}, ""},
        {"jiangu", {"jian", "gu"}, "the lone-vowel rule again inside a word"},
        {"shuangjiang", {"shuang", "jiang"}, ""},
        {"er", {"er"}, ""},
        {"ai", {"ai"}, "one syllable beats a + i"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_pinyin(c.input), c.pieces) << c.input << " (" << c.why << ")";
    }
}

TEST(ParsePinyin, PiecesJoinBackToTheInput) {
    // Some of these are not valid UTF-8: two bytes that begin no character, a lead byte followed
    // by a plain letter, and a three-byte character cut off after two bytes. The parse must hand
    // such bytes through unchanged, since a dropped or replaced byte would alter what was typed.
    const std::string_view inputs[] = {"woaibeijingtiananmen", "Xi'An2024", "a b", "\xff\xfe", "ni\xe4hao", "zh\xe4\xb8",
                                       "lüe"};
    for (std::string_view in : inputs) {
        std::string joined;
        for (const auto& p : parse_pinyin(in)) {
            // An empty piece would leave the joined text the same, so the comparison below could
            // not notice it.
            EXPECT_FALSE(p.empty()) << in;
            joined += p;
        }
        EXPECT_EQ(joined, in);
    }
}

TEST(SyllableSplits, EverySplitIntoAsManySyllables) {
    struct SplitCase {
        // The pieces field is an exact count, not a maximum: xian with 2 gives xi + an, with 1
        // gives xian. The limit caps how many splits are returned.
        std::string_view input;
        std::size_t pieces;
        std::size_t limit;
        std::vector<Pieces> splits;
        std::string_view why;
    };
    // dangengjia has two cuts into three syllables, because the g can end the first or start the
    // second. With limit 1 the cut whose first piece is longer remains, so the limit cuts an
    // ordered list and does not pick at random.
    const SplitCase cases[] = {
        {"dangengjia", 3, 64, {{"dang", "eng", "jia"}, {"dan", "geng", "jia"}}, "longer first piece first"},
        {"dangengjia", 3, 1, {{"dang", "eng", "jia"}}, "the limit cuts the list"},
        {"dangengjia", 2, 64, {}, "no split into two syllables"},
        {"dangengjia", 3, 0, {}, "limit 0"},
        {"fangan", 2, 64, {{"fang", "an"}, {"fan", "gan"}}, ""},
        {"xian", 2, 64, {{"xi", "an"}}, "other piece counts are not listed"},
        {"xian", 1, 64, {{"xian"}}, ""},
        {"ai", 2, 64, {}, "a lone vowel is no syllable here (a + i)"},
        {"angu", 2, 64, {{"an", "gu"}}, "nor is u in ang + u"},
        {"XiAn", 2, 64, {{"Xi", "An"}}, "matching ignores case, pieces keep it"},
        {"zgr", 3, 64, {}, "letters that fit no syllable"},
        {"xi'an", 2, 64, {}, "an apostrophe fits no syllable"},
        {"", 1, 64, {}, "empty input"},
        {"tanenggou", 3, 64, {{"tan", "eng", "gou"}, {"ta", "neng", "gou"}}, ""},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(syllable_splits(c.input, c.pieces, c.limit), c.splits) << c.input << " " << c.pieces << " (" << c.why << ")";

    // Ten times fangan has 2^10 splits into 20 syllables; the walk stops at the limit, and
    // every split joins back to the input.
    std::string long_input;
    // Each fangan is cut in one of two ways, both of two syllables, so the count of 20 holds
    // whichever way each copy is cut.
    for (int i = 0; i < 10; ++i) long_input += "fangan";
    auto splits = syllable_splits(long_input, 20, 64);
    ASSERT_EQ(splits.size(), 64u);
    // The splits come with the longer first piece first, which is also how the parse breaks a full
    // tie, so the first split equals the parse. This has to be checked before the sort below
    // changes the order.
    EXPECT_EQ(splits.front(), parse_pinyin(long_input));
    for (const Pieces& split : splits) {
        std::string joined;
        for (const auto& piece : split) joined += piece;
        EXPECT_EQ(joined, long_input);
        EXPECT_EQ(split.size(), 20u);
    }
    // Sorting brings equal splits next to each other, which adjacent_find needs in order to see a
    // repeat.
    std::sort(splits.begin(), splits.end());
    EXPECT_EQ(std::adjacent_find(splits.begin(), splits.end()), splits.end()) << "a split listed twice";
}

// The parse finds syllables by walking a tree of their letters: it must know every syllable
// of the list, in either case, and take nothing else for one.
TEST(ParsePinyin, KnowsEverySyllableAndNothingElse) {
    for (std::string_view syllable : valid_syllables()) {
        const std::string s(syllable);
        EXPECT_EQ(parse_pinyin(s), Pieces{s}) << s;
        std::string upper = s;
        // The shift from lower to upper case is right for the letters a to z alone; the
        // ListContent test makes sure that the list holds no other characters.
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        EXPECT_EQ(parse_pinyin(upper), Pieces{upper}) << upper;
        // The lone vowels are left out because syllable_splits does not take them for syllables.
        // The limit of 4 leaves room for a wrong extra split to show itself.
        if (s != "i" && s != "u" && s != "v") {
            EXPECT_EQ(syllable_splits(s, 1, 4), std::vector<Pieces>{Pieces{s}}) << s;
        }
    }
    // Random letters: every piece of more than one character is a syllable, every split
    // is made of syllables.
    std::uint32_t seed = 12345;
    // The seed is fixed, so a failure comes back on each run. Unsigned arithmetic wraps at 2^32 by
    // definition, and the low 8 bits are dropped because they repeat soonest in a generator of
    // this kind.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Besides lower-case letters there are an apostrophe, a capital A and a lone UTF-8 lead byte,
    // so that uncovered pieces, case folding and broken text turn up in the middle of words.
    const std::string letters = "aeiouvngzhcsxqjwyrlmbpdtfk'A\xe4";
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        const std::size_t length = 1 + next() % 14;
        for (std::size_t k = 0; k < length; ++k) input.push_back(letters[next() % letters.size()]);
        for (const std::string& piece : parse_pinyin(input)) {
            std::string lower;
            append_lowercase(piece, lower);
            // A piece of one byte may be an uncovered character, so nothing is asked of it. No
            // valid multi-byte character can form from these letters, so a longer piece has to be
            // a syllable.
            if (piece.size() > 1) {
                EXPECT_TRUE(is_valid_syllable(lower)) << input << ": " << piece;
            }
        }
        for (const Pieces& split : syllable_splits(input, 2, 8)) {
            for (const std::string& piece : split) {
                std::string lower;
                append_lowercase(piece, lower);
                EXPECT_TRUE(is_valid_syllable(lower) && lower != "i" && lower != "u" && lower != "v") << input;
            }
        }
    }
}

TEST(ParsePinyin, SameAnswerOnManyThreadsAtFirstUse) {
    std::vector<std::thread> threads;
    // The vector gets its full size before the threads start, so no element moves while a thread
    // writes. Each thread writes its own element and needs no lock.
    std::vector<Pieces> results(8);
    for (std::size_t t = 0; t < results.size(); ++t) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, t] { results[t] = parse_pinyin("zhongguoren"); });
    }
    // The results may be read only after the joins; before that a thread could still be writing.
    for (auto& th : threads) th.join();
    for (const auto& r : results) EXPECT_EQ(r, (Pieces{"zhong", "guo", "ren"}));
}

TEST(ValidSyllables, ListContent) {
    const auto& set = valid_syllables();
    EXPECT_EQ(set.size(), 414u);  // no entry twice
    std::size_t longest = 0;
    for (std::string_view s : set) {
        longest = std::max(longest, s.size());
        for (char c : s) EXPECT_TRUE(c >= 'a' && c <= 'z') << s;
    }
    // The longest entries are those like zhuang and shuang. The letters were just checked to be
    // ASCII, so the byte size is also the number of letters.
    EXPECT_EQ(longest, 6u);
    for (std::string_view s : {"i", "u", "v", "lv", "nv", "lue", "nue", "er", "zhuang", "shei", "kei", "rua", "den"}) {
        EXPECT_TRUE(is_valid_syllable(s)) << s;
    }
    // The lookup takes a syllable exactly as listed: Zhong fails because of its capital, so text
    // has to be lowercased first, as the random test above does. The ü is known in its v spelling,
    // not as the letter itself.
    for (std::string_view s : {"n", "g", "lü", "ng", "Zhong", "", "yv", "lyu", "biang"}) {
        EXPECT_FALSE(is_valid_syllable(s)) << s;
    }
}

// A syllable dropped from the list, or one added that Mandarin lacks, changes how some
// input is cut; counting the list per initial catches that where a size check cannot
// (one slip each way keeps the total at 414).
TEST(ValidSyllables, HowManyPerInitial) {
    // The counts add up to 414, the size checked above. The empty name stands for syllables that
    // begin with a, e or o, and lone for the single letters i, u and v.
    const std::pair<std::string_view, std::size_t> groups[] = {
        {"", 12},   {"b", 16},  {"p", 17},  {"m", 19},  {"f", 9},   {"d", 23},  {"t", 19},
        {"n", 25},  {"l", 26},  {"g", 19},  {"k", 19},  {"h", 19},  {"j", 14},  {"q", 14},
        {"x", 14},  {"zh", 20}, {"ch", 19}, {"sh", 19}, {"r", 15},  {"z", 17},  {"c", 16},
        {"s", 16},  {"y", 15},  {"w", 9},   {"lone", 3},
    };
    std::map<std::string_view, std::size_t> counted;
    for (std::string_view s : valid_syllables()) {
        // Stays empty for a syllable that starts with a, e or o, such as ang, which then counts in
        // the group with the empty name.
        std::string_view initial;
        // The lone vowels come first, since the last branch would otherwise take i, u and v for
        // initials of their own.
        if (s == "i" || s == "u" || s == "v") {
            initial = "lone";
        } else if (s.size() > 1 && s[1] == 'h' && (s[0] == 'z' || s[0] == 'c' || s[0] == 's')) {
            // The two-letter initials are tested before the single letters, so zhuang counts under
            // zh and not under z.
            initial = s.substr(0, 2);
        } else if (std::string_view("aeo").find(s[0]) == std::string_view::npos) {
            initial = s.substr(0, 1);
        }
        ++counted[initial];
    }
    // Looking up a group that was never counted inserts it with 0, so a missing initial fails
    // here. Afterwards the map holds each listed group, and a larger size can only come from an
    // initial that is not listed.
    for (const auto& [initial, count] : groups) EXPECT_EQ(counted[initial], count) << "initial \"" << initial << "\"";
    EXPECT_EQ(counted.size(), std::size(groups));  // no syllable with another initial

    // The rarer members that a hand-made list tends to lose or invent.
    for (std::string_view s : {"o", "lo", "yo", "ei", "nou", "pou", "dia", "nia", "lia", "zhei", "shei", "kei",
                               "gei", "dei", "zei", "nen", "den", "cen", "sen", "zen", "rua", "chua", "zhua"})
        EXPECT_TRUE(is_valid_syllable(s)) << s;
    for (std::string_view s : {"m", "n", "ng", "hm", "eh", "yai", "lüe", "fiao", "tei", "mui", "ri'", "zhen'"})
        EXPECT_FALSE(is_valid_syllable(s)) << s;
}

TEST(AppendLowercase, FoldsAsciiOnly) {
    // The x already in the string shows that the function appends and does not replace. Ü stays a
    // capital because its bytes lie outside ASCII.
    std::string out = "x";
    append_lowercase("AbZ'Ü中", out);
    EXPECT_EQ(out, "xabz'Ü中");
}

}  // namespace
}  // namespace zelm
