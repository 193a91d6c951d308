#include "pinyin/reading.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cstddef>
#include <type_traits>
#include <map>

#include "data/frequency_text.h"
#include "pinyin/reading_blob.h"
#include "pinyin/reading_sources.h"
#include "util/log.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm {

// ---------------------------------------------------------------- READING_CHARS

ReadingChars::ReadingChars(const MandarinReadings& table)
    : readings_(table.default_readings().readings),
      first_(table.default_readings().first),
      chars_(table.default_readings().chars) {}

// The form's characters are read as char32_t where they lie.
static_assert(sizeof(char32_t) == sizeof(std::uint32_t) && alignof(char32_t) == alignof(std::uint32_t));

std::span<const char32_t> ReadingChars::chars_of(std::size_t r) const {
    return std::span<const char32_t>(reinterpret_cast<const char32_t*>(chars_.data()) + first_[r],
                                     first_[r + 1] - first_[r]);
}

std::span<const char32_t> ReadingChars::find(std::string_view reading) const {
    auto it = std::lower_bound(readings_.begin(), readings_.end(), reading);
    if (it == readings_.end() || *it != reading) return {};
    return chars_of(static_cast<std::size_t>(it - readings_.begin()));
}

std::vector<std::pair<std::string_view, std::span<const char32_t>>> ReadingChars::with_prefix(
    std::string_view prefix) const {
    std::vector<std::pair<std::string_view, std::span<const char32_t>>> out;
    for (auto it = std::lower_bound(readings_.begin(), readings_.end(), prefix);
         it != readings_.end() && it->starts_with(prefix); ++it)
        out.emplace_back(*it, chars_of(static_cast<std::size_t>(it - readings_.begin())));
    return out;
}

// ---------------------------------------------------------------- READING_CHAR_FREQ

ReadingFrequencies ReadingFrequencies::from_text(std::string_view text) {
    auto owned = std::make_shared<const std::string>(make_reading_blob({}, text));
    auto table = from_blob(*owned);
    if (!table) return {};  // cannot happen: the form was just made
    table->owned_ = std::move(owned);
    return std::move(*table);
}

// The form's (character, count) records are read as FrequencyPair where they lie.
static_assert(sizeof(FrequencyPair) == sizeof(ReadingBlob::CharCount) && std::is_standard_layout_v<FrequencyPair> &&
              offsetof(FrequencyPair, second) == offsetof(ReadingBlob::CharCount, count));

std::optional<ReadingFrequencies> ReadingFrequencies::from_blob(std::string_view bytes) {
    auto blob = ReadingBlob::open(bytes);
    if (!blob) return std::nullopt;
    return from_blob(*blob);
}

ReadingFrequencies ReadingFrequencies::from_blob(const ReadingBlob& form) {
    ReadingFrequencies t;
    t.blob_ = form;
    return t;
}

ReadingFrequencies ReadingFrequencies::from_gzip(std::span<const unsigned char> data) {
    auto text = gunzip_bytes_to_string(data);
    if (!text) {
        log_line("[frequency] ", "单字读音数据解不开: " + text.error());
        return {};
    }
    return from_text(*text);
}

std::span<const FrequencyPair> ReadingFrequencies::chars_of_reading(std::string_view reading) const {
    const auto& readings = blob_.typed_readings;
    auto it = std::lower_bound(readings.begin(), readings.end(), reading,
                               [&](ReadingBlob::TextRef ref, std::string_view r) { return blob_.text(ref) < r; });
    if (it == readings.end() || blob_.text(*it) != reading) return {};
    const auto r = static_cast<std::size_t>(it - readings.begin());
    return std::span<const FrequencyPair>(reinterpret_cast<const FrequencyPair*>(blob_.reading_chars.data()) +
                                              blob_.reading_first[r],
                                          blob_.reading_first[r + 1] - blob_.reading_first[r]);
}

