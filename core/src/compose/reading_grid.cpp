#include "compose/reading_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "dict/jianpin.h"
#include "dict/lookup.h"
#include "dict/lookup_memo.h"
#include "dict/lookup_util.h"
#include "dict/reading_frequency.h"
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

using Entries = std::vector<std::pair<std::string, std::uint32_t>>;

// The store reads of one grid. Its slots read in one read transaction, opened at the first
// slot that needs the store, and the tables of spans (pinyin keys, abbreviations) are asked
// through one cursor each: a seek to a span's letters tells both whether they are a key and
// whether any longer key begins with them, which decides for every longer span at once.
class GridReads {
public:
    explicit GridReads(const DictStorage& store) : store_(store) {}
    GridReads(const GridReads&) = delete;
    GridReads& operator=(const GridReads&) = delete;

    const DictStorage& store() const { return store_; }

    // The transaction, or null when the store cannot be read.
    const lmdb::Txn* txn() {
        if (!opened_) {
            opened_ = true;
            if (auto t = store_.env.begin_read()) txn_.emplace(std::move(*t));
        }
        return txn_ ? &*txn_ : nullptr;
    }

    const PreheatCache* preheat() {
        if (!preheat_) preheat_ = preheat_cache_to_read();
        return preheat_.get();
    }

    // What a table holds at some letters.
    struct Spot {
        std::optional<std::string_view> value;  // the value when the letters are a key
        bool longer = true;                     // a longer key may begin with them (true when unknown)
    };

    Spot seek(const lmdb::Db& table, std::string_view joined) {
        Spot spot;
        const lmdb::Txn* t = txn();
        if (!t) return spot;
        std::optional<lmdb::Cursor>& cursor = &table == &store_.jianpin ? jianpin_ : pinyin_;
        if (!cursor) {
            if (auto c = t->cursor(table)) cursor.emplace(std::move(*c));
        }
        if (!cursor) {
            // Without a cursor the key alone is read, as a lookup of its own would.
            if (auto v = t->get(table, joined); v && v->has_value()) spot.value = **v;
            return spot;
        }
        auto found = cursor->seek(joined);
        if (!found) return spot;
        if (!found->has_value()) {
            spot.longer = false;
            return spot;
        }
        if ((*found)->key != joined) {
            spot.longer = (*found)->key.starts_with(joined);
            return spot;
        }
        spot.value = (*found)->value;
        if (auto after = cursor->next()) spot.longer = after->has_value() && (*after)->key.starts_with(joined);
        return spot;
    }

private:
    const DictStorage& store_;
    bool opened_ = false;
    std::optional<lmdb::ReadTxn> txn_;
    std::optional<lmdb::Cursor> pinyin_;
    std::optional<lmdb::Cursor> jianpin_;
    std::shared_ptr<const PreheatCache> preheat_;
};

// A slot's option list as worked out, and whether a longer span starting at the same
// syllable can have any option.
struct FilledSlot {
    GridOptions options;
    bool longer = true;
};

// The cache entry of a span whose letters begin no key of the table it is looked up in: it
// is empty, and so is every longer span at the same start, whose letters begin with its
// own. A grid that meets it looks no further at that start, on this key press and on the
// next ones of the same input.
const GridOptions& dead_end_options() {
    static const GridOptions empty = std::make_shared<const std::vector<GridOption>>();
    return empty;
}

// Whether the cache holds the dead end under `cache_key` without its last byte (the key is
// given back as it came).
bool shorter_is_dead_end(const GridCache& grid_cache, std::string& cache_key) {
    const char last = cache_key.back();
    cache_key.pop_back();
    const auto it = grid_cache.find(cache_key);
    cache_key.push_back(last);
    return it != grid_cache.end() && it->second == dead_end_options();
}

