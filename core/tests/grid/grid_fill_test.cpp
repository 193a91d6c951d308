// Filling slots from the reading tables and a real store: which source each kind of slot
// reads, which words are kept, and how user counts move an option up.
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "compose/compose_fixture.h"
#include "dict/encoding.h"
#include "util/utf8.h"
#include "compose/reading_grid.h"

namespace zelm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ComposeStore;

class GridFill : public ::testing::Test {
protected:
    void SetUp() override {
        testing::install_compose_readings();
        fixture.fill();
    }
    std::vector<GridOption> fill(bool abbreviation, std::string_view key) {
        return fill_reading_grid(abbreviation, key, fixture.store());
    }
    static GridOption opt(std::string text, std::uint32_t count, std::uint32_t user = 0) {
        return GridOption{std::move(text), grid_option_score(count, user), count};
    }
    ComposeStore fixture;
};

TEST_F(GridFill, SingleSyllableTakesTheReadingCountsWithoutUserCounts) {
    fixture.put_use("zhong", "钟", 50);  // not asked for single syllables
    EXPECT_THAT(fill(false, "zhong"), ElementsAre(opt("中", 9000), opt("种", 3000), opt("钟", 700)));
}

TEST_F(GridFill, SingleSyllableWithoutCountsTakesTheDefaultReadings) {
    // 昂 has no line in the reading-frequency text; its frequency comes from the store,
    // which has none for it.
    EXPECT_THAT(fill(false, "ang"), ElementsAre(opt("昂", 1)));
}

TEST_F(GridFill, SingleSyllableUnknownToTheTablesReadsTheStore) {
    fixture.put_use("zhei", "这", 9);  // still a single syllable: no user counts
    EXPECT_THAT(fill(false, "zhei"), ElementsAre(opt("这", 15000)));
}

TEST_F(GridFill, WordsMustSpellTheSyllables) {
    // zhongguo also lists a three-character word; women also lists 你好.
    EXPECT_THAT(fill(false, "zhong-guo"), ElementsAre(opt("中国", 60000), opt("种过", 1)));
    EXPECT_THAT(fill(false, "wo-men"), ElementsAre(opt("我们", 80000)));
    EXPECT_THAT(fill(false, "zhong-guo-ren"), ElementsAre(opt("中国人", 20000)));
    EXPECT_THAT(fill(false, "ren-zhong"), IsEmpty());
}

TEST_F(GridFill, UserCountsOfTheJoinedCodeRaiseAWord) {
    fixture.put_use("zhongguo", "种过", 3);
    fixture.put_use("zhong-guo", "中国", 99);  // the code is written without "-"
    auto options = fill(false, "zhong-guo");
    EXPECT_THAT(options, ElementsAre(opt("中国", 60000), opt("种过", 1, 3)));
    EXPECT_DOUBLE_EQ(options[1].score, -20.46 + std::log(3.0) + 3.0);

    // Enough use puts the rarer word first.
    fixture.put_use("zhongguo", "种过", 200000);
    EXPECT_THAT(fill(false, "zhong-guo"), ElementsAre(opt("种过", 1, 200000), opt("中国", 60000)));
}

TEST_F(GridFill, EqualScoresKeepTheStoresOrder) {
    fixture.put(fixture.store().pinyin, "shengchang", "生长\t生场");
    // Neither word has a static frequency: both count 1 and keep the table's order.
    EXPECT_THAT(fill(false, "sheng-chang"), ElementsAre(opt("生长", 1), opt("生场", 1)));
}

TEST_F(GridFill, OneLetterTakesTheInitialsTopCharacters) {
    fixture.put_use("z", "钟", 5);  // one letter: no user counts
    EXPECT_THAT(fill(true, "z"),
                ElementsAre(opt("这", 15000), opt("中", 9000), opt("种", 3000), opt("钟", 700), opt("长", 600)));
    EXPECT_THAT(fill(true, "q"), IsEmpty());
}

// Readings with 35 characters: a single syllable or letter offers the 30 most frequent,
// whichever table it reads.
TEST_F(GridFill, SingleCharacterSlotsOfferThirtyCharacters) {
    using testing::MANY_CHARS;
    // Of the kou characters only the last one has a static frequency; the others count 1
    // and keep code-point order.
    const char32_t favourite = testing::MANY_KOU_FIRST + MANY_CHARS - 1;
    fixture.put(fixture.store().freq_db, utf8::encode(favourite), encode_u32(500));

    std::vector<GridOption> most_frequent_ka;  // counts rise with the code point
    for (std::uint32_t i = MANY_CHARS; i-- > MANY_CHARS - 30;)
        most_frequent_ka.push_back(
            opt(utf8::encode(testing::MANY_KA_FIRST + i), testing::MANY_KA_BASE_COUNT + i));
    std::vector<GridOption> first_kou{opt(utf8::encode(favourite), 500)};
    for (std::uint32_t i = 0; first_kou.size() < 30; ++i)
        first_kou.push_back(opt(utf8::encode(testing::MANY_KOU_FIRST + i), 1));

    struct Case {
        bool abbreviation;
        std::string key;
        const std::vector<GridOption>& expected;
    };
    const Case cases[] = {
        {false, "ka", most_frequent_ka},  // reading counts
        {true, "k", most_frequent_ka},    // an initial's top characters
        {false, "kou", first_kou},        // default readings, frequencies from the store
    };
    for (const auto& c : cases) EXPECT_EQ(fill(c.abbreviation, c.key), c.expected) << c.key;
}

