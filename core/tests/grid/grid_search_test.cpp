// The grid's build and search on option lists given by hand: no store involved, so these
// pin down the covering, caching and tie rules on their own.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "compose/reading_grid.h"

namespace zelm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A filler answering from a fixed table of slot key -> options, recording every key it
// was asked for.
struct TableFiller {
    std::map<std::string, std::vector<GridOption>> table;
    std::vector<std::string> asked;

    GridFiller filler() {
        return [this](bool abbreviation, std::string_view key) {
            asked.push_back((abbreviation ? "jp:" : "") + std::string(key));
            auto it = table.find(std::string(key));
            return it == table.end() ? std::vector<GridOption>{} : it->second;
        };
    }
};

std::vector<std::string> texts_of(const std::vector<PathItem>& path) {
    std::vector<std::string> out;
    for (const auto& item : path) out.push_back(item.text);
    return out;
}

std::vector<std::string> cache_keys(const GridCache& cache) {
    std::vector<std::string> out;
    for (const auto& [k, v] : cache) out.push_back(k);
    return out;
}

TEST(GridOptionScore, CountsAndUserCounts) {
    struct Case {
        std::uint32_t count, user;
        double expected;
    };
    const Case cases[] = {
        {0, 0, -20.46},                            // no count behaves like one
        {1, 0, -20.46},
        {1000, 0, std::log(1000.0) - 20.46},
        {1, 1, -20.46 + 3.0},                      // one use is worth 3 on its own
        {50, 7, std::log(50.0) - 20.46 + std::log(7.0) + 3.0},
        {4294967295u, 0, std::log(4294967295.0) - 20.46},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(grid_option_score(c.count, c.user), c.expected)
            << "count " << c.count << " user " << c.user;
    }
}

TEST(GridCacheKey, AbbreviationKeysArePrefixed) {
    EXPECT_EQ(grid_cache_key("zhong-guo", false), "zhong-guo");
    EXPECT_EQ(grid_cache_key("z-g", true), "jp:z-g");
    EXPECT_EQ(grid_cache_key("z", true), "jp:z");
}

// Two syllables: a word over both and a character for each. The depth-first order
// finishes the chain of single characters first, so the word is relaxed first and keeps
// the end on an equal total; a strictly better chain still wins.
TEST(GridSearch, TieBetweenWordAndCharactersGoesToTheWord) {
    struct Case {
        double word, first, second;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {-20.0, -10.0, -10.0, {"中国"}},        // equal totals: the word
        {-20.5, -10.0, -10.0, {"中", "国"}},    // the chain is better
        {-19.5, -10.0, -10.0, {"中国"}},        // the word is better
    };
    for (const auto& c : cases) {
        TableFiller f;
        f.table["zhong-guo"] = {{"中国", c.word, 9}};
        f.table["zhong"] = {{"中", c.first, 5}};
        f.table["guo"] = {{"国", c.second, 6}};
        GridCache cache;
        std::vector<std::string> syllables{"zhong", "guo"};
        ReadingGrid grid = build_reading_grid(syllables, cache, false, f.filler());
        EXPECT_EQ(texts_of(search_reading_grid(grid)), c.expected) << "word " << c.word;
    }
}

// Three syllables, every covering path totalling the same except the single word over
// all three, which is a little worse. The topological order relaxes the path a+bc before
// ab+c and a+b+c reach the end, so a+bc stands. (A programme that tried the later splits
// of a position first would settle on a+b+c.)
TEST(GridSearch, TopologicalOrderDecidesAmongEqualPaths) {
    TableFiller f;
    f.table["a"] = {{"A", -10.0, 1}};
    f.table["b"] = {{"B", -10.0, 1}};
    f.table["c"] = {{"C", -10.0, 1}};
    f.table["a-b"] = {{"AB", -20.0, 2}};
    f.table["b-c"] = {{"BC", -20.0, 3}};
    f.table["a-b-c"] = {{"ABC", -30.5, 4}};
    GridCache cache;
    std::vector<std::string> syllables{"a", "b", "c"};
    ReadingGrid grid = build_reading_grid(syllables, cache, false, f.filler());
    auto path = search_reading_grid(grid);
    EXPECT_THAT(path, ElementsAre(PathItem{"A", "a", 1, 1}, PathItem{"BC", "b-c", 2, 3}));
}

