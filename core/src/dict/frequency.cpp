/*
 * Reads static word frequencies, installs the built-in frequency list once per store, and collects
 * character codes from the wubi tables. Installing replaces the whole frequency table and sets a
 * marker in `meta` within one write transaction, and a nonzero marker makes later calls do
 * nothing. The lookups treat a value that cannot be decoded much like an absent one, while
 * installing and the full-code readers report failures as a Result. load_wubi_full_codes is the
 * exception, giving an empty table instead.
 */
#include "dict/frequency.h"

#include <string>

#include "data/builtin_tables.h"
#include "dict/encoding.h"
#include "util/log.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// "frequency_source" of `meta` inside `txn`: absent reads as 0.
Result<std::uint32_t> read_frequency_source(const DictStorage& store, const lmdb::Txn& txn) {
    auto value = txn.get(store.meta, META_FREQUENCY_SOURCE);
    if (!value) return fail(value.error());
    if (!value->has_value()) return 0u;
    return decode_u32(**value);
}

}  // namespace

std::optional<std::uint32_t> get_frequency(const DictStorage& store, std::string_view word) {
    auto txn = store.env.begin_read();
    if (!txn) {
        log_line("[get_frequency] ", "read_txn error: " + txn.error());
        return std::nullopt;
    }
    return get_frequency_in(store, *txn, word);
}

// Looks the word up in the caller's transaction. An absent word gives none silently; a failed read
// or a value shorter than 4 bytes also gives none, but leaves a log line.
std::optional<std::uint32_t> get_frequency_in(const DictStorage& store, const lmdb::Txn& txn, std::string_view word) {
    auto value = txn.get(store.freq_db, word);
    if (!value) {
        log_line("[get_frequency] ", "freq_db.get error for '" + std::string(word) + "': " + value.error());
        return std::nullopt;
    }
    if (!value->has_value()) return std::nullopt;
    auto count = decode_u32(**value);
    if (!count) {
        log_line("[get_frequency] ", "freq_db.get error for '" + std::string(word) + "': " + count.error());
        return std::nullopt;
    }
    return *count;
}

std::vector<std::pair<char32_t, std::uint32_t>> char_frequencies(const DictStorage& store,
                                                                 std::span<const char32_t> chars) {
    std::vector<std::pair<char32_t, std::uint32_t>> out;
    out.reserve(chars.size());
    if (chars.empty()) return out;
    auto txn = store.env.begin_read();
    for (char32_t ch : chars) {
        // 1 stands in when the character is absent, its value is damaged or no transaction could
        // be had, so the result still holds one pair per input character, in input order and with
        // repeats kept.
        std::uint32_t freq = 1;
        if (txn) {
            auto value = txn->get(store.freq_db, utf8::encode(ch));
            if (value && value->has_value()) {
                if (auto count = decode_u32(**value)) freq = *count;
            }
        }
        out.emplace_back(ch, freq);
    }
    return out;
}

void for_each_static_frequency(const DictStorage& store,
                               const std::function<void(std::string_view word, std::uint32_t count)>& fn) {
    auto txn = store.env.begin_read();
    if (!txn) return;
    // A walk that breaks off midway keeps what it read: the callers only fill caches.
    (void)txn->for_each(store.freq_db, [&](const lmdb::Entry& e) {
        // A damaged value is skipped and the walk goes on. The word is passed as a view of the
        // entry's key, so a callback that keeps it must copy it, as load_static_frequencies does.
        if (auto count = decode_u32(e.value)) fn(e.key, *count);
    });
}

std::vector<WordCount> load_static_frequencies(const DictStorage& store) {
    std::vector<WordCount> out;
    for_each_static_frequency(store, [&](std::string_view word, std::uint32_t count) {
        out.push_back(WordCount{std::string(word), count});
    });
    return out;
}

Result<bool> install_frequency_source(const DictStorage& store) {
    // Passed as a function so that the compressed list is fetched only once the marker check has
    // shown it is needed.
    return install_frequency_source(store, [] { return builtin_table_gzip(BuiltinTable::WordFrequency); });
}

