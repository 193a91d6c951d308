/*
 * Looks up the readings of a character in flat arrays that are views into a compact form. A text
 * is first turned into such a form, so both sources end in the same from_blob. A lookup finds the
 * character's place by binary search, takes its range of reading ids from first_, and resolves the
 * ids in distinct_.
 */
#include "pinyin/reading_table.h"

#include <algorithm>
#include <mutex>

#include "pinyin/reading_blob.h"
#include "pinyin/reading_sources.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm {

MandarinReadings MandarinReadings::from_text(std::string_view text) {
    // Held on the heap behind a shared pointer, so the views stay valid when the table is moved or
    // copied.
    auto owned = std::make_shared<const std::string>(make_reading_blob(text, {}));
    auto table = from_blob(*owned);
    if (!table) return {};  // cannot happen: the form was just made
    table->owned_ = std::move(owned);
    return std::move(*table);
}

std::optional<MandarinReadings> MandarinReadings::from_blob(std::string_view bytes) {
    auto blob = ReadingBlob::open(bytes);
    if (!blob) return std::nullopt;
    return from_blob(*blob);
}

MandarinReadings MandarinReadings::from_blob(const ReadingBlob& form) {
    const ReadingBlob* blob = &form;
    MandarinReadings table;
    table.characters_ = blob->characters;
    table.first_ = blob->first;
    table.reading_ids_ = blob->reading_ids;
    table.distinct_.reserve(blob->han_readings.size());
    for (const auto& r : blob->han_readings)
        table.distinct_.push_back(HanReading{blob->text(r.toneless), blob->text(r.tone_marked)});
    table.defaults_.readings.reserve(blob->default_readings.size());
    for (const auto& r : blob->default_readings) table.defaults_.readings.push_back(blob->text(r));
    table.defaults_.first = blob->default_first;
    table.defaults_.chars = blob->default_chars;
    return table;
}

std::optional<std::size_t> MandarinReadings::place(char32_t ch) const {
    // Relies on the characters ascending; the place found also indexes first_.
    auto it = std::lower_bound(characters_.begin(), characters_.end(), static_cast<std::uint32_t>(ch));
    if (it == characters_.end() || *it != ch) return std::nullopt;
    return static_cast<std::size_t>(it - characters_.begin());
}

std::optional<HanReading> MandarinReadings::default_reading(char32_t ch) const {
    auto at = place(ch);
    if (!at) return std::nullopt;
    // The default stands first in a character's range, so the range's start is enough.
    return distinct_[reading_ids_[first_[*at]]];
}

HanReadingList MandarinReadings::all_readings(char32_t ch) const {
    auto at = place(ch);
    if (!at) return {};
    // With first_ = {0, 2, 3}, place 1 gives one id, starting at index 2. The list points into
    // distinct_, so it must not outlive this table.
    return HanReadingList(reading_ids_.subspan(first_[*at], first_[*at + 1] - first_[*at]), distinct_.data());
}

const MandarinReadings& mandarin_readings() {
    static const MandarinReadings table = [] {
        // The compact form the build made, read where it lies; the text only when a test
        // put its own in place.
        if (auto blob = builtin_reading_blob()) return MandarinReadings::from_blob(*blob);
        // Also reached when the built-in form cannot be opened.
        return MandarinReadings::from_text(builtin_mandarin_readings_text());
    }();
    return table;
}

}  // namespace zelm
