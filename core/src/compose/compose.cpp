#include "compose/compose.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "dict/lookup.h"
#include "dict/reading_frequency.h"
#include "pinyin/parser.h"
#include "pinyin/reading.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

double log_count(std::uint32_t count) { return std::log(static_cast<double>(std::max<std::uint32_t>(count, 1))); }

std::size_t unconverted(const std::vector<PathItem>& path) {
    return static_cast<std::size_t>(
        std::count_if(path.begin(), path.end(), [](const PathItem& item) { return item.text == item.key; }));
}

// One part between apostrophes: the option taken for it, or none.
struct SegmentChoice {
    std::string text;
    double score = 0.0;
};

std::optional<SegmentChoice> compose_part(std::string_view part, const DictStorage& store, GridCache& grid_cache) {
    // A word the table lists under exactly this pinyin: the table's first word, as the
    // user who typed the apostrophes asked for this very key.
    if (!part.empty()) {
        auto words = words_for_pinyin(store, part);
        if (!words.empty()) return SegmentChoice{words.front().first, log_count(words.front().second)};
    }
    // The part composed on its own, with the same cache; the caller's lock on it is
    // already held, and a part holds no apostrophe, so this goes one level deep only.
    auto composed = compose_pinyin(part, store, 3, grid_cache);
    if (!composed.empty()) return SegmentChoice{composed.front().text, composed.front().score};
    // Last resort: the most frequent character of each syllable.
    SegmentChoice chars;
    for (const std::string& syllable : parse_pinyin(part)) {
        auto top = top_chars_for_reading(syllable, 1);
        if (top.empty()) continue;
        utf8::append(chars.text, top.front().first);
        chars.score += log_count(top.front().second) - 2.0;
    }
    if (chars.text.empty()) return std::nullopt;
    return chars;
}

std::vector<ComposeResult> compose_with_apostrophes(std::string_view input, const DictStorage& store,
                                                    GridCache& grid_cache) {
    ComposeResult result;
    bool any = false;
    for (std::string_view part : split(input, '\'')) {
        result.codes.emplace_back(part);
        auto choice = compose_part(part, store, grid_cache);
        if (!choice) continue;
        any = true;
        result.text += choice->text;
        result.words.push_back(std::move(choice->text));
        result.score += choice->score;
    }
    if (!any) return {};
    return {std::move(result)};
}

// The splits a sentence is sought on: the parser's own first, then, when every piece of
// it is a real syllable, the other splits into as many syllables. The parser breaks ties
// by taking the longer first piece, which knows nothing of words: dangengjia parses as
// dang-eng-jia, while dan-geng-jia reads 但更加.
std::vector<std::vector<std::string>> sentence_splits(std::string_view input, std::vector<std::string> parsed) {
    std::vector<std::vector<std::string>> splits;
    const bool all_syllables = std::all_of(parsed.begin(), parsed.end(), [](const std::string& piece) {
        std::string lower;
        append_lowercase(piece, lower);
        return lower != "i" && lower != "u" && lower != "v" && is_valid_syllable(lower);
    });
    const std::size_t pieces = parsed.size();
    splits.push_back(std::move(parsed));
    if (!all_syllables) return splits;
    for (auto& split : syllable_splits(input, pieces, COMPOSE_SPLITS_MAX)) {
        if (splits.size() == COMPOSE_SPLITS_MAX) break;
        if (split != splits.front()) splits.push_back(std::move(split));
    }
    return splits;
}

std::vector<ComposeResult> compose_syllables(std::string_view input, const DictStorage& store,
                                             GridCache& grid_cache) {
    std::vector<std::string> parsed = parse_pinyin(input);
    if (parsed.size() < 2) return {};
    // The best total over the splits; on a tie the split met first stays.
    std::vector<std::string> syllables;
    std::vector<PathItem> path;
    double best_total = 0.0;
    for (auto& split : sentence_splits(input, std::move(parsed))) {
        double total = 0.0;
        std::vector<PathItem> found = best_reading_path(split, store, grid_cache, false, &total);
        if (found.empty()) continue;
        if (path.empty() || total > best_total) {
            path = std::move(found);
            syllables = std::move(split);
            best_total = total;
        }
    }
    if (path.empty()) return {};

    // Letters that stand for a lone vowel rather than a syllable may stay unconverted
    // without the input being an abbreviation; anything beyond those suggests the user
    // typed initials.
    bool single_letters = false;
    const std::size_t left = unconverted(path);
    const auto vowels = static_cast<std::size_t>(
        std::count_if(input.begin(), input.end(), [](char c) { return c == 'i' || c == 'u' || c == 'v'; }));
    if (left > vowels) {
        std::vector<std::string> letters = utf8::split_chars(input);
        std::vector<PathItem> initials = best_reading_path(letters, store, grid_cache, true);
        if (!initials.empty() && unconverted(initials) < left) {
            path = std::move(initials);
            syllables = std::move(letters);
            single_letters = true;
        }
    }

    ComposeResult result;
    result.single_letters = single_letters;
    result.syllables = std::move(syllables);
    std::uint64_t start = 0;
    for (PathItem& item : path) {
        result.text += item.text;
        result.codes.push_back(without_dashes(item.key));
        result.ranges.emplace_back(start, start + item.span);
        start += item.span;
        // Counts of 0 and 1 add nothing; the slot cost and the user's counts stay out.
        if (item.count > 1) result.score += std::log(static_cast<double>(item.count));
        result.words.push_back(std::move(item.text));
    }
    return {std::move(result)};
}

}  // namespace

std::vector<ComposeResult> compose_pinyin(std::string_view input, const DictStorage& store, std::size_t limit,
                                          GridCache& grid_cache) {
    // The work is done even for limit 0: the option lists it finds stay in the caller's
    // cache for the next key press either way.
    std::vector<ComposeResult> results = input.find('\'') != std::string_view::npos
                                             ? compose_with_apostrophes(input, store, grid_cache)
                                             : compose_syllables(input, store, grid_cache);
    if (results.size() > limit) results.resize(limit);
    return results;
}

ComposeState split_syllables(const ComposeResult& result, std::string_view input) {
    ComposeState state;
    if (!result.syllables.empty())
        state.syllables = result.syllables;
    else
        state.syllables = result.single_letters ? utf8::split_chars(input) : parse_pinyin(input);
    const std::size_t n = std::min({result.words.size(), result.codes.size(), result.ranges.size()});
    state.segments.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        state.segments.push_back(ComposeSegment{result.words[i], result.codes[i], result.ranges[i]});
    state.input = std::string(input);
    state.cursor = 0;
    state.single_letters = result.single_letters;
    return state;
}

}  // namespace zelm
