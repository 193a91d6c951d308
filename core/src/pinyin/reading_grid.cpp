#include "pinyin/reading_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "dict/jianpin.h"
#include "dict/lookup.h"
#include "dict/lookup_memo.h"
#include "dict/lookup_util.h"
#include "dict/storage.h"
#include "dict/usage.h"
#include "pinyin/reading.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm {

std::string grid_cache_key(std::string_view slot_key, bool abbreviation) {
    std::string key;
    if (abbreviation) key = "jp:";
    key += slot_key;
    return key;
}

std::string without_dashes(std::string_view slot_key) {
    std::string out;
    out.reserve(slot_key.size());
    for (char c : slot_key)
        if (c != '-') out.push_back(c);
    return out;
}

double grid_option_score(std::uint32_t count, std::uint32_t user_count) {
    double score = std::log(static_cast<double>(std::max<std::uint32_t>(count, 1))) + GRID_SLOT_COST;
    if (user_count > 0) score += std::log(static_cast<double>(user_count)) + 3.0;
    return score;
}

namespace {

// The grid over `syllables` with option lists from `fill`, which gives them shared.
template <class Fill>
ReadingGrid build_grid(std::span<const std::string> syllables, GridCache& grid_cache, bool abbreviation,
                       const Fill& fill) {
    ReadingGrid grid;
    grid.syllables.assign(syllables.begin(), syllables.end());
    grid.count = syllables.size();
    grid.abbreviation = abbreviation;
    grid.cells.resize(grid.count);

    const std::size_t n = grid.count;
    for (std::size_t u = 0; u < n; ++u) {
        std::string slot_key;
        const std::size_t widest = std::min(GRID_MAX_SPAN, n - u);
        for (std::size_t w = 1; w <= widest; ++w) {
            if (w > 1) slot_key.push_back('-');
            slot_key += syllables[u + w - 1];
            std::string cache_key = grid_cache_key(slot_key, abbreviation);

            GridOptions options;
            if (auto it = grid_cache.find(cache_key); it != grid_cache.end()) {
                options = it->second;
            } else {
                options = fill(abbreviation, slot_key);
                // A syllable nothing can convert stays as typed, so the whole input can
                // always be covered; longer spans without words are simply not offered.
                if (w == 1 && (!options || options->empty()))
                    options = std::make_shared<const std::vector<GridOption>>(
                        std::vector<GridOption>{GridOption{slot_key, GRID_SLOT_COST, 0}});
                if (!options) options = std::make_shared<const std::vector<GridOption>>();
                grid_cache.insert_or_assign(std::move(cache_key), options);
            }
            // A cache entry may have been stored as null by someone else; treat it as empty.
            if (!options || options->empty()) continue;

            GridCell& cell = grid.cells[u];
            cell.slots[w - 1] = GridSlot{slot_key, std::move(options), static_cast<unsigned>(w)};
            cell.max_span = std::max(cell.max_span, static_cast<unsigned>(w));
        }
    }
    return grid;
}

using Entries = std::vector<std::pair<std::string, std::uint32_t>>;

// The options of the entries with their user counts, best first; equal scores keep the
// entries' order.
std::vector<GridOption> scored_options(Entries entries, const std::vector<std::uint32_t>& user_counts) {
    // An abbreviation slot holds up to two thousand words: each is scored once and moved
    // once, into its place in the stable order of the scores.
    std::vector<double> scores(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        scores[i] = grid_option_score(entries[i].second, i < user_counts.size() ? user_counts[i] : 0);
    std::vector<std::uint32_t> order(entries.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return scores[a] > scores[b]; });
    std::vector<GridOption> options;
    options.reserve(entries.size());
    for (std::uint32_t i : order) options.push_back(GridOption{std::move(entries[i].first), scores[i], entries[i].second});
    return options;
}

// The use counts of the joined code for every entry.
std::vector<std::uint32_t> use_counts_of(const DictStorage& store, std::string_view joined, const Entries& entries) {
    if (entries.empty()) return {};
    std::vector<std::string> words;
    words.reserve(entries.size());
    for (const auto& e : entries) words.push_back(e.first);
    auto counts = user_use_counts(store, joined, words);
    counts.resize(entries.size(), 0);
    return counts;
}

// The words the abbreviation index lists under two or more typed letters that their own
// characters can be read with.
Entries initials_entries(const DictStorage& store, const std::string& joined) {
    return words_for_jianpin(store, joined, [&joined](std::string_view word) { return word_matches_initials(word, joined); });
}

// The same with the use counts of the joined code, as fill_reading_grid works them out.
GridOptions initials_options_counted(const DictStorage& store, const std::string& joined) {
    Entries entries = initials_entries(store, joined);
    const auto counts = use_counts_of(store, joined, entries);
    return std::make_shared<const std::vector<GridOption>>(scored_options(std::move(entries), counts));
}

// The options of two or more typed letters read as initials. Every input that ends in a bare
// initial reads all its pairs of letters, each listing up to two thousand words: the list
// as it stands without use counts is kept in the store's lookup memo between inputs, for as
// long as nothing it was read from changes, and handed out as it is while no word has a use
// count under these letters, which is nearly always.
GridOptions initials_options(const DictStorage& store, const std::string& joined) {
    const auto txn_id = lookup_detail::memo_state(store, true);
    if (!txn_id) return initials_options_counted(store, joined);
    std::string key = lookup_detail::memo_key("jg", WordLengthRule{false, 0}, joined);
    GridOptions plain = store.lookup_memo->grid_options(key, store.env, *txn_id);
    if (!plain) {
        lmdb::ReadNotes notes;
        plain = std::make_shared<const std::vector<GridOption>>(scored_options(initials_entries(store, joined), {}));
        store.lookup_memo->keep(std::move(key), store.env, *txn_id, notes.take(), plain);
    }
    if (plain->empty()) return plain;
    if (const auto used = words_with_use_counts(store, joined)) {
        // A word with a use count that the list cannot hold (its characters cannot be read
        // with these initials) changes nothing.
        const bool listed = std::any_of(used->begin(), used->end(), [&](const std::string& word) {
            return word_matches_initials(word, joined) &&
                   std::any_of(plain->begin(), plain->end(), [&](const GridOption& o) { return o.text == word; });
        });
        if (!listed) return plain;
    }
    // A word of the list has been chosen under these letters: the list again, ordered with
    // the counts (equal scores keep the index's order, which the kept list no longer shows).
    return initials_options_counted(store, joined);
}

GridOptions fill_shared(bool abbreviation, std::string_view slot_key, const DictStorage& store) {
    if (abbreviation && slot_key.find('-') != std::string_view::npos)
        return initials_options(store, without_dashes(slot_key));
    return std::make_shared<const std::vector<GridOption>>(fill_reading_grid(abbreviation, slot_key, store));
}

}  // namespace