// In a grid whose every position has a one-syllable slot, the depth-first order meets
// the slots that end at one place in order of position; a grid without one there shows
// the depth-first order itself. Positions 0-3; slots a, ab, bc, c, cd, d (no slot of one
// syllable at position 1). The search goes start, a, bc, d, end first, so ab and what
// follows it are relaxed before a and bc: ab+c reaches d before a+bc does and keeps it
// on the equal total. Taking the slots in order of position instead would give a+bc+d.
TEST(GridSearch, DepthFirstOrderDecidesWhereItDiffersFromPositionOrder) {
    ReadingGrid grid;
    grid.syllables = {"a", "b", "c", "d"};
    grid.count = 4;
    grid.cells.resize(4);
    auto put = [&grid](std::size_t position, std::string key, std::string text, double score) {
        const auto span = static_cast<unsigned>(std::count(key.begin(), key.end(), '-') + 1);
        auto options = std::make_shared<const std::vector<GridOption>>(
            std::vector<GridOption>{{std::move(text), score, span}});
        GridCell& cell = grid.cells[position];
        cell.slots[span - 1] = GridSlot{std::move(key), std::move(options), span};
        cell.max_span = std::max(cell.max_span, span);
    };
    put(0, "a", "A", -10.0);
    put(0, "a-b", "AB", -20.0);
    put(1, "b-c", "BC", -20.0);
    put(2, "c", "C", -10.0);
    put(2, "c-d", "CD", -20.5);  // ab+cd is a little worse than the other two paths
    put(3, "d", "D", -10.0);
    EXPECT_THAT(search_reading_grid(grid),
                ElementsAre(PathItem{"AB", "a-b", 2, 2}, PathItem{"C", "c", 1, 1}, PathItem{"D", "d", 1, 1}));

    // Made strictly better, a+bc+d wins: the tie rule decides only equal totals.
    put(1, "b-c", "BC", -19.5);
    EXPECT_THAT(texts_of(search_reading_grid(grid)), ElementsAre("A", "BC", "D"));
}

// Grids built over syllables have a slot of one syllable at every position; their search
// takes the path the depth-first order gives without walking it. A slot that runs past the
// last syllable makes a grid that only the walk itself can search, and changes nothing
// else: it leads nowhere, and the order in which the walk meets the other slots stays. So
// the two answers must agree, on grids whose scores tie in many ways.
TEST(GridSearch, GridsWithEverySingleSyllableSearchAsTheDepthFirstOrderDoes) {
    std::mt19937 random(20240607);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = 1 + static_cast<std::size_t>(below(12));
        ReadingGrid grid;
        grid.count = n;
        grid.cells.resize(n);
        for (std::size_t u = 0; u < n; ++u) {
            grid.syllables.push_back("s" + std::to_string(u));
            for (std::size_t w = 1; w <= GRID_MAX_SPAN && u + w <= n; ++w) {
                if (w > 1 && below(3) == 0) continue;
                // Scores of whole tens per syllable, some a half better or worse, so that
                // many paths tie.
                const double score = -10.0 * static_cast<double>(w) + 0.5 * (below(5) == 0) - 0.5 * (below(5) == 0);
                const std::string key = "k" + std::to_string(u) + "_" + std::to_string(w);
                auto options = std::make_shared<const std::vector<GridOption>>(
                    std::vector<GridOption>{{"T" + key, score, static_cast<std::uint32_t>(u * 10 + w)}});
                grid.cells[u].slots[w - 1] = GridSlot{key, std::move(options), static_cast<unsigned>(w)};
                grid.cells[u].max_span = static_cast<unsigned>(w);
            }
        }
        double total = 0.0;
        const auto path = search_reading_grid(grid, &total);

        ReadingGrid walked = grid;
        auto past_end = std::make_shared<const std::vector<GridOption>>(std::vector<GridOption>{{"X", 100.0, 1}});
        walked.cells[n - 1].slots[1] = GridSlot{"past", std::move(past_end), 2};
        double walked_total = 0.0;
        EXPECT_EQ(search_reading_grid(walked, &walked_total), path) << "round " << round;
        EXPECT_EQ(walked_total, total) << "round " << round;
        ASSERT_FALSE(path.empty());
    }
}

