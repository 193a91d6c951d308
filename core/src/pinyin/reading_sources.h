#pragma once
// The texts the reading tables are built from: the built-in data of the program, unless
// a test put its own fixture texts in place before the first table was built.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pinyin/reading_blob.h"

namespace zelm {

// "字<TAB>zhōng,zhòng" lines: the table of Mandarin readings.
std::string_view builtin_mandarin_readings_text();

// The reading-frequency text ("字<TAB>reading<TAB>count" lines): either a replacement
// text given plain, or the gzip data the program carries.
struct ReadingFreqSource {
    std::optional<std::string_view> text;
    std::span<const unsigned char> gzip;
};
ReadingFreqSource builtin_reading_freq_source();

// The compact form of both built-in texts that the build made, opened (and checked) once
// for both tables; none once a test replaced the texts, whose tables are then made from its
// texts.
std::optional<ReadingBlob> builtin_reading_blob();

// Replaces both texts for the rest of the process. Gives false, and changes nothing,
// once either text was handed out.
bool replace_builtin_reading_texts(std::string mandarin_text, std::string reading_freq_text);

}  // namespace zelm