// The slots of a grid by start and span, each the very list the cache holds (no slot key,
// no copy): what the search needs. The cache only gains entries while a composition runs,
// and its entries stay where they are, so the places stay good until it ends.
struct SlotLists {
    std::size_t count = 0;
    std::vector<const GridOptions*> lists;  // count * GRID_MAX_SPAN; null: no option

    const GridOptions* at(std::size_t u, std::size_t w) const { return lists[u * GRID_MAX_SPAN + w - 1]; }
};

// The option lists of every slot over `syllables`, from the cache or else from `fill`.
template <class Fill>
SlotLists collect_slot_lists(std::span<const std::string> syllables, GridCache& grid_cache, bool abbreviation,
                             const Fill& fill) {
    const std::size_t n = syllables.size();
    SlotLists out;
    out.count = n;
    out.lists.assign(n * GRID_MAX_SPAN, nullptr);
    const std::string_view key_prefix = abbreviation ? std::string_view("jp:") : std::string_view();
    // A syllable holding a dash (a piece of its own that no syllable covers) would make the
    // slot key split into other parts than the syllables: such a grid has its slots' parts
    // worked out from their keys.
    const bool plain = std::none_of(syllables.begin(), syllables.end(),
                                    [](const std::string& s) { return s.find('-') != std::string::npos; });
    std::string cache_key;
    std::string joined;
    for (std::size_t u = 0; u < n; ++u) {
        cache_key.assign(key_prefix);
        joined.clear();
        const std::size_t widest = std::min(GRID_MAX_SPAN, n - u);
        // From span `from` (whose key `cache_key` holds) on no span at u has an option: each
        // gets the dead end in the cache (an entry already there stays), so that the grids of
        // the next key presses look no further.
        auto mark_dead_from = [&](std::size_t from) {
            grid_cache.try_emplace(cache_key, dead_end_options());
            for (std::size_t w = from + 1; w <= widest; ++w) {
                cache_key.push_back('-');
                cache_key += syllables[u + w - 1];
                grid_cache.try_emplace(cache_key, dead_end_options());
            }
        };
        for (std::size_t w = 1; w <= widest; ++w) {
            const std::string& syllable = syllables[u + w - 1];
            if (w > 1) cache_key.push_back('-');
            cache_key += syllable;
            if (plain) joined += syllable;
            const std::string_view slot_key = std::string_view(cache_key).substr(key_prefix.size());

            const GridOptions* options = nullptr;
            if (auto it = grid_cache.find(cache_key); it != grid_cache.end()) {
                if (it->second == dead_end_options()) break;
                options = &it->second;
            } else if (w > 1 && plain && syllable.size() > 1 && shorter_is_dead_end(grid_cache, cache_key)) {
                // The same span a letter ago, while its last syllable was being typed,
                // began no key: nor does this one, which begins with its letters.
                mark_dead_from(w);
                break;
            } else {
                FilledSlot filled = plain ? fill(abbreviation, slot_key, joined, syllables.subspan(u, w))
                                          : fill(abbreviation, slot_key);
                // A syllable nothing can convert stays as typed, so the whole input can
                // always be covered; longer spans without words are simply not offered.
                if (w == 1 && (!filled.options || filled.options->empty()))
                    filled.options = std::make_shared<const std::vector<GridOption>>(
                        std::vector<GridOption>{GridOption{std::string(slot_key), GRID_SLOT_COST, 0}});
                if (!filled.options) filled.options = std::make_shared<const std::vector<GridOption>>();
                if (filled.options == dead_end_options()) {
                    mark_dead_from(w);
                    break;
                }
                options = &grid_cache.insert_or_assign(cache_key, std::move(filled.options)).first->second;
                if (!filled.longer) {
                    if (!(*options)->empty()) out.lists[u * GRID_MAX_SPAN + w - 1] = options;
                    if (w < widest) {
                        cache_key.push_back('-');
                        cache_key += syllables[u + w];
                        mark_dead_from(w + 1);
                    }
                    break;
                }
            }
            // A cache entry may have been stored as null by someone else; treat it as empty.
            if (*options && !(*options)->empty()) out.lists[u * GRID_MAX_SPAN + w - 1] = options;
        }
    }
    return out;
}