TEST(GridSearch, PathTakesEachSlotsBestOptionInInputOrder) {
    TableFiller f;
    f.table["ni"] = {{"你", -12.0, 300}, {"尼", -14.0, 20}};
    f.table["hao"] = {{"好", -12.5, 200}};
    f.table["ma"] = {{"吗", -13.0, 100}};
    f.table["ni-hao"] = {{"你好", -15.0, 800}, {"拟好", -19.0, 2}};
    GridCache cache;
    std::vector<std::string> syllables{"ni", "hao", "ma"};
    ReadingGrid grid = build_reading_grid(syllables, cache, false, f.filler());
    EXPECT_THAT(search_reading_grid(grid),
                ElementsAre(PathItem{"你好", "ni-hao", 2, 800}, PathItem{"吗", "ma", 1, 100}));
}

TEST(GridBuild, FallbackOnlyForSingleSyllables) {
    TableFiller f;  // knows nothing
    GridCache cache;
    std::vector<std::string> syllables{"xx", "yy"};
    ReadingGrid grid = build_reading_grid(syllables, cache, false, f.filler());

    ASSERT_EQ(grid.cells.size(), 2u);
    EXPECT_EQ(grid.count, 2u);
    for (std::size_t u = 0; u < 2; ++u) {
        const GridCell& cell = grid.cells[u];
        EXPECT_EQ(cell.max_span, 1u);
        ASSERT_TRUE(cell.slots[0].has_value());
        EXPECT_THAT(*cell.slots[0]->options, ElementsAre(GridOption{syllables[u], -20.46, 0}));
        for (std::size_t s = 1; s < GRID_MAX_SPAN; ++s) EXPECT_FALSE(cell.slots[s].has_value());
    }
    // The span of two gets no fallback, but its empty list is remembered.
    ASSERT_TRUE(cache.contains("xx-yy"));
    ASSERT_NE(cache.at("xx-yy"), nullptr);
    EXPECT_THAT(*cache.at("xx-yy"), IsEmpty());
    EXPECT_THAT(texts_of(search_reading_grid(grid)), ElementsAre("xx", "yy"));
}

TEST(GridBuild, SecondGridTakesEveryListFromTheCache) {
    TableFiller f;
    f.table["ni"] = {{"你", -12.0, 300}};
    f.table["ni-hao"] = {{"你好", -15.0, 800}};
    f.table["ma"] = {{"吗", -13.0, 100}};
    GridCache cache;
    std::vector<std::string> syllables{"ni", "hao", "ma"};
    ReadingGrid first = build_reading_grid(syllables, cache, false, f.filler());
    EXPECT_THAT(f.asked, ElementsAre("ni", "ni-hao", "ni-hao-ma", "hao", "hao-ma", "ma"));
    EXPECT_THAT(cache_keys(cache), UnorderedElementsAre("ni", "ni-hao", "ni-hao-ma", "hao", "hao-ma", "ma"));

    f.asked.clear();
    // Whatever the source says now is not seen: the spans found empty before stay empty
    // without being asked again.
    f.table.clear();
    f.table["hao-ma"] = {{"好吗", -1.0, 50}};
    ReadingGrid second = build_reading_grid(syllables, cache, false, f.filler());
    EXPECT_THAT(f.asked, IsEmpty());
    EXPECT_FALSE(second.cells[1].slots[1].has_value());
    // The very same lists, shared rather than copied.
    EXPECT_EQ(second.cells[0].slots[1]->options.get(), first.cells[0].slots[1]->options.get());
    EXPECT_EQ(second.cells[0].slots[1]->options.get(), cache.at("ni-hao").get());
    EXPECT_THAT(texts_of(search_reading_grid(second)), ElementsAre("你好", "吗"));
}

