#include "dict/lookup.h"

#include <algorithm>

#include "config/accessors.h"
#include "dict/lookup_memo.h"
#include "dict/lookup_util.h"
#include "dict/preheat_cache.h"
#include "dict/usage.h"
#include "pinyin/reading.h"
#include "util/utf8.h"
#include "wubi/word_code.h"

namespace zelm {

using lookup_detail::for_each_nonempty_word;

namespace {

// Wubi codes up to this many letters have their answers kept between commits.
constexpr std::size_t WUBI_MEMO_MAX_CODE = 3;

// Symbol codes live under "zz"; they only show once the user has typed "zz" himself.
bool hidden_symbol_key(std::string_view key, std::string_view typed) {
    return key.size() >= 2 && key.starts_with("zz") && !(typed.size() >= 2 && typed.starts_with("zz"));
}

bool is_wubi_table(const DictStorage& store, const lmdb::Db& table) {
    return &table == &store.wubi86 || &table == &store.wubi98;
}

int exact_rank(const Candidate& c, std::string_view typed) {
    if (!c.source.is(CandidateSource::Kind::CodeTable) || c.code != typed) return 2;
    return is_first_level_code(typed, c.text) ? 0 : 1;
}

std::uint64_t length_distance(std::size_t chars, std::uint32_t priority) {
    return chars > priority ? chars - priority : priority - chars;
}

}  // namespace

WordLengthRule current_word_length_rule() {
    auto config = read_word_length_sort();
    if (!config) return WordLengthRule{true, 1};
    return WordLengthRule{config->enabled && config->priority_length != 0, config->priority_length};
}

bool storage_candidates_cmp(const Candidate& a, const Candidate& b, std::optional<std::string_view> typed,
                            bool length_rule, std::uint32_t priority_length) {
    bool a_name = a.source.is(CandidateSource::Kind::NameChar);
    bool b_name = b.source.is(CandidateSource::Kind::NameChar);
    if (a_name != b_name) return a_name;
    if (typed) {
        int ra = exact_rank(a, *typed);
        int rb = exact_rank(b, *typed);
        if (ra != rb) return ra < rb;
        if (ra == 1) return false;  // exact words of a code table keep the table's order
    }
    if (length_rule) {
        std::size_t la = utf8::char_count(a.text);
        std::size_t lb = utf8::char_count(b.text);
        auto da = length_distance(la, priority_length);
        auto db = length_distance(lb, priority_length);
        if (da != db) return da < db;
        if (la != lb) return la < lb;
    }
    return a.frequency > b.frequency;
}

namespace {

// What storage_candidates_cmp looks at, worked out once per candidate.
struct SortKey {
    bool name = false;
    std::uint8_t rank = 2;
    std::uint64_t distance = 0;
    std::size_t chars = 0;
    std::uint32_t frequency = 0;
};

SortKey sort_key(const Candidate& c, std::optional<std::string_view> typed, const WordLengthRule& rule) {
    SortKey k;
    k.name = c.source.is(CandidateSource::Kind::NameChar);
    if (typed) k.rank = static_cast<std::uint8_t>(exact_rank(c, *typed));
    if (rule.on) {
        k.chars = utf8::char_count(c.text);
        k.distance = length_distance(k.chars, rule.priority_length);
    }
    k.frequency = c.frequency;
    return k;
}

// storage_candidates_cmp over precomputed keys: the same rules in the same order.
bool key_before(const SortKey& a, const SortKey& b, bool typed, bool length_rule) {
    if (a.name != b.name) return a.name;
    if (typed) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.rank == 1) return false;
    }
    if (length_rule) {
        if (a.distance != b.distance) return a.distance < b.distance;
        if (a.chars != b.chars) return a.chars < b.chars;
    }
    return a.frequency > b.frequency;
}

}  // namespace

void sort_storage_candidates(std::vector<Candidate>& list, std::optional<std::string_view> typed) {
    sort_storage_candidates(list, typed, current_word_length_rule());
}

