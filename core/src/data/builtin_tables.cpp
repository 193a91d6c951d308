/*
 * Hands out data tables linked into the program: four as gzip bytes, and one blob of reading
 * tables that is returned as it stands. The lookups return views of static storage, so no caller
 * frees anything and the views last as long as the program. Only builtin_table_text allocates, by
 * unpacking one table into a new string.
 */
#include "data/builtin_tables.h"

#include "util/gzip.h"

// Defined by the assembler files that cmake/embed.cmake generates.
#define ZELM_EMBEDDED(name)                              \
    extern "C" const unsigned char zelm_embed_##name##_data[]; \
    extern "C" const unsigned long long zelm_embed_##name##_size;
// The name is pasted into both symbols: this line declares zelm_embed_builtin_traditional_data and
// zelm_embed_builtin_traditional_size, and the assembler files must define exactly these names.
ZELM_EMBEDDED(builtin_traditional)
ZELM_EMBEDDED(builtin_readings)
ZELM_EMBEDDED(builtin_reading_freq)
ZELM_EMBEDDED(builtin_word_freq)
ZELM_EMBEDDED(reading_tables)
#undef ZELM_EMBEDDED

namespace zelm {

std::string_view builtin_table_file(BuiltinTable table) {
    switch (table) {
        case BuiltinTable::Traditional: return "traditional.txt";
        case BuiltinTable::Readings: return "readings.txt";
        case BuiltinTable::ReadingFrequency: return "reading_freq.txt";
        case BuiltinTable::WordFrequency: return "word_freq.txt";
    }
    // Reached only by a value outside the enumeration; the empty view then stands for no table.
    return {};
}

std::span<const unsigned char> builtin_table_gzip(BuiltinTable table) {
    switch (table) {
        case BuiltinTable::Traditional:
            return {zelm_embed_builtin_traditional_data, zelm_embed_builtin_traditional_size};
        case BuiltinTable::Readings:
            return {zelm_embed_builtin_readings_data, zelm_embed_builtin_readings_size};
        case BuiltinTable::ReadingFrequency:
            return {zelm_embed_builtin_reading_freq_data, zelm_embed_builtin_reading_freq_size};
        case BuiltinTable::WordFrequency:
            return {zelm_embed_builtin_word_freq_data, zelm_embed_builtin_word_freq_size};
    }
    return {};
}

std::string_view builtin_reading_tables_blob() {
    return {reinterpret_cast<const char*>(zelm_embed_reading_tables_data),
            static_cast<std::size_t>(zelm_embed_reading_tables_size)};
}

Result<std::string> builtin_table_text(BuiltinTable table) {
    return gunzip(builtin_table_gzip(table));
}

}  // namespace zelm