// The slot key of the span of `w` syllables at `u`.
std::string slot_key_of(std::span<const std::string> syllables, std::size_t u, std::size_t w) {
    std::string key;
    for (std::size_t i = u; i < u + w; ++i) {
        if (i > u) key.push_back('-');
        key += syllables[i];
    }
    return key;
}

// The grid over `syllables` with option lists from `fill`.
template <class Fill>
ReadingGrid build_grid(std::span<const std::string> syllables, GridCache& grid_cache, bool abbreviation,
                       const Fill& fill) {
    const SlotLists lists = collect_slot_lists(syllables, grid_cache, abbreviation, fill);
    ReadingGrid grid;
    grid.syllables.assign(syllables.begin(), syllables.end());
    grid.count = syllables.size();
    grid.abbreviation = abbreviation;
    grid.cells.resize(grid.count);
    for (std::size_t u = 0; u < grid.count; ++u) {
        GridCell& cell = grid.cells[u];
        for (std::size_t w = 1; w <= GRID_MAX_SPAN && u + w <= grid.count; ++w) {
            // The slot shares the cache's own list object.
            if (const GridOptions* options = lists.at(u, w)) {
                cell.slots[w - 1] = GridSlot{slot_key_of(syllables, u, w), *options, static_cast<unsigned>(w)};
                cell.max_span = static_cast<unsigned>(w);
            }
        }
    }
    return grid;
}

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

std::vector<std::string> words_of(const Entries& entries) {
    std::vector<std::string> words;
    words.reserve(entries.size());
    for (const auto& e : entries) words.push_back(e.first);
    return words;
}

// The use counts of the joined code for every entry.
std::vector<std::uint32_t> use_counts_of(const DictStorage& store, std::string_view joined, const Entries& entries) {
    if (entries.empty()) return {};
    auto counts = user_use_counts(store, joined, words_of(entries));
    counts.resize(entries.size(), 0);
    return counts;
}

// The same read in the grid's transaction.
std::vector<std::uint32_t> use_counts_of(GridReads& reads, std::string_view joined, const Entries& entries) {
    if (entries.empty()) return {};
    const lmdb::Txn* txn = reads.txn();
    if (!txn) return use_counts_of(reads.store(), joined, entries);
    auto counts = user_use_counts(reads.store(), *txn, joined, words_of(entries));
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

// The words of a pinyin key's stored value that spell the span's syllables (one character
// per syllable, each read as its syllable), in stored order, with their static frequencies.
// The table's key is the pinyin written together, so it also lists words of other splits
// (xian: 西安 beside 先).
Entries spelling_entries(GridReads& reads, std::string_view value, std::span<const std::string> parts) {
    const std::string target = syllable_target(parts);
    std::vector<std::string_view> words;
    lookup_detail::for_each_nonempty_word(value, [&](std::string_view word) {
        if (utf8::char_count(word) == parts.size() && word_matches_syllables(word, parts, target)) words.push_back(word);
        return true;
    });
    Entries entries;
    if (words.empty()) return entries;
    // The preheat cache answers first, as it does for the other lookups of a key press.
    const auto frequencies = lookup_detail::table_word_frequencies(*reads.txn(), reads.store(), reads.preheat(), words);
    entries.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) entries.emplace_back(std::string(words[i]), frequencies[i].value_or(1));
    return entries;
}

// The one empty list that slots without options share.
const GridOptions& no_options() {
    static const GridOptions empty = std::make_shared<const std::vector<GridOption>>();
    return empty;
}

