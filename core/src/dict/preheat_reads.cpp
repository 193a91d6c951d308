/*
 * Looks up static frequencies in the preheat cache first and in the store on a miss, and reads the
 * Wubi lists straight from the store. Nothing here writes to the cache: the lists are handed back
 * to the caller. load_wubi_hot_words takes the edition from the configuration and passes it to
 * read_wubi_hot_words, which does its whole reading in one transaction.
 */
#include "dict/preheat_reads.h"

#include <algorithm>
#include <string>

#include "config/accessors.h"
#include "config/engine_config.h"
#include "dict/encoding.h"
#include "dict/frequency.h"
#include "util/log.h"

namespace zelm {

std::optional<std::uint32_t> cached_static_frequency(const DictStorage& store, std::string_view word) {
    const auto cache = preheat_cache_to_read();
    if (cache->enabled.load()) {
        std::uint32_t value = 0;
        // The stage is not asked: a word already put in is used even while the map is being
        // filled, and one not there yet falls through to the store.
        if (cache->static_freq.find(word, value)) return value;
    }
    return get_frequency(store, word);
}

std::vector<std::optional<std::uint32_t>> cached_static_frequencies(const DictStorage& store,
                                                                    std::span<const std::string> words) {
    std::vector<std::optional<std::uint32_t>> out(words.size());
    const auto cache = preheat_cache_to_read();
    std::optional<Result<lmdb::ReadTxn>> txn;  // opened at the first miss, at most once
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (cache->enabled.load()) {
            std::uint32_t value = 0;
            if (cache->static_freq.find(words[i], value)) {
                out[i] = value;
                continue;
            }
        }
        // A failed open is kept too, so later misses do not try again. Their results stay empty,
        // while cached words after them are still answered.
        if (!txn) txn.emplace(store.env.begin_read());
        if (!txn->has_value()) {
            log_line("[get_frequency] ", "read_txn error: " + txn->error());
            continue;
        }
        out[i] = get_frequency_in(store, **txn, words[i]);
    }
    return out;
}

std::size_t stored_entries(const DictStorage& store, const lmdb::Db& db) {
    auto txn = store.env.begin_read();
    if (!txn) return 0;
    auto stat = txn->stat(db);
    // 0 can mean an empty table or a failed read, so take it as a size hint and not as proof of
    // emptiness.
    return stat ? static_cast<std::size_t>(stat->entries) : 0;
}

int preheat_wubi_edition() {
    const auto modes = read_enabled_modes().value_or(default_enabled_modes());
    const auto has = [&](std::string_view m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
    if (has("wubi86")) return 86;
    if (has("wubi98")) return 98;
    return read_mixed_mode_wubi_version() == WubiVersion::Wubi98 ? 98 : 86;
}

std::vector<HotWordList> load_wubi_hot_words(const DictStorage& store, std::size_t max_code_len) {
    const int edition = preheat_wubi_edition();
    log_line("[PREHEAT] ", std::string("加载五笔热词: use_wubi86=") + (edition == 86 ? "true" : "false") +
                               ", max_code_len=" + std::to_string(max_code_len));
    return read_wubi_hot_words(store, max_code_len, edition);
}

std::vector<HotWordList> read_wubi_hot_words(const DictStorage& store, std::size_t max_code_len, int edition) {
    std::vector<HotWordList> out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    auto cursor = txn->cursor(store.wubi_table(edition));
    if (!cursor) return out;
    // Reads in the walk's own transaction, so words and frequencies come from the same state of
    // the store. A failed read, a missing word and a value that cannot be decoded all count as 1,
    // which keeps the word in its list.
    auto frequency_of = [&](std::string_view word) -> std::uint32_t {
        auto value = txn->get(store.freq_db, word);
        if (!value || !value->has_value()) return 1;
        return decode_u32(**value).value_or(1);
    };
    // A cursor that reports an error cannot be moved past the entry it failed on, so the
    // walk ends there and keeps the lists read so far.
    for (auto e = cursor->first(); e; e = cursor->next()) {
        if (!e->has_value()) break;
        const lmdb::Entry& entry = **e;
        // Skipped rather than ending the walk, because byte order is not length order: with a
        // limit of 2, "aaaa" comes before "ab", which is still wanted.
        if (entry.key.size() > max_code_len) continue;
        HotWordList list{std::string(entry.key), {}};
        for (std::string_view word : split_word_list(entry.value)) {
            if (word.empty()) continue;
            list.words.push_back(HotWord{std::string(word), list.code, frequency_of(word)});
        }
        if (list.words.empty()) continue;
        std::stable_sort(list.words.begin(), list.words.end(),
                         [](const HotWord& a, const HotWord& b) { return a.frequency > b.frequency; });
        out.push_back(std::move(list));
    }
    // The cursor already walks in byte order; sorting keeps that promise independent of it.
    std::stable_sort(out.begin(), out.end(), [](const HotWordList& a, const HotWordList& b) { return a.code < b.code; });
    return out;
}

}  // namespace zelm