std::vector<std::string_view> ReadingFrequencies::extra_readings(char32_t ch) const {
    const auto& chars = blob_.extra_characters;
    auto it = std::lower_bound(chars.begin(), chars.end(), static_cast<std::uint32_t>(ch));
    if (it == chars.end() || *it != ch) return {};
    const auto i = static_cast<std::size_t>(it - chars.begin());
    std::vector<std::string_view> out;
    out.reserve(blob_.extra_first[i + 1] - blob_.extra_first[i]);
    for (std::uint32_t k = blob_.extra_first[i]; k < blob_.extra_first[i + 1]; ++k)
        out.push_back(blob_.text(blob_.typed_readings[blob_.extra_ids[k]]));
    return out;
}

std::span<const FrequencyPair> ReadingFrequencies::top_chars_for_initial(char32_t letter) const {
    const auto& letters = blob_.initial_letters;
    auto it = std::lower_bound(letters.begin(), letters.end(), static_cast<std::uint32_t>(letter));
    if (it == letters.end() || *it != letter) return {};
    const auto i = static_cast<std::size_t>(it - letters.begin());
    return std::span<const FrequencyPair>(reinterpret_cast<const FrequencyPair*>(blob_.initial_chars.data()) +
                                              blob_.initial_first[i],
                                          blob_.initial_first[i + 1] - blob_.initial_first[i]);
}

// ---------------------------------------------------------------- process-wide tables

const ReadingChars& reading_chars_table() {
    static const ReadingChars table(mandarin_readings());
    return table;
}

const ReadingFrequencies& reading_frequencies_table() {
    static const ReadingFrequencies table = [] {
        // The compact form the build made; the text only when a test put its own in place.
        if (auto blob = builtin_reading_blob()) return ReadingFrequencies::from_blob(*blob);
        ReadingFreqSource source = builtin_reading_freq_source();
        if (source.text) return ReadingFrequencies::from_text(*source.text);
        return ReadingFrequencies::from_gzip(source.gzip);
    }();
    return table;
}

// ---------------------------------------------------------------- lookups

bool is_known_reading(std::string_view reading) { return !reading_chars_table().find(reading).empty(); }

std::span<const FrequencyPair> chars_of_reading_freq(std::string_view reading) {
    return reading_frequencies_table().chars_of_reading(reading);
}

std::span<const FrequencyPair> top_chars_for_initial(char32_t letter) {
    return reading_frequencies_table().top_chars_for_initial(letter);
}

std::vector<std::string_view> extra_readings_of_char(char32_t ch) {
    return reading_frequencies_table().extra_readings(ch);
}

std::string normalize_reading(std::string_view reading) {
    std::string out;
    out.reserve(reading.size());
    constexpr std::string_view u_umlaut = "ü";
    for (std::size_t i = 0; i < reading.size();) {
        if (reading.substr(i).starts_with(u_umlaut)) {
            out.push_back('v');
            i += u_umlaut.size();
        } else {
            out.push_back(reading[i++]);
        }
    }
    auto replace_all = [](std::string& s, std::string_view from, std::string_view to) {
        for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
            s.replace(pos, from.size(), to);
    };
    replace_all(out, "lve", "lue");
    replace_all(out, "nve", "nue");
    return out;
}

std::optional<std::vector<std::string>> char_readings(char32_t ch) {
    std::vector<std::string> out;
    for (const HanReading& r : mandarin_readings().all_readings(ch)) out.push_back(normalize_reading(r.toneless));
    for (std::string_view extra : extra_readings_of_char(ch))
        if (std::find(out.begin(), out.end(), extra) == out.end()) out.emplace_back(extra);
    if (out.empty()) return std::nullopt;
    return out;
}

std::string tone_marked_readings(std::string_view text) {
    std::string out;
    for (char32_t ch : utf8::to_u32(text)) {
        auto reading = mandarin_readings().default_reading(ch);
        if (!reading) continue;
        if (!out.empty()) out.push_back(' ');
        out += reading->tone_marked;
    }
    return out;
}