void sort_storage_candidates(std::vector<Candidate>& list, std::optional<std::string_view> typed,
                             WordLengthRule rule) {
    const bool has_typed = typed.has_value();
    lookup_detail::stable_sort_by_key(
        list, [&](const Candidate& c) { return sort_key(c, typed, rule); },
        [&](const SortKey& a, const SortKey& b) { return key_before(a, b, has_typed, rule.on); });
}

std::vector<Candidate> lookup_code(const DictStorage& store, const lmdb::Db& table, std::string_view code,
                                   CandidateSource source) {
    // A Wubi code of one to three letters offers up to 50 completions with their
    // frequencies (a three-letter code walks the four-letter codes under it, some twenty
    // microseconds): the answer is kept between commits (the word-length rule is part of
    // its key).
    const bool short_wubi =
        is_wubi_table(store, table) && code.size() <= WUBI_MEMO_MAX_CODE && source == CandidateSource::code_table();
    const auto txn_id = lookup_detail::memo_state(store, short_wubi);
    if (!txn_id) return lookup_detail::lookup_code_except(store, table, code, std::move(source), {});
    const WordLengthRule rule = current_word_length_rule();
    std::string key = lookup_detail::memo_key(&table == &store.wubi86 ? "w86" : "w98", rule, code);
    if (auto kept = store.lookup_memo->candidates(key, store.env, *txn_id)) return *kept;
    lmdb::ReadNotes notes;
    auto out = lookup_detail::lookup_code_except(store, table, code, std::move(source), {}, rule);
    store.lookup_memo->keep(std::move(key), store.env, *txn_id, notes.take(),
                            std::make_shared<const std::vector<Candidate>>(out));
    return out;
}

std::optional<std::vector<KeptWalkMatch>> lookup_detail::kept_walk_of(std::span<const PrefixMatch> matches,
                                                                      std::size_t typed_length) {
    std::vector<KeptWalkMatch> kept;
    kept.reserve(matches.size());
    for (const PrefixMatch& m : matches) {
        if (m.comment || m.use_count != 0 || m.remaining != remaining_code(m.code, typed_length)) return std::nullopt;
        kept.push_back(KeptWalkMatch{m.text, m.code, m.index, m.kind, m.frequency});
    }
    return kept;
}

std::vector<PrefixMatch> lookup_detail::matches_of_kept_walk(const std::vector<KeptWalkMatch>& kept,
                                                             std::size_t typed_length) {
    std::vector<PrefixMatch> out;
    out.reserve(kept.size());
    for (const KeptWalkMatch& k : kept) {
        PrefixMatch m;
        m.text = k.text;
        m.code = k.code;
        m.remaining = remaining_code(k.code, typed_length);
        m.index = k.index;
        m.kind = k.kind;
        m.frequency = k.frequency;
        out.push_back(std::move(m));
    }
    return out;
}

std::optional<std::uint64_t> lookup_detail::memo_state(const DictStorage& store, bool wanted) {
    if (!wanted || !store.lookup_memo) return std::nullopt;
    auto id = store.env.last_txn_id();
    if (!id) return std::nullopt;
    return *id;
}

std::string lookup_detail::memo_key(std::string_view lookup, const WordLengthRule& rule, std::string_view code) {
    std::string key(lookup);
    // The lookups read the static frequencies from the preheat cache (the Wubi ones from
    // stage 2 on, the pinyin ones whatever it holds while it is enabled): an answer worked
    // out before the cache changed is not taken for one after.
    const auto cache = preheat_cache_to_read();
    key += cache->stage.load() >= PREHEAT_STAGE_STATIC_FREQ ? 'h' : 's';
    key += cache->enabled.load() ? 'e' : 'd';
    key += std::to_string(cache->static_freq_version.load());
    key += rule.on ? '+' : '-';
    key += std::to_string(rule.priority_length);
    key += ':';
    key += code;
    return key;
}

std::vector<Candidate> lookup_detail::lookup_code_except(const DictStorage& store, const lmdb::Db& table,
                                                         std::string_view code, CandidateSource source,
                                                         const DropWord& drop) {
    return lookup_code_except(store, table, code, std::move(source), drop, current_word_length_rule());
}

