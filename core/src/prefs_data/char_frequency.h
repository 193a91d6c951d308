#pragma once
// Loading single-character frequencies from a text file into the static frequency table
// (`frequency`), which orders characters among the candidates. Raw counts of any size are
// put on a logarithmic scale from 1 to 100000: the most frequent character of the file gets
// 100000, the others log(count) / log(max) of that.
//
// The file: UTF-8 text, one "character TAB count" per line (LF or CRLF). Lines are trimmed
// of white space; empty lines, lines starting with "#", lines whose first field is not
// exactly one character and lines whose second field is not a plain unsigned 32-bit
// number ("+" allowed, nothing else) are skipped silently. Fields after the second are
// ignored.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dict/storage.h"
#include "prefs_data/store_frame.h"
#include "util/result.h"

namespace zelm {

struct CharFrequency {
    std::string character;
    std::uint32_t value = 0;

    bool operator==(const CharFrequency&) const = default;
};

// "已导入 {n} 条字频" in the store frame.
StoreOutcome import_char_frequency(const std::filesystem::path& file);

// Reads, scales and writes the file; the number of accepted lines, repeats included. A
// file that cannot be read as UTF-8 fails before the store is touched.
Result<std::uint64_t> import_char_frequency_file(const DictStorage& store, const std::filesystem::path& file);

// The accepted lines of the text, in file order, with their raw counts.
std::vector<CharFrequency> parse_char_frequency_text(std::string_view text);

// The stored value of a raw count when the file's largest count is `max` (max > 0).
std::uint32_t scale_char_frequency(std::uint32_t count, std::uint32_t max);

// Every entry in list order under its character, in one transaction (the later of two
// entries for one character stays); an empty list commits an empty transaction.
Result<void> write_char_frequencies(const DictStorage& store, std::span<const CharFrequency> entries);

}  // namespace zelm
