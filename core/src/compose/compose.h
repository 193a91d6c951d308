#pragma once
// Sentence composition: a whole typed pinyin input turned into one sentence. The reading
// grid finds the best covering sequence of words and characters over each split of the
// input into as many syllables as the parser's split has (at most COMPOSE_SPLITS_MAX of
// them); the best total wins. When too much stays unconverted, every typed letter is tried
// as an initial instead. Inputs with apostrophes are composed part by part, each part
// keeping the bounds the user typed.
//
// The candidate engine offers the result as its sentence candidate and keeps a
// ComposeState (split_syllables) to let the user walk through the pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/reading_grid.h"

namespace zelm {

struct DictStorage;

using SyllableRange = std::pair<std::uint64_t, std::uint64_t>;  // [start, end)

// Most splits of one input that a composition tries.
inline constexpr std::size_t COMPOSE_SPLITS_MAX = 64;

struct ComposeResult {
    std::string text;                // the composed sentence
    std::vector<std::string> words;  // the pieces of `text`, in order
    // Without apostrophes: each piece's pinyin (or letters); with apostrophes: the
    // apostrophe-separated parts of the input as typed, those that gave nothing included.
    std::vector<std::string> codes;
    // Without apostrophes: the syllables each piece covers (characters of the input when
    // `single_letters` is set); with apostrophes: empty.
    std::vector<SyllableRange> ranges;
    double score = 0.0;
    bool single_letters = false;  // found by reading every typed letter as an initial
    // Without apostrophes: the syllables (or letters) the `ranges` count, which is the split
    // of the input the sentence was found on; with apostrophes: empty.
    std::vector<std::string> syllables;
    friend bool operator==(const ComposeResult&, const ComposeResult&) = default;
};

struct ComposeSegment {
    std::string word;
    std::string code;
    SyllableRange range;
    friend bool operator==(const ComposeSegment&, const ComposeSegment&) = default;
};

struct ComposeState {
    std::vector<std::string> syllables;
    std::vector<ComposeSegment> segments;
    std::string input;
    std::uint64_t cursor = 0;
    bool single_letters = false;
};

// At most one result (and at most `limit`). `grid_cache` is the caller's, used under the
// lock the caller holds for the whole call; the call never locks anything itself, also
// not for the parts of an input with apostrophes, which are composed with the same map.
std::vector<ComposeResult> compose_pinyin(std::string_view input, const DictStorage& store,
                                          std::size_t limit, GridCache& grid_cache);

// The composition state for a result of compose_pinyin over `input`: its syllables are the
// result's own, or else (a result made elsewhere) the input's characters for one found by
// initials and the parser's split for any other.
ComposeState split_syllables(const ComposeResult& result, std::string_view input);

}  // namespace zelm
