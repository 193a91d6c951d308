#pragma once
// The frequency backup of the sync page: the learned usage counts saved to a JSON file and
// merged back from one. The merge takes an entry only when its count is higher than the
// store's, so it never lowers a count and never removes anything. Both run in the store
// frame (prefs_data/store_frame.h).
//
// File as written: a pretty JSON array (two-space indent) of {"code", "word", "count"} in
// the store's key order; last_used is not kept. Files read: a bare array or a Wrapper
// (prefs_data/entry_list.h) of entries that carry "count" or "use_count" (either may be
// null or missing), or the same entries as arrays [code, word, count, use_count] where
// the last two may be left out.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dict/storage.h"
#include "json/value.h"
#include "json/writer.h"
#include "prefs_data/store_frame.h"
#include "util/result.h"

namespace zelm {

struct FreqEntryOut {
    std::string_view code;
    std::string_view word;
    std::uint32_t count = 0;
};

struct FreqEntryIn {
    std::string code;
    std::string word;
    std::optional<std::uint32_t> count;
    std::optional<std::uint32_t> use_count;

    bool operator==(const FreqEntryIn&) const = default;
};

// One taken entry of an import.
struct ImportedFrequency {
    std::string code;
    std::string word;
    std::uint32_t count = 0;

    bool operator==(const ImportedFrequency&) const = default;
};

// "已导出 {n} 条到 {path}". A store without usage records fails with "没有用户词频记录" and
// writes nothing; the file is replaced whole, so a failed write leaves an older backup
// as it was.
StoreOutcome export_user_frequency(const std::filesystem::path& destination);

// "已导入 {n} 条（跳过不高于本地值的条目）。IME 重启后生效". A file that cannot be read as
// UTF-8 or does not parse imports nothing.
StoreOutcome import_frequency_backup(const std::filesystem::path& source);

// Appends the array to the writer (made with Layout::Pretty for the file's layout).
void write_frequency_export_json(std::span<const FreqEntryOut> entries, json::Writer& writer);

Result<FreqEntryIn> freq_entry_in_from_json(const json::Value& v);
Result<std::vector<FreqEntryIn>> read_frequency_backup(std::string_view text);

// Writes each entry as {use_count = count, last_used = now} in one transaction, replacing
// what is there; tombstones are neither read nor changed. Nothing for an empty list.
Result<void> write_imported_frequencies(const DictStorage& store, std::span<const ImportedFrequency> entries);

}  // namespace zelm