namespace {

// normalize_reading into `buf` when it fits (readings are a few letters): its length, or
// none when it does not fit.
std::optional<std::size_t> normalized_into(std::string_view reading, std::span<char> buf) {
    constexpr std::string_view u_umlaut = "ü";
    std::size_t n = 0;
    for (std::size_t i = 0; i < reading.size();) {
        if (n == buf.size()) return std::nullopt;
        if (reading.substr(i).starts_with(u_umlaut)) {
            buf[n++] = 'v';
            i += u_umlaut.size();
        } else {
            buf[n++] = reading[i++];
        }
    }
    // "lve" -> "lue", "nve" -> "nue": each replacement keeps the length, and a replaced "v"
    // cannot start another match, so one pass left to right does what replacing all of
    // "lve" and then all of "nve" does.
    for (std::size_t i = 0; i + 3 <= n; ++i)
        if ((buf[i] == 'l' || buf[i] == 'n') && buf[i + 1] == 'v' && buf[i + 2] == 'e') buf[i + 1] = 'u';
    return n;
}

// The positions of `target` that one reading of a character can reach from `positions`
// (bit p: p bytes of the target read so far).
std::uint64_t advance(std::uint64_t positions, std::string_view reading, std::string_view target) {
    std::uint64_t next = 0;
    for (std::uint64_t left = positions; left != 0; left &= left - 1) {
        const auto pos = static_cast<std::size_t>(std::countr_zero(left));
        if (target.substr(pos).starts_with(reading)) next |= std::uint64_t{1} << (pos + reading.size());
    }
    return next;
}

// text_matches_reading as it was first written, for targets too long for a bit set.
std::optional<bool> text_matches_long_reading(std::string_view text, std::string_view target) {
    std::vector<std::size_t> positions{0};
    for (char32_t ch : utf8::to_u32(text)) {
        auto readings = char_readings(ch);
        if (!readings) return std::nullopt;
        std::vector<std::size_t> next;
        for (std::size_t pos : positions)
            for (const std::string& r : *readings)
                if (target.substr(pos).starts_with(r)) next.push_back(pos + r.size());
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        if (next.empty()) return false;
        positions = std::move(next);
    }
    return std::find(positions.begin(), positions.end(), target.size()) != positions.end();
}

}  // namespace

std::optional<bool> text_matches_reading(std::string_view text, std::string_view target) {
    // The reading grid asks this of every word a span's key lists, on every key press that
    // brings new spans: the readings are matched where they lie and the reachable places of
    // the target kept as bits, with nothing allocated.
    if (target.size() >= 64) return text_matches_long_reading(text, target);
    std::uint64_t positions = 1;
    for (std::size_t at = 0, len = 0; at < text.size(); at += len) {
        const char32_t ch = utf8::decode_at(text, at, &len);
        bool any = false;
        std::uint64_t next = 0;
        for (const HanReading& r : mandarin_readings().all_readings(ch)) {
            any = true;
            std::array<char, 16> buf;
            if (auto n = normalized_into(r.toneless, buf)) {
                next |= advance(positions, std::string_view(buf.data(), *n), target);
            } else {
                next |= advance(positions, normalize_reading(r.toneless), target);
            }
        }
        // The extra readings are in the typed spelling already; one that repeats a reading
        // above reaches nothing new.
        for (std::string_view extra : extra_readings_of_char(ch)) {
            any = true;
            next |= advance(positions, extra, target);
        }
        if (!any) return std::nullopt;
        if (next == 0) return false;
        positions = next;
    }
    return (positions >> target.size() & 1u) != 0;
}

std::string syllable_target(std::span<const std::string> syllables) {
    std::string target;
    for (const std::string& s : syllables) target += normalize_reading(s);
    return target;
}

bool word_matches_syllables(std::string_view word, std::span<const std::string> syllables) {
    return word_matches_syllables(word, syllables, syllable_target(syllables));
}