ReadingGrid build_reading_grid(std::span<const std::string> syllables, GridCache& grid_cache,
                               bool abbreviation, const GridFiller& fill) {
    return build_grid(syllables, grid_cache, abbreviation, [&fill](bool abbr, std::string_view key) {
        return std::make_shared<const std::vector<GridOption>>(fill(abbr, key));
    });
}

std::vector<GridOption> fill_reading_grid(bool abbreviation, std::string_view slot_key,
                                          const DictStorage& store) {
    const std::string joined = without_dashes(slot_key);
    std::vector<std::string> parts;
    for (std::string_view part : split(slot_key, '-')) parts.emplace_back(part);
    const std::size_t syllable_count = parts.size();

    Entries entries;
    auto take_chars = [&entries](auto pairs) {
        for (std::size_t i = 0; i < pairs.size() && i < GRID_CHAR_OPTIONS; ++i)
            entries.emplace_back(utf8::encode(pairs[i].first), pairs[i].second);
    };

    bool no_user_counts = false;  // one syllable or one letter: counts alone decide
    if (abbreviation) {
        if (utf8::char_count(joined) == 1) {
            std::size_t len = 0;
            take_chars(top_chars_for_initial(utf8::decode_at(joined, 0, &len)));
        } else {
            // The index lists every word whose pinyin has these initials; a word only
            // stays when its own characters can be read with them.
            entries = initials_entries(store, joined);
        }
        no_user_counts = joined.size() < 2;
    } else {
        if (syllable_count == 1) {
            auto counted = chars_of_reading_freq(joined);
            if (!counted.empty())
                take_chars(counted);
            else
                take_chars(top_chars_for_reading(joined, GRID_CHAR_OPTIONS));
            no_user_counts = true;
        }
        if (entries.empty()) {
            // The table's key is the pinyin written together, so it also lists words of
            // other splits (xian: 西安 beside 先); keep those that spell these syllables.
            for (auto& [word, count] : words_for_pinyin(store, joined)) {
                if (utf8::char_count(word) != syllable_count) continue;
                if (!word_matches_syllables(word, parts)) continue;
                entries.emplace_back(std::move(word), count);
            }
        }
    }

    const auto user_counts = no_user_counts ? std::vector<std::uint32_t>{} : use_counts_of(store, joined, entries);
    return scored_options(std::move(entries), user_counts);
}

