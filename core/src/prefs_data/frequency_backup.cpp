/*
 * Saves the user's word frequencies as a JSON backup and merges such a backup into the store.
 * Export lists the records, renders them in memory and replaces the destination file. Import
 * parses the whole backup, keeps the entries whose count is above the local one, and writes those
 * in a single transaction together with the usage change mark. Both run inside run_on_user_store,
 * which supplies the open store and takes their message or error.
 */
#include "prefs_data/frequency_backup.h"

#include "dict/encoding.h"
#include "dict/record_json.h"
#include "dict/usage.h"
#include "dict/usage_record.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "prefs_data/entry_list.h"
#include "prefs_data/text_file.h"

namespace zelm {
namespace {

Result<std::optional<std::uint32_t>> optional_count(const json::Value* v, std::string_view what) {
    // An absent member and an explicit null both mean "no count". Anything else must be an
    // unsigned 32-bit number, or the error makes the whole backup unreadable.
    if (v == nullptr || v->is_null()) return std::optional<std::uint32_t>{};
    auto n = json::get_u32(*v, what);
    if (!n) return fail(n.error());
    return std::optional<std::uint32_t>{*n};
}

// An entry the store cannot key as the file means it (an empty code or word, or a code
// with ":", which the key would split elsewhere) would land under another key or make an
// empty candidate; such entries are skipped like entries without a count.
bool keyable(const DictStorage& store, const FreqEntryIn& e) {
    if (e.code.empty() || e.word.empty() || e.code.find(':') != std::string::npos) return false;
    // The joined key is what gets written, so the store is asked about that and not about the code
    // or the word alone. Checking here skips one unsuitable entry, where a failed put would end
    // the entire import.
    return store.env.can_store_key(make_usage_key(e.code, e.word));
}

Result<std::string> import_into(const DictStorage& store, const std::filesystem::path& source) {
    auto text = read_utf8_file(source);
    if (!text) return fail(text.error());
    auto entries = read_frequency_backup(*text);
    if (!entries) return fail(entries.error());

    // Every local count is read before anything is written, so an entry given twice is
    // compared with the store both times, and the later one stands.
    std::vector<ImportedFrequency> taken;
    for (auto& e : *entries) {
        // `count` wins whenever it is present, even if it is the smaller: with count 0 and
        // use_count 9 the value is 0, and the entry is then skipped as not above the local count.
        const std::optional<std::uint32_t> value = e.count ? e.count : e.use_count;
        if (!value || !keyable(store, e)) continue;
        // The larger count replaces the local one and is not added to it: with 5 in the store, a 5
        // in the file is skipped and a 6 is stored as 6, not 11.
        if (*value <= cached_use_count(store, e.code, e.word)) continue;
        // The strings are moved out, so `e` must not be used after this line; the key check and
        // the comparison come before it for that reason.
        taken.push_back(ImportedFrequency{std::move(e.code), std::move(e.word), *value});
    }
    if (auto written = write_imported_frequencies(store, taken); !written) return fail(written.error());
    return "已导入 " + std::to_string(taken.size()) + " 条（跳过不高于本地值的条目）。IME 重启后生效";
}

Result<std::string> export_from(const DictStorage& store, const std::filesystem::path& destination) {
    const auto records = list_user_frequencies(store);
    // An empty list ends here as an error, before the destination is touched, so an existing
    // backup is not replaced by an empty array.
    if (records.empty()) return fail("没有用户词频记录");
    std::vector<FreqEntryOut> out;
    out.reserve(records.size());
    for (const auto& r : records) out.push_back(FreqEntryOut{r.code, r.word, r.use_count});
    json::Writer writer(json::Layout::Pretty);
    write_frequency_export_json(out, writer);
    if (auto written = platform::replace_file(destination, writer.text()); !written) return fail(written.error());
    return "已导出 " + std::to_string(records.size()) + " 条到 " + destination.string();
}

}  // namespace

StoreOutcome export_user_frequency(const std::filesystem::path& destination) {
    return run_on_user_store([&](const DictStorage& store) { return export_from(store, destination); });
}

StoreOutcome import_frequency_backup(const std::filesystem::path& source) {
    return run_on_user_store([&](const DictStorage& store) { return import_into(store, source); });
}

void write_frequency_export_json(std::span<const FreqEntryOut> entries, json::Writer& writer) {
    writer.begin_array();
    for (const auto& e : entries) {
        writer.begin_object();
        // These names are ones the import accepts, so an exported file can be read back. The
        // stored use count goes out as `count`, the member the import prefers.
        writer.key("code").string(e.code);
        writer.key("word").string(e.word);
        writer.key("count").unsigned_integer(e.count);
        writer.end_object();
    }
    writer.end_array();
}

Result<FreqEntryIn> freq_entry_in_from_json(const json::Value& v) {
    // Positions in this list are the indices used below. The first two are required and their
    // pointers are followed directly; the last two may be null pointers and therefore go through
    // optional_count.
    static constexpr record_json::FieldName FIELDS[] = {
        {"code"}, {"word"}, {"count", true}, {"use_count", true}};
    auto f = record_json::fields(v, "FreqEntryIn", FIELDS);
    if (!f) return fail(f.error());
    auto code = json::get_string(*(*f)[0], "code");
    if (!code) return fail(code.error());
    auto word = json::get_string(*(*f)[1], "word");
    if (!word) return fail(word.error());
    auto count = optional_count((*f)[2], "count");
    if (!count) return fail(count.error());
    auto use_count = optional_count((*f)[3], "use_count");
    if (!use_count) return fail(use_count.error());
    return FreqEntryIn{std::move(*code), std::move(*word), *count, *use_count};
}

Result<std::vector<FreqEntryIn>> read_frequency_backup(std::string_view text) {
    return read_entry_list<FreqEntryIn>(text, "FreqEntryIn", freq_entry_in_from_json);
}

Result<void> write_imported_frequencies(const DictStorage& store, std::span<const ImportedFrequency> entries) {
    // With nothing to import, no transaction is opened and the change mark is not raised, so a
    // running server is not told of a change.
    if (entries.empty()) return {};
    // Read once before the loop, so all records of one import carry the same time.
    const std::uint64_t now = platform::unix_now_secs();
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    for (const auto& e : entries) {
        const std::string value = serialize_frequency_record(FrequencyRecord{e.count, now});
        if (auto put = txn->put(store.user_frequency, make_usage_key(e.code, e.word), value); !put)
            return fail(put.error());
    }
    // A running zelm-server follows the mark at its next composition.
    if (auto marked = raise_usage_change_mark(store, *txn); !marked) return fail(marked.error());
    // The records and the raised mark are committed together: the mark cannot announce counts that
    // were not stored, and an earlier failure returns before either is committed.
    return txn->commit();
}

}  // namespace zelm
