#pragma once
// What the engine knows about how single Han characters are read.
//
// Four process-wide tables, each built once on first use and read without locks after:
//   READING_CHARS        plain reading -> characters whose default reading it is
//                        (U+4E00..U+9FFF, code-point order; keys keep the "ü" spelling)
//   READING_CHAR_FREQ    typed reading ("lv", "nue") -> (character, count), largest first
//   CHAR_EXTRA_READINGS  character -> readings it has in READING_CHAR_FREQ, in the order
//                        of the built-in text
//   INITIAL_TOP_CHARS    first letter of a reading -> its 64 most frequent characters
// The first comes from the table of Mandarin readings, the other three from the built-in
// reading-frequency text. The lookups below read them; the matching tests decide whether
// a word can be read as a syllable sequence or an abbreviation.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pinyin/reading_blob.h"
#include "pinyin/reading_table.h"

namespace zelm {

struct ReadingBlob;

// (character, frequency)
using FrequencyPair = std::pair<char32_t, std::uint32_t>;

struct PrefixItem {
    std::string reading;
    char32_t character = 0;
    std::uint32_t frequency = 0;
    friend bool operator==(const PrefixItem&, const PrefixItem&) = default;
};

// READING_CHARS, read where the table of Mandarin readings lays it out: the readings in
// byte order, so every walk over them (the prefix lookup) visits them in one order, run
// after run.
class ReadingChars {
public:
    ReadingChars() = default;
    explicit ReadingChars(const MandarinReadings& table);

    // The characters of the reading, in code point order; empty when it is none.
    std::span<const char32_t> find(std::string_view reading) const;
    // Readings that start with `prefix` (the prefix itself included), in byte order.
    std::vector<std::pair<std::string_view, std::span<const char32_t>>> with_prefix(std::string_view prefix) const;
    std::size_t size() const { return readings_.size(); }

private:
    std::span<const char32_t> chars_of(std::size_t r) const;

    std::span<const std::string_view> readings_;
    std::span<const std::uint32_t> first_;
    std::span<const std::uint32_t> chars_;
};

// READING_CHAR_FREQ with the two tables derived from it, over the compact form
// (pinyin/reading_blob.h) where it lies.
class ReadingFrequencies {
public:
    ReadingFrequencies() = default;
    // Lines "字<TAB>reading<TAB>count"; malformed lines are skipped.
    static ReadingFrequencies from_text(std::string_view text);
    // The built-in form: gzip data holding that text. Data that does not decompress to
    // UTF-8 text is logged and gives empty tables.
    static ReadingFrequencies from_gzip(std::span<const unsigned char> data);
    // The tables of a compact form; `bytes` must outlive them. None when they are no
    // compact form.
    static std::optional<ReadingFrequencies> from_blob(std::string_view bytes);
    // The same over a form already opened.
    static ReadingFrequencies from_blob(const ReadingBlob& blob);

    std::span<const FrequencyPair> chars_of_reading(std::string_view reading) const;
    std::vector<std::string_view> extra_readings(char32_t ch) const;
    std::span<const FrequencyPair> top_chars_for_initial(char32_t letter) const;
    std::size_t reading_count() const { return blob_.typed_readings.size(); }

private:
    std::shared_ptr<const std::string> owned_;  // the compact form of a table made from a text
    // Every lookup searches the form where it lies: a new process builds nothing over its
    // thousands of entries before its first answer.
    ReadingBlob blob_;
};

// Process-wide tables. Tests may replace the built-in texts before the first use in a
// process; the call gives false (and changes nothing) once a table was built.
bool replace_builtin_reading_texts(std::string mandarin_text, std::string reading_freq_text);
const ReadingChars& reading_chars_table();
const ReadingFrequencies& reading_frequencies_table();

// Lookups over the process-wide tables.
bool is_known_reading(std::string_view reading);
std::span<const FrequencyPair> chars_of_reading_freq(std::string_view reading);
std::span<const FrequencyPair> top_chars_for_initial(char32_t letter);
std::vector<std::string_view> extra_readings_of_char(char32_t ch);

// Plain readings of a character in the typed spelling: the table's readings (repeats
// kept), then the extra readings the table lacks. None when there are none at all.
std::optional<std::vector<std::string>> char_readings(char32_t ch);

// "ü" -> "v", then "lve" -> "lue" and "nve" -> "nue".
std::string normalize_reading(std::string_view reading);

// The default readings of the text's characters with tone marks, separated by spaces;
// characters without a reading are left out.
std::string tone_marked_readings(std::string_view text);

// Whether the text can be read as exactly `target`; none when one of its characters has
// no reading at all.
std::optional<bool> text_matches_reading(std::string_view text, std::string_view target);
bool word_matches_syllables(std::string_view word, std::span<const std::string> syllables);
// The same for many words of one span: `target` is syllable_target(syllables), worked out once.
bool word_matches_syllables(std::string_view word, std::span<const std::string> syllables, std::string_view target);
// The syllables normalized and written together, as the words are matched against them.
std::string syllable_target(std::span<const std::string> syllables);
bool word_matches_initials(std::string_view word, std::string_view initials);

// Every way to spell the word as its characters' readings written together, the first
// character's readings varying slowest, cut to `limit` codes. The cache belongs to the
// caller and keeps the readings of characters already asked for.
using ReadingCache = std::unordered_map<char32_t, std::optional<std::vector<std::string>>>;
std::vector<std::string> readings_code_list(ReadingCache& cache, std::string_view word, std::size_t limit);

}  // namespace zelm