std::vector<Candidate> lookup_detail::lookup_code_except(const DictStorage& store, const lmdb::Db& table,
                                                         std::string_view code, CandidateSource source,
                                                         const DropWord& drop, const WordLengthRule& rule) {
    std::vector<Candidate> out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    const auto cache = preheat_cache_to_read();
    const PreheatCache* preheated = is_wubi_table(store, table) ? cache.get() : nullptr;
    // Views into the transaction's map: no copy of a word is made before it is offered.
    lookup_detail::WordSet offered(256);
    std::vector<std::string_view> words, keys;
    std::vector<std::uint32_t> missing_weights;
    auto offer = [&](std::string_view word, std::string_view key, std::uint32_t missing) {
        if (!offered.insert(word)) return;
        // A dropped word keeps its place among the offered words (a later repeat of it stays
        // out), but needs no frequency: the stable sort orders the others as it would with it.
        if (drop && drop(word, key)) return;
        words.push_back(word);
        keys.push_back(key);
        missing_weights.push_back(missing);
    };

    if (auto exact = txn->get(table, code); exact && *exact) {
        for_each_nonempty_word(**exact, [&](std::string_view word) {
            offer(word, code, 1);
            return true;
        });
    }

    const bool code_table = source.is(CandidateSource::Kind::CodeTable);
    std::size_t steps = 0;
    (void)txn->for_each_prefix(table, code, [&](const lmdb::Entry& e) {
        if (++steps > CODE_LOOKUP_MAX_STEPS) return false;
        if (e.key == code) return true;
        if (code_table && hidden_symbol_key(e.key, code)) return true;
        std::size_t considered = 0;
        for_each_nonempty_word(e.value, [&](std::string_view word) {
            if (considered++ >= CODE_LOOKUP_WORDS_PER_COMPLETION) return false;
            offer(word, e.key, 50);
            return true;
        });
        return true;
    });
    // The frequencies of all offered words at once, before the views go with the transaction.
    const auto frequencies = lookup_detail::table_word_frequencies(*txn, store, preheated, words);
    out.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        out.push_back(make_candidate(words[i], keys[i], frequencies[i].value_or(missing_weights[i]), source));
    txn->end();

    sort_storage_candidates(out, code, rule);
    return out;
}

std::vector<std::pair<std::string, std::uint32_t>> words_for_pinyin(const DictStorage& store,
                                                                    std::string_view pinyin) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    auto value = txn->get(store.pinyin, pinyin);
    if (!value || !*value) return out;
    const auto words = lookup_detail::nonempty_words(**value);
    // The reading grid asks for whole entries on every key press: the preheat cache answers
    // first, as it does for the other lookups of a key press.
    const auto frequencies = lookup_detail::table_word_frequencies(*txn, store, preheat_cache_to_read().get(), words);
    out.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) out.emplace_back(std::string(words[i]), frequencies[i].value_or(1));
    return out;
}

std::vector<PrefixMatch> lookup_code_with_use_counts(const DictStorage& store, std::string_view typed,
                                                     const lmdb::Db& table, bool pinyin, std::size_t limit) {
    // The walk under a Wubi code of one to three letters (up to fifty words with their
    // frequencies, on nearly every key press) is kept between commits that wrote nothing
    // it read; the use counts, which every commit changes, are asked afresh each time.
    const bool short_wubi = !pinyin && is_wubi_table(store, table) && typed.size() <= WUBI_MEMO_MAX_CODE;
    const auto txn_id = lookup_detail::memo_state(store, short_wubi && !typed.empty());
    if (!txn_id) return lookup_detail::lookup_code_with_use_counts_except(store, typed, table, pinyin, limit, {});
    const std::string lookup = (&table == &store.wubi86 ? "u86/" : "u98/") + std::to_string(limit);
    std::vector<PrefixMatch> out = lookup_detail::kept_walk(
        store, txn_id, lookup_detail::memo_key(lookup, WordLengthRule{false, 0}, typed), typed.size(), [&] {
            auto txn = store.env.begin_read();
            if (!txn) return std::vector<PrefixMatch>();
            return lookup_detail::prefix_walk(store, *txn, typed, table, pinyin, limit, {});
        });
    lookup_detail::fill_use_counts(store, nullptr, typed, out);
    return out;
}

