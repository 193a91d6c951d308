#pragma once
// The table of Mandarin readings of Han characters: for one character its default
// reading and all its readings, each in a plain spelling (lower-case letters, no tone,
// ü written "ü") and a spelling with tone marks.
//
// The table is read from text lines "字<TAB>zhōng,zhòng" (tone-marked readings, the
// default first); the plain spelling is derived by taking the tone marks off.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelm {

struct HanReading {
    std::string toneless;     // ling, lü
    std::string tone_marked;  // líng, lǘ
};

class MandarinReadings {
public:
    MandarinReadings() = default;
    // Lines that do not hold one character, a TAB and at least one reading are skipped;
    // a character given twice keeps its first line.
    static MandarinReadings from_text(std::string_view text);

    // The character's first reading, or none when the table has no reading for it.
    std::optional<HanReading> default_reading(char32_t ch) const;
    // The character's readings in the table's order; empty when it has none.
    std::span<const HanReading> all_readings(char32_t ch) const;

    std::size_t size() const { return index_.size(); }

private:
    // Every character's readings lie side by side in one list, and the index gives the
    // stretch of each: a new process builds the table with a few large allocations
    // instead of one list per character, which made the first sentence wait.
    struct Stretch {
        std::uint32_t begin = 0;
        std::uint32_t count = 0;
    };
    std::vector<HanReading> readings_;
    std::unordered_map<char32_t, Stretch> index_;
};

// Takes the tone marks off one tone-marked syllable: "lǘ" gives "lü", "ḿ" gives "m".
// Upper-case ASCII is folded to lower case.
std::string strip_tone_marks(std::string_view tone_marked);

// The process-wide table, built on first use from the built-in readings text.
const MandarinReadings& mandarin_readings();

}  // namespace zelm