TEST_F(GridFill, LettersTakeTheAbbreviationIndexFilteredByInitials) {
    // zg lists 中国, 中国人 (three characters) and 种过 (过 has no reading at all).
    EXPECT_THAT(fill(true, "z-g"), ElementsAre(opt("中国", 60000)));
    // wm lists 我们 and 你好 (from the women key), which cannot be read w-m.
    EXPECT_THAT(fill(true, "w-m"), ElementsAre(opt("我们", 80000)));
    EXPECT_THAT(fill(true, "z-g-r"), ElementsAre(opt("中国人", 20000)));

    fixture.put_use("zg", "中国", 4);
    EXPECT_THAT(fill(true, "z-g"), ElementsAre(opt("中国", 60000, 4)));
}

// The lists of typed letters read as initials outlive the input (the grid cache is emptied
// with it): the next input gets the same list, without reading it again, for as long as
// what it was read from stands; a use count under the letters orders it anew.
TEST_F(GridFill, InitialsListsOutliveTheInputWhileTheStoreStays) {
    const std::vector<std::string> letters{"z", "g", "w", "m"};
    auto initials = [&](std::size_t at, std::size_t span) {
        GridCache fresh;  // a new input
        const ReadingGrid grid = build_reading_grid(letters, fixture.store(), fresh, true);
        return grid.cells[at].slots[span - 1] ? grid.cells[at].slots[span - 1]->options : GridOptions{};
    };
    const GridOptions zg = initials(0, 2);
    ASSERT_TRUE(zg);
    EXPECT_THAT(*zg, ElementsAre(opt("中国", 60000)));
    EXPECT_EQ(initials(0, 2).get(), zg.get());
    EXPECT_EQ(initials(1, 2), nullptr);  // g-w lists nothing

    // A use count under other letters, or for a word the list does not hold, changes nothing.
    fixture.put_use("wm", "我们", 2);
    fixture.put_use("zg", "这个", 4);
    EXPECT_EQ(initials(0, 2).get(), zg.get());
    EXPECT_THAT(*initials(2, 2), ElementsAre(opt("我们", 80000, 2)));
    EXPECT_EQ(*initials(2, 2), fill(true, "w-m"));

    // A new static frequency of a listed word is read again.
    fixture.put(fixture.store().freq_db, "中国", encode_u32(70000));
    EXPECT_THAT(*initials(0, 2), ElementsAre(opt("中国", 70000)));
    // So is a word the index now lists.
    fixture.put(fixture.store().jianpin, "zg", "中国\t这个");
    fixture.put(fixture.store().freq_db, "这个", encode_u32(90000));
    EXPECT_THAT(*initials(0, 2), ElementsAre(opt("这个", 90000, 4), opt("中国", 70000)));
}

TEST_F(GridFill, StoreBackedGridAndItsCache) {
    GridCache cache;
    std::vector<std::string> syllables{"zhong", "guo", "xx"};
    ReadingGrid grid = build_reading_grid(syllables, fixture.store(), cache, false);
    EXPECT_THAT(*grid.cells[2].slots[0]->options, ElementsAre(GridOption{"xx", -20.46, 0}));
    ASSERT_TRUE(cache.contains("guo-xx"));
    EXPECT_THAT(*cache.at("guo-xx"), IsEmpty());
    auto path = search_reading_grid(grid);
    EXPECT_THAT(path, ElementsAre(PathItem{"中国", "zhong-guo", 2, 60000}, PathItem{"xx", "xx", 1, 0}));

    // A second grid over the same syllables with an empty store gives the same options:
    // every list came from the cache.
    ComposeStore empty("empty");
    ReadingGrid again = build_reading_grid(syllables, empty.store(), cache, false);
    EXPECT_EQ(search_reading_grid(again), path);
    EXPECT_EQ(again.cells[0].slots[1]->options.get(), grid.cells[0].slots[1]->options.get());
}

}  // namespace
}  // namespace zelm