ReadingGrid build_reading_grid(std::span<const std::string> syllables, const DictStorage& store,
                               GridCache& grid_cache, bool abbreviation) {
    return build_grid(syllables, grid_cache, abbreviation,
                      [&store](bool abbr, std::string_view key) { return fill_shared(abbr, key, store); });
}

std::vector<PathItem> search_reading_grid(const ReadingGrid& grid, double* total) {
    const std::size_t n = std::min(grid.count, grid.cells.size());
    if (n == 0) return {};

    // Nodes: 0 is the start, then one per filled slot in order of position and span, then
    // the end. first_node[p] is the number of the first slot node at position p.
    struct Node {
        const GridSlot* slot = nullptr;
        std::size_t position = 0;
        double score = 0.0;
    };
    std::vector<Node> nodes;
    nodes.push_back(Node{});
    std::vector<std::size_t> first_node(n + 1, 0);
    for (std::size_t p = 0; p < n; ++p) {
        first_node[p] = nodes.size();
        for (const auto& slot : grid.cells[p].slots) {
            if (!slot || !slot->options || slot->options->empty() || slot->span == 0) continue;
            nodes.push_back(Node{&*slot, p, slot->options->front().score});
        }
    }
    first_node[n] = nodes.size();
    const std::size_t end = nodes.size();
    nodes.push_back(Node{});

    // Successors in span order: the slots that start where this one stops, or the end.
    auto successors = [&](std::size_t v) -> std::pair<std::size_t, std::size_t> {
        std::size_t next;
        if (v == 0) {
            next = 0;
        } else if (v == end) {
            return {0, 0};
        } else {
            next = nodes[v].position + nodes[v].slot->span;
            if (next == n) return {end, end + 1};
            if (next > n) return {0, 0};  // runs past the input: a dead end
        }
        return {first_node[next], first_node[next + 1]};
    };

    // Depth-first from the start, successors in list order; the reverse of the finishing
    // order is the topological order in which the totals are relaxed. The order matters:
    // it decides which of two equal totals stands.
    std::vector<std::size_t> finished;
    finished.reserve(nodes.size());
    std::vector<char> seen(nodes.size(), 0);
    struct Frame {
        std::size_t node, next, stop;
    };
    std::vector<Frame> stack;
    {
        auto [b, e] = successors(0);
        stack.push_back(Frame{0, b, e});
        seen[0] = 1;
    }
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.stop) {
            std::size_t v = top.next++;
            if (!seen[v]) {
                seen[v] = 1;
                auto [b, e] = successors(v);
                stack.push_back(Frame{v, b, e});
            }
        } else {
            finished.push_back(top.node);
            stack.pop_back();
        }
    }

    const double unreached = -std::numeric_limits<double>::infinity();
    std::vector<double> best(nodes.size(), unreached);
    std::vector<std::size_t> pred(nodes.size(), SIZE_MAX);
    best[0] = 0.0;
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
        const std::size_t u = *it;
        if (best[u] == unreached) continue;
        auto [b, e] = successors(u);
        for (std::size_t v = b; v < e; ++v) {
            const double sum = best[u] + nodes[v].score;
            // Only a strictly larger total replaces: the predecessor relaxed first keeps
            // a tie.
            if (best[v] < sum) {
                best[v] = sum;
                pred[v] = u;
            }
        }
    }

    std::vector<PathItem> path;
    if (pred[end] == SIZE_MAX) return path;
    if (total) *total = best[end];
    for (std::size_t v = pred[end]; v != 0 && v != SIZE_MAX; v = pred[v]) {
        const GridSlot& slot = *nodes[v].slot;
        const GridOption& top = slot.options->front();
        path.push_back(PathItem{top.text, slot.key, slot.span, top.count});
    }
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace zelm
