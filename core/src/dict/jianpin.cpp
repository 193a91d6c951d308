#include "dict/jianpin.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "dict/lookup_memo.h"
#include "dict/lookup_util.h"
#include "dict/preheat_cache.h"
#include "pinyin/parser.h"
#include "util/log.h"
#include "util/utf8.h"

namespace zelm {

using lookup_detail::for_each_nonempty_word;
using lookup_detail::nonempty_words;
using lookup_detail::static_frequency_in;

// Abbreviations up to this many letters have their answers kept between commits.
constexpr std::size_t JIANPIN_MEMO_MAX_KEY = 4;

std::string jianpin_key(std::string_view pinyin) {
    std::string key;
    for (const std::string& syllable : parse_pinyin(pinyin)) key += utf8::take_chars(syllable, 1);
    return key;
}

namespace {

struct KeyWords {
    std::vector<std::pair<std::string, std::uint32_t>> words;
    std::unordered_set<std::string> seen;
};

}  // namespace

Result<std::size_t> write_jianpin_index(const DictStorage& store) {
    // Ordered by key, so the write below appends in LMDB's own order.
    std::map<std::string, KeyWords> index;
    {
        auto txn = store.env.begin_read();
        if (!txn) return fail(txn.error());
        auto walk = txn->for_each(store.pinyin, [&](const lmdb::Entry& e) {
            std::string key = jianpin_key(e.key);
            if (key.size() < JIANPIN_MIN_KEY || key.size() > JIANPIN_MAX_KEY) return;
            KeyWords& kw = index[key];
            for (std::string_view word : nonempty_words(e.value)) {
                if (!kw.seen.emplace(word).second) continue;
                kw.words.emplace_back(std::string(word), static_frequency_in(*txn, store, word).value_or(0));
            }
        });
        if (!walk) return fail(walk.error());
    }

    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    if (auto cleared = txn->clear(store.jianpin); !cleared) return fail(cleared.error());
    std::size_t written = 0;
    for (auto& [key, kw] : index) {
        std::stable_sort(kw.words.begin(), kw.words.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        if (kw.words.size() > JIANPIN_MAX_WORDS) kw.words.resize(JIANPIN_MAX_WORDS);
        std::string value;
        for (const auto& [word, freq] : kw.words) {
            if (!value.empty()) value.push_back('\t');
            value += word;
        }
        kw.seen.clear();
        auto put = txn->put(store.jianpin, key, value, lmdb::PutMode::Append);
        if (!put) return fail(put.error());
        if (*put == lmdb::PutOutcome::Stored) ++written;
    }
    if (auto committed = txn->commit(); !committed) return fail(committed.error());
    log_line("[JIANPIN] ", "索引构建完成: " + std::to_string(written) + " 个 jianpin 键");
    return written;
}

bool jianpin_index_exists(const DictStorage& store) {
    auto txn = store.env.begin_read();
    if (!txn) return false;
    auto stat = txn->stat(store.jianpin);
    return stat && stat->entries > 0;
}

std::vector<std::pair<std::string, std::uint32_t>> words_for_jianpin(const DictStorage& store,
                                                                   std::string_view initials) {
    return words_for_jianpin(store, initials, {});
}

std::vector<std::pair<std::string, std::uint32_t>> words_for_jianpin(
    const DictStorage& store, std::string_view initials, const std::function<bool(std::string_view word)>& keep) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    auto value = txn->get(store.jianpin, initials);
    if (!value || !*value) return out;
    std::vector<std::string_view> words;
    for_each_nonempty_word(**value, [&](std::string_view word) {
        if (!keep || keep(word)) words.push_back(word);
        return true;
    });
    // A key's list holds up to two thousand words: once the preheat cache has the static
    // frequencies it answers them, as for the other lookups of a key press.
    const auto frequencies = lookup_detail::table_word_frequencies(*txn, store, preheat_cache_to_read().get(), words);
    out.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) out.emplace_back(std::string(words[i]), frequencies[i].value_or(1));
    return out;
}

namespace {

std::vector<PrefixMatch> jianpin_matches(const DictStorage& store, std::string_view typed, std::size_t limit);

}  // namespace

std::vector<PrefixMatch> lookup_jianpin(const DictStorage& store, std::string_view typed, std::size_t limit) {
    if (typed.empty() || limit == 0) return {};
    // A short abbreviation offers hundreds of words in the index's order with their
    // frequencies: the answer is kept between commits.
    const auto txn_id = lookup_detail::memo_state(store, typed.size() <= JIANPIN_MEMO_MAX_KEY);
    if (!txn_id) return jianpin_matches(store, typed, limit);
    std::string key = "j" + std::to_string(limit) + ":" + std::string(typed);
    if (auto kept = store.lookup_memo->prefix_matches(key, store.env, *txn_id)) return *kept;
    lmdb::ReadNotes notes;
    auto out = jianpin_matches(store, typed, limit);
    store.lookup_memo->keep(std::move(key), store.env, *txn_id, notes.take(),
                            std::make_shared<const std::vector<PrefixMatch>>(out));
    return out;
}

namespace {

std::vector<PrefixMatch> jianpin_matches(const DictStorage& store, std::string_view typed, std::size_t limit) {
    std::vector<PrefixMatch> out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    // Views into the transaction's map; a key's list may hold 2000 words, of which only
    // those up to the limit are ever split off.
    lookup_detail::WordSet offered(std::min<std::size_t>(limit, 4096));
    std::vector<std::string_view> words, keys;
    (void)txn->for_each_prefix(store.jianpin, typed, [&](const lmdb::Entry& e) {
        if (words.size() >= limit) return false;
        for_each_nonempty_word(e.value, [&](std::string_view word) {
            if (words.size() >= limit) return false;
            if (!offered.insert(word)) return true;
            words.push_back(word);
            keys.push_back(e.key);
            return true;
        });
        return true;
    });
    // A key's list holds up to two thousand words: once the preheat cache has the static
    // frequencies it answers them, as for the other lookups of a key press.
    const auto frequencies = lookup_detail::table_word_frequencies(*txn, store, preheat_cache_to_read().get(), words);
    out.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        out.push_back(new_prefix_match_with_code(words[i], keys[i], typed, PREFIX_KIND_JIANPIN,
                                                 frequencies[i].value_or(50), i));
    }
    return out;
}

}  // namespace

}  // namespace zelm
