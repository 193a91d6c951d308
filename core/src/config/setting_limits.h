#pragma once
// The ranges that the setters hold some settings to. A value below its range is stored as
// the lower bound and one above as the upper bound, so whatever a page or an older program
// hands over, the file never holds a row count or a size that the candidate window cannot
// show.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "config/engine_config.h"

namespace zelm::limits {

// Floats are first raised to the lower bound and then lowered to the upper one: NaN ends
// at the lower bound, and an infinity at the bound on its side.
inline double clamp_float(double value, double lo, double hi) { return std::fmin(std::fmax(value, lo), hi); }

inline double transparency(double v) { return clamp_float(v, 0.3, 1.0); }
inline double font_size(double v) { return clamp_float(v, 8.0, 36.0); }
// Signed: zero and negative counts become the lower bound.
inline std::int32_t candidate_count(std::int32_t v) { return std::clamp<std::int32_t>(v, 1, 15); }
inline std::int32_t candidate_row_count(std::int32_t v) { return std::clamp<std::int32_t>(v, 1, 6); }
inline std::uint32_t max_total_rows(std::uint32_t v) { return std::clamp<std::uint32_t>(v, 3, 6); }
inline std::uint32_t priority_length(std::uint32_t v) { return std::clamp<std::uint32_t>(v, 1, 4); }

inline WubiModeRowConfig rows(WubiModeRowConfig r) {
    r.max_rows = std::clamp<std::uint32_t>(r.max_rows, 1, 6);
    return r;
}

inline PinyinModeRowConfig rows(PinyinModeRowConfig r) {
    r.max_rows = std::clamp<std::uint32_t>(r.max_rows, 1, 6);
    r.fuzzy_max_rows = std::clamp<std::uint32_t>(r.fuzzy_max_rows, 1, 6);
    r.prefix_max_rows = std::clamp<std::uint32_t>(r.prefix_max_rows, 1, 6);
    return r;
}

inline MixedModeRowConfig rows(MixedModeRowConfig r) {
    r.wubi_max_rows = std::clamp<std::uint32_t>(r.wubi_max_rows, 1, 3);
    r.pinyin_max_rows = std::clamp<std::uint32_t>(r.pinyin_max_rows, 1, 3);
    r.fuzzy_max_rows = std::clamp<std::uint32_t>(r.fuzzy_max_rows, 1, 3);
    r.prefix_max_rows = std::clamp<std::uint32_t>(r.prefix_max_rows, 1, 2);
    return r;
}

}  // namespace zelm::limits
