#pragma once
// The page 候选窗外观: the candidate window's colour theme (with four colours of its own
// for 自定义), font size, opacity, candidates per row, rows, automatic splitting and the
// marks shown beside candidates. Read once when the window opens; every change written in
// its frame, a slider's in every frame its value moves.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "palette.h"

namespace zelm {

struct AppearancePageState {
    std::string custom_bg_color;
    std::string custom_text_color;
    std::string custom_border_color;
    std::string custom_highlight_color;
    std::uint64_t candidate_count = 5;
    std::uint32_t theme = 0;
    float font_size = 13.0f;
    std::uint32_t opacity_percent = 100;
    std::int32_t candidate_row_count = 4;
    bool auto_split_rows = true;
    bool show_candidate_label = false;
    bool show_input_mode = true;
    bool show_row_number = false;
    bool show_fuzzy_type = true;
    bool show_name_mode_icon = false;
    bool show_prefix_label = true;
};

AppearancePageState appearance_page_state_new();
void appearance_page(AppearancePageState& state);

// The three bytes of a colour text: white space trimmed at both ends, every leading "#"
// dropped, then exactly six hexadecimal digits (either case); anything else is no colour.
std::optional<std::array<std::uint8_t, 3>> parse_hex_color(std::string_view text);
// "#RRGGBB" in upper-case digits: what a picked colour is stored as.
std::string format_hex_color(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// transparency × 100 rounded half away from zero, held to 0 … 4294967295 (0 for NaN).
std::uint32_t opacity_percent_from(double transparency);
// The name of a theme number; "随心（跟随系统）" for one outside 0 … 8.
std::string_view theme_text(std::uint32_t theme);

}  // namespace zelm