// The options of a slot whose entries are characters of the built-in tables alone, without
// use counts (a syllable the reading counts know, a letter read as an initial): the same
// list every time, so it is worked out once per process and shared. The lists are few (one
// per syllable and letter that has any).
class BuiltinSlotLists {
public:
    template <class Make>
    GridOptions get(std::string_view key, Make make) {
        {
            std::lock_guard lock(mutex_);
            if (auto it = lists_.find(key); it != lists_.end()) return it->second;
        }
        GridOptions made = make();
        std::lock_guard lock(mutex_);
        return lists_.try_emplace(std::string(key), std::move(made)).first->second;
    }

private:
    std::mutex mutex_;
    std::map<std::string, GridOptions, std::less<>> lists_;
};

BuiltinSlotLists& builtin_slot_lists() {
    static BuiltinSlotLists lists;
    return lists;
}

template <class Pairs>
Entries char_entries(const Pairs& pairs) {
    Entries entries;
    const std::size_t n = std::min<std::size_t>(pairs.size(), GRID_CHAR_OPTIONS);
    entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) entries.emplace_back(utf8::encode(pairs[i].first), pairs[i].second);
    return entries;
}

GridOptions shared_options(Entries entries, const std::vector<std::uint32_t>& user_counts) {
    if (entries.empty()) return no_options();
    return std::make_shared<const std::vector<GridOption>>(scored_options(std::move(entries), user_counts));
}

// fill_reading_grid over the grid's reads, with what the span tables told of longer spans.
// `joined` is the slot key without its dashes and `parts` the slot key split at them (for a
// syllable slot).
FilledSlot fill_slot(GridReads& reads, bool abbreviation, const std::string& joined,
                     std::span<const std::string> parts) {
    const DictStorage& store = reads.store();
    FilledSlot filled;

    if (abbreviation) {
        if (utf8::char_count(joined) == 1) {
            std::size_t len = 0;
            const char32_t letter = utf8::decode_at(joined, 0, &len);
            if (joined.size() >= 2) {
                // A letter of more than one byte is asked for its use counts too.
                Entries entries = char_entries(top_chars_for_initial(letter));
                const auto user_counts = use_counts_of(reads, joined, entries);
                filled.options = shared_options(std::move(entries), user_counts);
                return filled;
            }
            filled.options = builtin_slot_lists().get(grid_cache_key(joined, true), [letter] {
                return shared_options(char_entries(top_chars_for_initial(letter)), {});
            });
            return filled;
        }
        // The index lists every word whose pinyin has these initials; a word only
        // stays when its own characters can be read with them.
        const GridReads::Spot spot = reads.seek(store.jianpin, joined);
        filled.longer = spot.longer;
        filled.options = spot.value ? initials_options(store, joined) : spot.longer ? no_options() : dead_end_options();
        return filled;
    }

    if (parts.size() == 1) {
        auto counted = chars_of_reading_freq(joined);
        if (!counted.empty()) {
            filled.options = builtin_slot_lists().get(joined, [&counted] { return shared_options(char_entries(counted), {}); });
            return filled;
        }
        // Characters whose frequencies come from the store or the preheat cache.
        Entries entries = char_entries(top_chars_for_reading(joined, GRID_CHAR_OPTIONS));
        if (!entries.empty()) {
            filled.options = shared_options(std::move(entries), {});
            return filled;
        }
    }
    const GridReads::Spot spot = reads.seek(store.pinyin, joined);
    filled.longer = spot.longer;
    if (!spot.value) {
        // Nothing begins with these letters either: the dead end, which also stands for
        // every longer span at this start.
        filled.options = spot.longer ? no_options() : dead_end_options();
        return filled;
    }
    Entries entries = spelling_entries(reads, *spot.value, parts);
    // One syllable: counts alone decide.
    const auto user_counts = parts.size() == 1 ? std::vector<std::uint32_t>{} : use_counts_of(reads, joined, entries);
    filled.options = shared_options(std::move(entries), user_counts);
    return filled;
}

