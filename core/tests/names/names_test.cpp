// Name mode: surnames and given-name characters, over the tables a new store is seeded with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "dict/names.h"
#include "support/store_fixture.h"

namespace zelm {
namespace {

using ::testing::ElementsAre;
using testing::FixtureStore;

std::vector<std::string> texts(const std::vector<Candidate>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.text);
    return out;
}

TEST(NameMode, SeededSurnamesAreKnown) {
    FixtureStore fx;
    EXPECT_TRUE(surname_index_contains(fx.store(), "王"));
    EXPECT_TRUE(surname_index_contains(fx.store(), "沈"));
    EXPECT_FALSE(surname_index_contains(fx.store(), "伟"));
    EXPECT_FALSE(surname_index_contains(fx.store(), ""));
}

TEST(NameMode, ExactCodeBeforeLongerCodes) {
    FixtureStore fx;
    // Seeded: gy 玲, gyi 玉; add more under longer codes of gy.
    fx.put_words(fx.store().name_char, "gy", {"玲", "瑜"});
    fx.put_words(fx.store().name_char, "gyaa", {"甲", "乙", "丙"});
    auto list = lookup_name_chars(fx.store(), "gy");
    EXPECT_THAT(texts(list), ElementsAre("玲", "瑜", "玉", "甲", "乙"));
    EXPECT_EQ(list[0], make_candidate("玲", "gy", 900, CandidateSource::name_char()));
    EXPECT_EQ(list[2], make_candidate("玉", "gyi", 800, CandidateSource::name_char()));
    EXPECT_EQ(list[3].code, "gyaa");
    EXPECT_TRUE(lookup_name_chars(fx.store(), "").empty());
    EXPECT_TRUE(lookup_name_chars(fx.store(), "qq").empty());
}

TEST(NameMode, AtMostFifteen) {
    FixtureStore fx;
    for (int i = 0; i < 12; ++i) {
        std::string code = "v" + std::string(1, static_cast<char>('a' + i));
        fx.put_words(fx.store().name_char, code, {"甲", "乙"});
    }
    fx.put_words(fx.store().name_char, "v", {"丁"});
    auto list = lookup_name_chars(fx.store(), "v");
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(list[0].text, "丁");
    EXPECT_EQ(list[14].code, "vg");  // shorter codes first, then key order
}

}  // namespace
}  // namespace zelm
