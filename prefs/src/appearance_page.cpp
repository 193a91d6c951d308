/*
 * Draws the settings page for the candidate window's look and holds the conversions it needs. The
 * state is filled once from the configuration's getters; from then on each frame passes it through
 * three cards. A control that reports a change updates the state first and then calls the matching
 * setter, so the page does not read the configuration again. Setter results are dropped, which
 * means the state keeps the new value even when a write fails. The colour and opacity helpers
 * accept damaged or out-of-range values.
 */
#include "appearance_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "config/accessors.h"
#include "theme.h"
#include "ui/blocks.h"
#include "ui/widgets.h"

namespace zelm {

namespace {

// The position is the theme number that is stored, so the order must not change and a new name
// shifts the meaning of those after it.
constexpr std::array<std::string_view, 9> THEME_TEXTS = {
    "随心（跟随系统）", "素笺（浅色）", "墨韵（深色）", "青云（蓝色）", "翠竹（绿色）",
    "紫霄（紫色）",     "暮霞（暖色）", "清透（毛玻璃）", "自定义",
};
// The position of the last name above; the two must be kept in step.
constexpr std::uint32_t CUSTOM_THEME = 8;

// The length of the white space (Unicode's White_Space) that starts `text`'s code point at
// `at`, or 0.
std::size_t white_space_at(std::string_view text, std::size_t at) {
    // char may be signed, in which case bytes from 0x80 up would be negative and fail the
    // comparisons below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    // Tab, line feed, vertical tab, form feed and carriage return, besides the plain space.
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    // U+0085 and the no-break space U+00A0, the two that take two bytes in UTF-8.
    if (c == 0xC2 && at + 1 < text.size() && (byte(at + 1) == 0x85 || byte(at + 1) == 0xA0)) return 2;
    // Every remaining white space takes three bytes, so a shorter tail cannot be one. This also
    // keeps the two reads below within the text.
    if (at + 2 >= text.size()) return 0;
    const unsigned c1 = byte(at + 1), c2 = byte(at + 2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                                   // U+1680
    if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;  // U+2000…200A, 2028, 2029, 202F
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                                   // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                                   // U+3000
    return 0;
}

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = white_space_at(text, 0);
        if (n == 0) break;
        text.remove_prefix(n);
    }
    // From the end: find the last code point that is not white space.
    while (!text.empty()) {
        // Continuation bytes have the form 10xxxxxx; stepping back over them finds the byte that
        // starts the last code point.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const std::size_t n = white_space_at(text, start);
        // The second test is for malformed text. With a space followed by a stray 0x80, the walk
        // back lands on the space with n = 1, but 1 byte does not reach the end at 2, so nothing
        // is cut.
        if (n == 0 || start + n != text.size()) break;
        text.remove_suffix(n);
    }
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <typename T>
T saturate(std::int64_t v) {
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(v);
}

// One custom colour: the state's field as a member pointer and its setter, so a single loop can
// serve all of them. The fallback is what the button shows while the field holds no valid colour.
struct ColourRow {
    std::string_view label;
    std::string AppearancePageState::*field;
    void (*write)(const std::string&);
    Rgba fallback;
};

// The fallbacks are for display; nothing here stores one unless the user picks it.
const std::array<ColourRow, 4> COLOUR_ROWS = {{
    {"背景色", &AppearancePageState::custom_bg_color, [](const std::string& v) { (void)set_custom_bg_color(v); },
     rgb(0xFFFFFF)},
    {"文字色", &AppearancePageState::custom_text_color, [](const std::string& v) { (void)set_custom_text_color(v); },
     rgb(0x1D1D1F)},
    {"边框色", &AppearancePageState::custom_border_color,
     [](const std::string& v) { (void)set_custom_border_color(v); }, rgb(0xD0D0D6)},
    {"高亮色", &AppearancePageState::custom_highlight_color,
     [](const std::string& v) { (void)set_custom_highlight_color(v); }, rgb(0x2563EB)},
}};

void theme_card(AppearancePageState& s) {
    ui::card_section("主题", [&](ui::SectionBody& body) {
        ui::section_row(body, "配色主题", "「随心」跟随系统的深浅色", [&] {
            ui::combo("theme_combo", 170.0f, theme_text(s.theme), [&] {
                for (std::uint32_t n = 0; n < THEME_TEXTS.size(); ++n) {
                    // Written also when already chosen; the setter then leaves the file alone.
                    if (ui::option(THEME_TEXTS[n], n == s.theme)) {
                        s.theme = n;
                        (void)set_theme(static_cast<std::int32_t>(n));
                    }
                }
            });
        });
        // The other themes get no colour rows. The colour texts stay in the state and are shown
        // again when the custom theme is chosen.
        if (s.theme != CUSTOM_THEME) return;
        for (const ColourRow& row : COLOUR_ROWS) {
            std::string& field = s.*row.field;
            ui::section_row(body, row.label, "", [&] {
                Rgba shown = row.fallback;
                // The text carries no alpha, so the colour is shown fully opaque.
                if (auto parsed = parse_hex_color(field)) shown = Rgba{(*parsed)[0], (*parsed)[1], (*parsed)[2], 255};
                if (ui::colour_button(row.label, shown)) {
                    // A pick rewrites the text in one form: a field that held "2563eb" is stored
                    // as "#2563EB" if that colour is picked. Until then the text stays as it was
                    // read.
                    field = format_hex_color(shown.r, shown.g, shown.b);
                    row.write(field);
                }
                // The stored text is shown as it is, even when it does not parse, while the button
                // beside it shows the fallback. An empty field reads as the theme's default.
                ui::label(field.empty() ? std::string_view("主题默认") : std::string_view(field),
                          ui::TextStyle{SMALL_SIZE, active_palette().hint_text});
            });
        }
    });
}

void window_card(AppearancePageState& s) {
    ui::card_section("候选窗", [&](ui::SectionBody& body) {
        ui::section_row(body, "字号", "", [&] {
            // The slider works on a double and the state holds a float. The setter is given the
            // float's value, so the file and the page agree.
            double size = s.font_size;
            if (ui::slider("font_size", size, 8.0, 36.0)) {
                s.font_size = static_cast<float>(size);
                (void)set_font_size(static_cast<double>(s.font_size));
            }
        });
        ui::section_row(body, "不透明度", "", [&] {
            // The page counts in whole percent and the configuration in fractions: 85 here is
            // written as 0.85.
            std::int64_t percent = s.opacity_percent;
            if (ui::slider("opacity", percent, 30, 100, "%")) {
                s.opacity_percent = saturate<std::uint32_t>(percent);
                (void)set_transparency(static_cast<double>(s.opacity_percent) / 100.0);
            }
        });
        ui::section_row(body, "每页候选数", "", [&] {
            // A count above the signed range is held to its maximum first; a plain cast would turn
            // it negative.
            std::int64_t count = static_cast<std::int64_t>(
                std::min<std::uint64_t>(s.candidate_count, std::numeric_limits<std::int64_t>::max()));
            if (ui::slider("candidate_count", count, 5, 10)) {
                s.candidate_count = saturate<std::uint64_t>(count);
                (void)set_candidate_count(saturate<std::int32_t>(count));
            }
        });
        ui::section_row(body, "最大排数", "", [&] {
            std::int64_t rows = s.candidate_row_count;
            if (ui::slider("candidate_row_count", rows, 3, 6)) {
                s.candidate_row_count = saturate<std::int32_t>(rows);
                (void)set_candidate_row_count(s.candidate_row_count);
            }
        });
        // The setter runs in frames where the switch reports a change, and writes the flag as it
        // then stands in the state. The switches in the next card work the same way.
        if (ui::switch_row(body, "自动拆分候选排", "候选多时自动分成几排显示", s.auto_split_rows)) {
            (void)set_auto_split_rows(s.auto_split_rows);
        }
    });
}

void marks_card(AppearancePageState& s) {
    ui::card_section("显示内容", [&](ui::SectionBody& body) {
        if (ui::switch_row(body, "候选编号", "候选前的 1 2 3 …", s.show_candidate_label)) {
            (void)set_show_candidate_label(s.show_candidate_label);
        }
        if (ui::switch_row(body, "输入模式提示", "", s.show_input_mode)) (void)set_show_input_mode(s.show_input_mode);
        if (ui::switch_row(body, "排号", "多排候选时标出第几排", s.show_row_number)) {
            (void)set_show_row_number(s.show_row_number);
        }
        if (ui::switch_row(body, "模糊音类型", "模糊音候选标出用的是哪条规则", s.show_fuzzy_type)) {
            (void)set_show_fuzzy_type(s.show_fuzzy_type);
        }
        if (ui::switch_row(body, "人名图标", "人名模式下的候选加图标", s.show_name_mode_icon)) {
            (void)set_show_name_mode_icon(s.show_name_mode_icon);
        }
        if (ui::switch_row(body, "前缀标记", "前缀匹配出来的候选加标记", s.show_prefix_label)) {
            (void)set_show_prefix_label(s.show_prefix_label);
        }
    });
}

}  // namespace

std::optional<std::array<std::uint8_t, 3>> parse_hex_color(std::string_view text) {
    // Trimmed before the "#" is dropped, so " #2563EB " is accepted. White space behind the "#" is
    // not: "# 2563EB" leaves seven bytes and fails the length test.
    text = trim_white_space(text);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Bytes are counted, not characters, so the pair lookups below stay within the text.
    if (text.size() != 6) return std::nullopt;
    std::array<std::uint8_t, 3> bytes{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hex_digit(text[2 * i]), low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "2563EB" gives 2·16+5 = 37, then 6·16+3 = 99 and 14·16+11 = 235.
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

std::string format_hex_color(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Room for "#", six digits and the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", r, g, b);
    return text;
}

std::uint32_t opacity_percent_from(double transparency) {
    // Rounding also repairs binary fractions: 0.29 × 100 comes out just under 29, and a plain cast
    // would cut it to 28.
    const double percent = std::round(transparency * 100.0);
    // NaN and values beyond the range are settled before the cast, because converting them to an
    // integer is undefined behaviour.
    if (std::isnan(percent) || percent <= 0) return 0;
    if (percent >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(percent);
}

std::string_view theme_text(std::uint32_t theme) { return theme < THEME_TEXTS.size() ? THEME_TEXTS[theme] : THEME_TEXTS[0]; }

AppearancePageState appearance_page_state_new() {
    AppearancePageState s;
    const LabelDisplayConfig labels = get_label_display();
    s.show_candidate_label = labels.show_candidate_label;
    s.show_input_mode = labels.show_input_mode;
    s.show_row_number = labels.show_row_number;
    s.show_fuzzy_type = labels.show_fuzzy_type;
    s.show_name_mode_icon = labels.show_name_mode_icon;
    s.show_prefix_label = labels.show_prefix_label;
    // A negative number wraps to a large one, which matches no entry in the list and is shown
    // under the first name.
    s.theme = static_cast<std::uint32_t>(get_theme());
    s.custom_bg_color = get_custom_bg_color();
    s.custom_text_color = get_custom_text_color();
    s.custom_border_color = get_custom_border_color();
    s.custom_highlight_color = get_custom_highlight_color();
    s.font_size = static_cast<float>(get_font_size());
    s.opacity_percent = opacity_percent_from(get_transparency());
    // A negative count becomes 0 before the type turns unsigned; cast directly, -1 would become an
    // enormous number.
    s.candidate_count = static_cast<std::uint64_t>(std::max<std::int32_t>(0, get_candidate_count()));
    s.candidate_row_count = get_candidate_row_count();
    s.auto_split_rows = get_auto_split_rows();
    return s;
}

// Called once per frame with the same state, which has to live as long as the page is shown. The
// cards appear in the order of the calls.
void appearance_page(AppearancePageState& state) {
    theme_card(state);
    window_card(state);
    marks_card(state);
}

}  // namespace zelm