FilledSlot fill_slot(GridReads& reads, bool abbreviation, std::string_view slot_key) {
    std::vector<std::string> parts;
    if (!abbreviation)
        for (std::string_view part : split(slot_key, '-')) parts.emplace_back(part);
    return fill_slot(reads, abbreviation, without_dashes(slot_key), parts);
}

// The filler of a grid over the store: with the slot key alone, or also with its letters
// written together and its syllables when the grid knows them.
auto slot_filler(GridReads& reads) {
    return [&reads](bool abbreviation, std::string_view slot_key, auto&&... known) {
        if constexpr (sizeof...(known) == 0)
            return fill_slot(reads, abbreviation, slot_key);
        else
            return fill_slot(reads, abbreviation, known...);
    };
}

}  // namespace

ReadingGrid build_reading_grid(std::span<const std::string> syllables, GridCache& grid_cache,
                               bool abbreviation, const GridFiller& fill) {
    auto from_filler = [&fill](bool abbr, std::string_view key, auto&&...) {
        return FilledSlot{std::make_shared<const std::vector<GridOption>>(fill(abbr, key)), true};
    };
    return build_grid(syllables, grid_cache, abbreviation, from_filler);
}

std::vector<GridOption> fill_reading_grid(bool abbreviation, std::string_view slot_key,
                                          const DictStorage& store) {
    const std::string joined = without_dashes(slot_key);
    if (abbreviation && utf8::char_count(joined) != 1) {
        // Without the memo: the index's words and their use counts, read now.
        Entries entries = initials_entries(store, joined);
        const auto user_counts = joined.size() < 2 ? std::vector<std::uint32_t>{} : use_counts_of(store, joined, entries);
        return scored_options(std::move(entries), user_counts);
    }
    GridReads reads(store);
    return *fill_slot(reads, abbreviation, slot_key).options;
}

ReadingGrid build_reading_grid(std::span<const std::string> syllables, const DictStorage& store,
                               GridCache& grid_cache, bool abbreviation) {
    GridReads reads(store);
    return build_grid(syllables, grid_cache, abbreviation, slot_filler(reads));
}