Result<bool> install_frequency_source(const DictStorage& store, const FrequencyListSource& source) {
    {
        // A cheap first check that spares the decompression and the write lock when the list is
        // already in. The block ends this read transaction before the write transaction begins.
        auto txn = store.env.begin_read();
        if (!txn) return fail(txn.error());
        auto installed = read_frequency_source(store, *txn);
        if (!installed) return fail(installed.error());
        if (*installed != 0) return false;
    }

    auto text = gunzip_bytes_to_string(source());
    if (!text) return fail(text.error());

    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    // Checked again under the single writer: another process (or thread) may have
    // installed the list while this one was decompressing it.
    auto installed = read_frequency_source(store, *txn);
    if (!installed) return fail(installed.error());
    if (*installed != 0) return false;

    // Drops every earlier count, including those raised by learning. It takes effect only with the
    // commit below, so a failure on the way does not leave a half-filled table behind.
    if (auto cleared = txn->clear(store.freq_db); !cleared) return fail(cleared.error());

    std::string failure;
    std::size_t line_number = 0;
    for_each_list_line(*text, [&](std::string_view line) {
        ++line_number;
        // The callback has no way to stop the walk, so after the first failed put the remaining
        // lines are passed over and the error is returned afterwards.
        if (!failure.empty()) return;
        auto entry = split_tab_line(line);
        if (!entry) {
            // Only a line starting with TAB, that is with an empty word, is logged; other lines
            // that do not split are skipped silently.
            if (line.starts_with('\t'))
                log_line("[frequency] ", "词频表第 " + std::to_string(line_number) + " 行的词为空，已跳过");
            return;
        }
        if (!store.env.can_store_key(entry->word)) {
            log_line("[frequency] ", "词频表第 " + std::to_string(line_number) + " 行的词太长，存不进词库，已跳过");
            return;
        }
        // The list is sorted by code point, which is the store's byte order, so appending
        // at the end is right for all but out-of-order lines (which the store puts normally).
        auto put = txn->put(store.freq_db, entry->word, encode_u32(entry->count), lmdb::PutMode::Append);
        if (!put) failure = put.error();
    });
    if (!failure.empty()) return fail(failure);

    // Written in the same transaction as the list, so the marker and the counts become visible
    // together.
    if (auto put = txn->put(store.meta, META_FREQUENCY_SOURCE, encode_u32(1)); !put) return fail(put.error());
    if (auto committed = txn->commit(); !committed) return fail(committed.error());
    return true;
}

Result<CharCodeTable> read_wubi_full_codes(const DictStorage& store, const lmdb::Txn& txn, int edition) {
    // Checked before wubi_table is asked for a table, so only 86 and 98 ever reach it.
    if (edition != 86 && edition != 98) return fail("未知的五笔版本 " + std::to_string(edition));
    const lmdb::Db* db = &store.wubi_table(edition);
    CharCodeTable table;
    auto walked = txn.for_each(*db, [&](const lmdb::Entry& e) {
        std::string_view rest = e.value;
        while (true) {
            auto tab = rest.find('\t');
            // Each listed word is handed over with the entry's key as its code. For "a TAB b" the
            // first round takes "a" and cuts the rest to "b"; the second finds no TAB, so substr
            // takes all of "b" and the loop ends.
            add_char_code(table, e.key, rest.substr(0, tab));
            if (tab == std::string_view::npos) break;
            rest.remove_prefix(tab + 1);
        }
    });
    if (!walked) return fail(walked.error());
    return table;
}

Result<CharCodeTable> try_load_wubi_full_codes(const DictStorage& store, int edition) {
    auto txn = store.env.begin_read();
    // A transaction that cannot begin is folded into the same Result, so the log line below covers
    // both kinds of failure.
    Result<CharCodeTable> table = txn ? read_wubi_full_codes(store, *txn, edition) : Result<CharCodeTable>(fail(txn.error()));
    if (!table) log_line("[dict] ", "读五笔" + std::to_string(edition) + "表的全码失败，造词先停用: " + table.error());
    return table;
}

CharCodeTable load_wubi_full_codes(const DictStorage& store, int edition) {
    auto table = try_load_wubi_full_codes(store, edition);
    // The caller cannot tell a failed read from a table without codes; try_load_wubi_full_codes
    // keeps the two apart.
    return table ? std::move(*table) : CharCodeTable{};
}

}  // namespace zelm