std::vector<PrefixMatch> lookup_detail::lookup_code_with_use_counts_except(const DictStorage& store,
                                                                           std::string_view typed,
                                                                           const lmdb::Db& table, bool pinyin,
                                                                           std::size_t limit, const DropWord& drop) {
    std::vector<PrefixMatch> out;
    if (typed.empty()) return out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    out = prefix_walk(store, *txn, typed, table, pinyin, limit, drop);
    fill_use_counts(store, &*txn, typed, out);
    return out;
}

std::vector<PrefixMatch> lookup_detail::prefix_walk(const DictStorage& store, const lmdb::Txn& txn,
                                                    std::string_view typed, const lmdb::Db& table, bool pinyin,
                                                    std::size_t limit, const DropWord& drop) {
    std::vector<PrefixMatch> out;
    if (typed.empty()) return out;
    const std::uint32_t kind = pinyin ? PREFIX_KIND_PINYIN : PREFIX_KIND_WUBI;
    const auto cache = preheat_cache_to_read();
    const PreheatCache* preheated = is_wubi_table(store, table) ? cache.get() : nullptr;
    // Dropped words count toward the limit and the numbering, as they would in the list.
    std::size_t built = 0;
    struct Taken {
        std::string_view word, key;
        std::size_t index;
    };
    std::vector<Taken> taken;  // views into the transaction's map
    (void)txn.for_each_prefix(table, typed, [&](const lmdb::Entry& e) {
        if (built >= limit) return false;
        if (!pinyin && hidden_symbol_key(e.key, typed)) return true;
        const bool exact = !pinyin && e.key == typed;
        for_each_nonempty_word(e.value, [&](std::string_view word) {
            if (!exact && built >= limit) return false;
            const std::size_t index = built++;
            if (drop && drop(word, e.key)) return true;
            taken.push_back(Taken{word, e.key, index});
            return true;
        });
        return true;
    });

    std::vector<std::string_view> words;
    words.reserve(taken.size());
    for (const Taken& t : taken) words.push_back(t.word);
    const auto frequencies = lookup_detail::table_word_frequencies(txn, store, preheated, words);
    lookup_detail::ReadingCounts reading_counts;
    out.reserve(taken.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const Taken& t = taken[i];
        std::uint32_t freq = frequencies[i].value_or(1);
        if (pinyin) freq = reading_counts.count_or_scaled(t.key, t.word, freq);
        out.push_back(new_prefix_match_with_code(t.word, t.key, typed, kind, freq, t.index));
    }
    return out;
}

void lookup_detail::fill_use_counts(const DictStorage& store, const lmdb::Txn* txn, std::string_view typed,
                                    std::span<PrefixMatch> matches) {
    const auto cache = preheat_cache_to_read();
    // Every count is asked under the typed code, whichever key the word comes from; the
    // code's stored counts are read at the first word the preheat cache cannot answer.
    std::optional<Result<lmdb::ReadTxn>> own_txn;
    std::optional<StoredUseCounts> stored_counts;
    for (PrefixMatch& m : matches) {
        // The learned-frequency cache puts every changed count into the preheat cache
        // at once, while the store only has it after the learn writer's next batch.
        if (auto cached = preheat_lookup(cache->user_freq, typed, m.text)) {
            m.use_count = *cached;
            continue;
        }
        if (!stored_counts) {
            if (txn == nullptr) {
                if (!own_txn) own_txn.emplace(store.env.begin_read());
                if (!own_txn->has_value()) {
                    m.use_count = 0;
                    continue;
                }
            }
            stored_counts.emplace(store, txn ? *txn : **own_txn, typed);
        }
        m.use_count = stored_counts->of(m.text);
    }
}

}  // namespace zelm