namespace {

// The search as the depth-first order defines it, over any grid: also one where a place has
// no slot of one syllable or a slot runs past the end, which no grid built here has.
std::vector<PathItem> search_by_depth_first_order(const ReadingGrid& grid, double* total) {
    const std::size_t n = std::min(grid.count, grid.cells.size());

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

// The best path over a grid in which every place has a slot of one syllable, as the search
// by depth-first order finds it, without making that order. In such a grid the depth-first
// walk meets the slots that end at one place in order of span (the chain of single
// syllables first, then each longer slot as the walk backs up past its start), and since
// none of them can reach another, the later met finishes later and is relaxed earlier. So
// each slot takes, among the slots that end where it starts, the first of the longest span
// down with the largest total, exactly as the relaxation in that order leaves it.
//
// `present(u, w)` tells whether the slot of `w` syllables at `u` is there and `score(u, w)`
// its best option's score. Gives the spans of the path's slots from the first syllable on,
// or none when no path is found; `total` receives its total.
template <class Present, class Score>
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> best_spans(std::size_t n, const Present& present,
                                                                            const Score& score, double& total) {
    constexpr double unreached = -std::numeric_limits<double>::infinity();
    constexpr std::uint8_t NONE = 0xFF;  // no predecessor; 0 stands for the start
    std::vector<double> best(n * GRID_MAX_SPAN, unreached);
    std::vector<std::uint8_t> from(n * GRID_MAX_SPAN, NONE);
    // Relaxes one node that starts at `q` with score `s` from the nodes that end there.
    auto relax = [&](std::size_t q, double s, double& b, std::uint8_t& f) {
        if (q == 0) {
            if (b < 0.0 + s) {
                b = 0.0 + s;
                f = 0;
            }
            return;
        }
        for (std::size_t w = std::min(GRID_MAX_SPAN, q); w >= 1; --w) {
            if (!present(q - w, w)) continue;
            const double before = best[(q - w) * GRID_MAX_SPAN + w - 1];
            if (before == unreached) continue;
            const double sum = before + s;
            if (b < sum) {
                b = sum;
                f = static_cast<std::uint8_t>(w);
            }
        }
    };
    for (std::size_t q = 0; q < n; ++q) {
        for (std::size_t w = 1; w <= GRID_MAX_SPAN && q + w <= n; ++w) {
            if (!present(q, w)) continue;
            const std::size_t at = q * GRID_MAX_SPAN + w - 1;
            relax(q, score(q, w), best[at], from[at]);
        }
    }
    double end_best = unreached;
    std::uint8_t end_from = NONE;
    relax(n, 0.0, end_best, end_from);
    if (end_from == NONE || end_from == 0) return std::nullopt;
    total = end_best;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t end = n, w = end_from; w != 0 && w != NONE;) {
        const std::size_t u = end - w;
        spans.emplace_back(u, w);
        w = from[u * GRID_MAX_SPAN + w - 1];
        end = u;
    }
    std::reverse(spans.begin(), spans.end());
    return spans;
}

// The path over the lists of a grid built here (every place has a slot of one syllable).
std::vector<PathItem> search_slot_lists(const SlotLists& lists, std::span<const std::string> syllables,
                                        double* total) {
    double sum = 0.0;
    const auto spans = best_spans(
        lists.count, [&](std::size_t u, std::size_t w) { return lists.at(u, w) != nullptr; },
        [&](std::size_t u, std::size_t w) { return (*lists.at(u, w))->front().score; }, sum);
    std::vector<PathItem> path;
    if (!spans) return path;
    if (total) *total = sum;
    path.reserve(spans->size());
    for (const auto& [u, w] : *spans) {
        const GridOption& top = (*lists.at(u, w))->front();
        path.push_back(PathItem{top.text, slot_key_of(syllables, u, w), static_cast<unsigned>(w), top.count});
    }
    return path;
}

}  // namespace

std::vector<PathItem> search_reading_grid(const ReadingGrid& grid, double* total) {
    const std::size_t n = std::min(grid.count, grid.cells.size());
    if (n == 0) return {};
    // The slots the search counts: those with options, of a span that fits their place.
    auto counted = [&](std::size_t u, std::size_t w) -> const GridSlot* {
        const auto& slot = grid.cells[u].slots[w - 1];
        if (!slot || !slot->options || slot->options->empty() || slot->span == 0) return nullptr;
        return &*slot;
    };
    bool regular = true;
    for (std::size_t u = 0; u < n && regular; ++u) {
        regular = counted(u, 1) != nullptr;
        for (std::size_t w = 1; w <= GRID_MAX_SPAN && regular; ++w)
            if (const GridSlot* slot = counted(u, w)) regular = slot->span == w && u + w <= n;
    }
    if (!regular) return search_by_depth_first_order(grid, total);
    double sum = 0.0;
    const auto spans = best_spans(
        n, [&](std::size_t u, std::size_t w) { return counted(u, w) != nullptr; },
        [&](std::size_t u, std::size_t w) { return counted(u, w)->options->front().score; }, sum);
    std::vector<PathItem> path;
    if (!spans) return path;
    if (total) *total = sum;
    for (const auto& [u, w] : *spans) {
        const GridSlot& slot = *counted(u, w);
        const GridOption& top = slot.options->front();
        path.push_back(PathItem{top.text, slot.key, slot.span, top.count});
    }
    return path;
}

std::vector<PathItem> best_reading_path(std::span<const std::string> syllables, const DictStorage& store,
                                        GridCache& grid_cache, bool abbreviation, double* total) {
    if (syllables.empty()) return {};
    GridReads reads(store);
    const SlotLists lists = collect_slot_lists(syllables, grid_cache, abbreviation, slot_filler(reads));
    return search_slot_lists(lists, syllables, total);
}

}  // namespace zelm