bool word_matches_syllables(std::string_view word, std::span<const std::string> syllables, std::string_view target) {
    if (auto answer = text_matches_reading(word, target)) return *answer;
    // Some character has no reading at all: compare one character with one syllable,
    // letting the characters the table does not know pass.
    std::u32string chars = utf8::to_u32(word);
    for (std::size_t i = 0; i < chars.size() && i < syllables.size(); ++i) {
        auto readings = mandarin_readings().all_readings(chars[i]);
        if (readings.empty()) continue;
        std::string syllable = normalize_reading(syllables[i]);
        bool any = std::any_of(readings.begin(), readings.end(),
                               [&](const HanReading& r) { return normalize_reading(r.toneless) == syllable; });
        if (!any) return false;
    }
    return true;
}

namespace {

constexpr char32_t MASKED_FIRST = 0x4E00;  // the basic block of Han characters
constexpr char32_t MASKED_LAST = 0x9FFF;
constexpr std::uint32_t MASK_KNOWN = 1u << 31;

// Calls `fn` with the first byte of each of the character's readings in the typed
// spelling: the first letters of char_readings, read in place ("ü" is typed v).
template <class F>
void for_each_first_byte(char32_t ch, F&& fn) {
    constexpr std::string_view u_umlaut = "ü";
    for (const HanReading& r : mandarin_readings().all_readings(ch)) {
        if (!r.toneless.empty()) fn(r.toneless.starts_with(u_umlaut) ? 'v' : r.toneless.front());
    }
    for (std::string_view extra : extra_readings_of_char(ch))
        if (!extra.empty()) fn(extra.front());
}

// The letters a-z among those first bytes, one bit each.
std::uint32_t initials_of(char32_t ch) {
    std::uint32_t mask = 0;
    for_each_first_byte(ch, [&mask](char first) {
        if (first >= 'a' && first <= 'z') mask |= 1u << (first - 'a');
    });
    return mask;
}

// initials_of, worked out once per character of the basic block: an abbreviation checks
// the characters of up to two thousand words on a key press. Each cell is filled by the
// first reader that needs it; a race only writes the same value twice.
std::uint32_t cached_initials_of(char32_t ch) {
    static std::atomic<std::uint32_t> masks[MASKED_LAST - MASKED_FIRST + 1] = {};
    if (ch < MASKED_FIRST || ch > MASKED_LAST) return initials_of(ch);
    std::atomic<std::uint32_t>& cell = masks[ch - MASKED_FIRST];
    std::uint32_t mask = cell.load(std::memory_order_relaxed);
    if (mask == 0) {
        mask = initials_of(ch) | MASK_KNOWN;
        cell.store(mask, std::memory_order_relaxed);
    }
    return mask;
}

}  // namespace

bool word_matches_initials(std::string_view word, std::string_view initials) {
    if (utf8::char_count(word) != initials.size()) return false;
    std::size_t i = 0;
    for (std::size_t pos = 0, len = 0; pos < word.size(); pos += len, ++i) {
        const char letter = initials[i];
        const char32_t ch = utf8::decode_at(word, pos, &len);
        bool found = false;
        if (letter >= 'a' && letter <= 'z') {
            found = (cached_initials_of(ch) & (1u << (letter - 'a'))) != 0;
        } else {
            for_each_first_byte(ch, [&](char first) { found = found || first == letter; });
        }
        if (!found) return false;
    }
    return true;
}

std::vector<std::string> readings_code_list(ReadingCache& cache, std::string_view word, std::size_t limit) {
    std::vector<std::string> codes{std::string()};
    for (char32_t ch : utf8::to_u32(word)) {
        auto it = cache.find(ch);
        if (it == cache.end()) it = cache.emplace(ch, char_readings(ch)).first;
        if (!it->second) return {};
        std::vector<std::string> next;
        for (const std::string& code : codes) {
            for (const std::string& r : *it->second) {
                if (next.size() >= limit) break;
                next.push_back(code + r);
            }
            if (next.size() >= limit) break;
        }
        codes = std::move(next);
    }
    return codes;
}

}  // namespace zelm