TEST(GridBuild, AbbreviationKeysNeverMeetSyllableKeys) {
    TableFiller f;
    f.table["z-g"] = {{"中国", -15.0, 800}};
    GridCache cache;
    std::vector<std::string> letters{"z", "g"};
    ReadingGrid abbreviated = build_reading_grid(letters, cache, true, f.filler());
    EXPECT_TRUE(abbreviated.abbreviation);
    EXPECT_THAT(cache_keys(cache), UnorderedElementsAre("jp:z", "jp:z-g", "jp:g"));
    EXPECT_THAT(texts_of(search_reading_grid(abbreviated)), ElementsAre("中国"));
    // The slot keys themselves stay the letters joined by "-".
    EXPECT_EQ(abbreviated.cells[0].slots[1]->key, "z-g");

    f.asked.clear();
    ReadingGrid normal = build_reading_grid(letters, cache, false, f.filler());
    EXPECT_THAT(f.asked, ElementsAre("z", "z-g", "g"));
    EXPECT_THAT(cache_keys(cache),
                UnorderedElementsAre("jp:z", "jp:z-g", "jp:g", "z", "z-g", "g"));
}

TEST(GridBuild, SpansStopAtEight) {
    TableFiller f;
    std::vector<std::string> syllables;
    for (int i = 0; i < 9; ++i) syllables.push_back(std::string(1, static_cast<char>('a' + i)));
    // A word for every span, each a little worse per syllable than the characters, so the
    // search cannot take one covering slot.
    for (std::size_t u = 0; u < 9; ++u) {
        std::string k;
        for (std::size_t w = 1; u + w <= 9; ++w) {
            if (w > 1) k += "-";
            k += syllables[u + w - 1];
            f.table[k] = {{"W" + k, -10.0 * static_cast<double>(w) - 0.5, 1}};
        }
    }
    GridCache cache;
    ReadingGrid grid = build_reading_grid(syllables, cache, false, f.filler());
    for (const auto& asked : f.asked)
        EXPECT_LE(std::count(asked.begin(), asked.end(), '-'), 7) << asked;
    EXPECT_FALSE(cache.contains("a-b-c-d-e-f-g-h-i"));
    EXPECT_TRUE(cache.contains("a-b-c-d-e-f-g-h"));
    EXPECT_TRUE(cache.contains("b-c-d-e-f-g-h-i"));
    EXPECT_EQ(grid.cells[0].max_span, 8u);
    EXPECT_EQ(grid.cells[1].max_span, 8u);
    EXPECT_EQ(grid.cells[2].max_span, 7u);
    EXPECT_EQ(grid.cells[8].max_span, 1u);

    auto path = search_reading_grid(grid);
    unsigned covered = 0;
    for (const auto& item : path) covered += item.span;
    EXPECT_EQ(covered, 9u);
}

TEST(GridSearch, EmptyAndUncoverableGrids) {
    GridCache cache;
    TableFiller f;
    ReadingGrid empty = build_reading_grid(std::vector<std::string>{}, cache, false, f.filler());
    EXPECT_EQ(empty.count, 0u);
    EXPECT_THAT(empty.cells, IsEmpty());
    EXPECT_THAT(search_reading_grid(empty), IsEmpty());
    EXPECT_THAT(f.asked, IsEmpty());

    // A grid made by hand whose second position has no slot cannot be covered.
    ReadingGrid holed;
    holed.syllables = {"a", "b"};
    holed.count = 2;
    holed.cells.resize(2);
    auto opts = std::make_shared<const std::vector<GridOption>>(std::vector<GridOption>{{"A", -1.0, 1}});
    holed.cells[0].slots[0] = GridSlot{"a", opts, 1};
    holed.cells[0].max_span = 1;
    EXPECT_THAT(search_reading_grid(holed), IsEmpty());
}

}  // namespace
}  // namespace zelm
