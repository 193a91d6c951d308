#pragma once
// The tables built into every program: each is a text file of data/ carried as gzip
// bytes (see cmake/embed.cmake and data/README.md for the formats).
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zelm {

enum class BuiltinTable {
    Traditional,       // data/traditional.txt: simplified TAB traditional forms
    Readings,          // data/readings.txt: character TAB tone-marked readings, default first
    ReadingFrequency,  // data/reading_freq.txt: character TAB typed reading TAB count
    WordFrequency,     // data/word_freq.txt: word TAB count, sorted by code point
};

inline constexpr BuiltinTable ALL_BUILTIN_TABLES[] = {
    BuiltinTable::Traditional, BuiltinTable::Readings, BuiltinTable::ReadingFrequency,
    BuiltinTable::WordFrequency};

// The file name of the table in data/, e.g. "traditional.txt".
std::string_view builtin_table_file(BuiltinTable table);

// The gzip bytes as linked into the program.
std::span<const unsigned char> builtin_table_gzip(BuiltinTable table);

// The compact form of the reading tables that the build makes from data/readings.txt and
// data/reading_freq.txt (pinyin/reading_blob.h), as linked into the program: read in place.
std::string_view builtin_reading_tables_blob();

// The decompressed text; decompresses anew on every call, so callers that keep a table
// parse it once into their own structure.
Result<std::string> builtin_table_text(BuiltinTable table);

}  // namespace zelm
