#pragma once
// The reading tables in a compact form: the table of Mandarin readings and the
// reading-frequency lines, parsed once and laid out as flat arrays that are read where
// they lie. The build makes this form from data/readings.txt and data/reading_freq.txt
// and links it into the programs, so a new process looks its first characters up without
// decompressing and parsing half a megabyte of text; texts given at run time (tests) are
// parsed into the same form.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelm {

// Characters a first letter keeps in the table of initials.
inline constexpr std::size_t INITIAL_TOP_LIMIT = 64;

// The block of Han characters whose default readings make READING_CHARS (pinyin/reading.h).
inline constexpr char32_t DEFAULT_READING_FIRST = 0x4E00;
inline constexpr char32_t DEFAULT_READING_LAST = 0x9FFF;

// Parses both texts (either may be empty) by the rules of MandarinReadings::from_text and
// ReadingFrequencies::from_text, works out the tables derived from them, and gives the
// compact form.
std::string make_reading_blob(std::string_view mandarin_text, std::string_view reading_freq_text);

// Views into a compact form. All arrays are in the form's own bytes.
struct ReadingBlob {
    struct TextRef {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };
    struct HanReadingRef {  // one distinct reading: the plain and the tone-marked spelling
        TextRef toneless;
        TextRef tone_marked;
    };
    struct CharCount {  // a character and its count, as in FrequencyPair
        std::uint32_t character = 0;
        std::uint32_t count = 0;
    };

    std::span<const HanReadingRef> han_readings;
    // The characters that have readings, ascending; those of character i are
    // reading_ids[first[i]] to reading_ids[first[i + 1]] (indices into han_readings), the
    // default first.
    std::span<const std::uint32_t> characters;
    std::span<const std::uint32_t> first;  // one more entry than `characters`
    std::span<const std::uint32_t> reading_ids;
    // The typed readings of the reading-frequency text, ascending by their bytes; the
    // characters of reading r are reading_chars[reading_first[r]] to
    // reading_chars[reading_first[r + 1]], largest count first (equal counts in the text's
    // order).
    std::span<const TextRef> typed_readings;
    std::span<const std::uint32_t> reading_first;
    std::span<const CharCount> reading_chars;
    // The characters of that text, ascending, with their typed readings in the text's order,
    // each once: extra_ids[extra_first[i]] to extra_ids[extra_first[i + 1]].
    std::span<const std::uint32_t> extra_characters;
    std::span<const std::uint32_t> extra_first;
    std::span<const std::uint32_t> extra_ids;
    // First letters of the typed readings, ascending, with their most frequent characters
    // (at most 64, largest count first, then lower code point).
    std::span<const std::uint32_t> initial_letters;
    std::span<const std::uint32_t> initial_first;
    std::span<const CharCount> initial_chars;
    // The plain default readings of the characters from DEFAULT_READING_FIRST to
    // DEFAULT_READING_LAST, ascending by their bytes, each with the characters it is the
    // default reading of, ascending: default_chars[default_first[r]] to
    // default_chars[default_first[r + 1]]. Laid out by the build, so that a new process has
    // them without grouping twenty thousand characters on its first pinyin key.
    std::span<const TextRef> default_readings;
    std::span<const std::uint32_t> default_first;
    std::span<const std::uint32_t> default_chars;
    std::string_view strings;

    std::string_view text(TextRef ref) const { return strings.substr(ref.offset, ref.size); }

    // None when the bytes are no compact form of this version (or are cut short), or when a
    // reference points outside the form or a key list does not ascend. The bytes must stay
    // in place, 4-byte aligned, while the views are used.
    static std::optional<ReadingBlob> open(std::string_view bytes);
    // The form the build made and linked into the program, laid out as open lays it out but
    // without walking every entry (a new process opens it on its first key press): the
    // build ran open's checks on it when it made it, and refuses a form that fails them.
    static std::optional<ReadingBlob> open_built(std::string_view bytes);
    // Whether every reference stays inside the form and every key list ascends.
    bool references_hold() const;
};

}  // namespace zelm
