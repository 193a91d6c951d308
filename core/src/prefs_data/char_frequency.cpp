/*
 * Turns a text file of characters and counts into values for the static frequency table. The text
 * is parsed into a list, the largest count is found, each count is scaled against it in place, and
 * the list is then written in one transaction. Scaling needs that maximum first, so the file is
 * held in memory as a whole. import_char_frequency wraps these steps in the user store's frame and
 * words the result.
 */
#include "prefs_data/char_frequency.h"

#include <algorithm>
#include <cmath>

#include "dict/encoding.h"
#include "prefs_data/text_file.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// An unsigned 32-bit decimal: digits with at most one leading "+", nothing else.
std::optional<std::uint32_t> parse_count(std::string_view s) {
    // "+5" gives 5, a lone "+" is left empty and refused, and "++5" fails at its second sign.
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (!is_ascii_digit(c)) return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps v within 32 bits before the next multiplication, so even
        // a very long run of digits cannot overflow the 64-bit sum.
        if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace

std::vector<CharFrequency> parse_char_frequency_text(std::string_view text) {
    std::vector<CharFrequency> out;
    // A CR before the LF is taken off by the trim with the rest of the white space.
    for (std::string_view raw : split(text, '\n')) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.starts_with('#')) continue;
        // The fields are not trimmed one by one: a space before the tab makes the first field two
        // characters long, and a space after it spoils the number, so either line is skipped.
        const auto fields = split(line, '\t');
        if (fields.size() < 2) continue;
        const std::string_view character = fields[0];
        if (character.empty() || utf8::char_count(character) != 1) continue;
        const auto count = parse_count(fields[1]);
        if (!count) continue;
        out.push_back(CharFrequency{std::string(character), *count});
    }
    return out;
}

std::uint32_t scale_char_frequency(std::uint32_t count, std::uint32_t max) {
    // With max = 1 every count is 0 or 1 and the quotient would be 0/0.
    if (count == 0 || max <= 1) return 1;
    // With max = 10000, a count of 100 gives 2 / 4 of 100000, which is 50000, and 10000 itself
    // gives 100000. A count of 1 has logarithm 0 and is lifted to 1 below.
    const double v = std::log10(static_cast<double>(count)) / std::log10(static_cast<double>(max)) * 100000.0;
    // A count above `max` would give more than 100000; the clamp keeps the conversion to 32 bits
    // defined for such input.
    const double limited = std::clamp(v, 0.0, 4294967295.0);
    const auto scaled = static_cast<std::uint32_t>(limited);
    return scaled < 2 ? 1 : scaled;
}

Result<void> write_char_frequencies(const DictStorage& store, std::span<const CharFrequency> entries) {
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    for (const auto& e : entries) {
        if (auto put = txn->put(store.freq_db, e.character, encode_u32(e.value)); !put) return fail(put.error());
    }
    return txn->commit();
}

Result<std::uint64_t> import_char_frequency_file(const DictStorage& store, const std::filesystem::path& file) {
    auto bytes = read_utf8_file(file);
    if (!bytes) return fail(bytes.error());
    auto entries = parse_char_frequency_text(*bytes);
    std::uint32_t max = 0;
    for (const auto& e : entries) max = std::max(max, e.value);
    // When every count is 0 the raw counts are stored as they are.
    if (max > 0) {
        // `max` stays fixed while the values are overwritten. A count of 0 becomes 1 here as soon
        // as another line has a positive count.
        for (auto& e : entries) e.value = scale_char_frequency(e.value, max);
    }
    if (auto written = write_char_frequencies(store, entries); !written) return fail(written.error());
    return static_cast<std::uint64_t>(entries.size());
}

StoreOutcome import_char_frequency(const std::filesystem::path& file) {
    return run_on_user_store([&](const DictStorage& store) -> Result<std::string> {
        auto imported = import_char_frequency_file(store, file);
        if (!imported) return fail(imported.error());
        return "已导入 " + std::to_string(*imported) + " 条字频";
    });
}

}  // namespace zelm
