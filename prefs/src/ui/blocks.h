#pragma once
// The building blocks of every page: titled cards, the rows inside a card (each a label,
// an optional hint and content at the row's right edge), and the painted controls — chip,
// sliding switch, segmented selector, key cap, status line. They draw in the active
// palette and keep no state between frames but each switch's animation.
//
//   card_section("常规", [&](SectionBody& body) {
//       if (switch_row(body, "编码提示", "候选旁显示五笔编码，方便学习", state.show_code)) {
//           set_show_code(state.show_code);
//       }
//       section_row(body, "切换到泽岚时", "默认处于中文还是英文", [&] {
//           if (segmented_selector("activate", state.activate, CHOICES)) ...;
//       });
//   });
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "palette.h"
#include "ui/function_ref.h"

namespace zelm::ui {

// The working record of one card body while it draws: rows_drawn counts the rows added,
// so that every row but the first is preceded by a separator.
struct SectionBody {
    std::uint64_t rows_drawn = 0;
};

// The outcome line of a task or an action.
struct StatusMessage {
    std::string text;
    bool is_error = false;
};

// A card: the title (13 points, hint_text; nothing when empty), then a rounded frame as
// wide as the page whose body `body` draws with a fresh SectionBody, then 16 points of
// space.
void card_section(std::string_view title, FunctionRef<void(SectionBody&)> body);

// A row: separator unless it is the body's first, then the label (with the hint under it)
// at the left and `content` laid out right to left from the row's right edge.
void section_row(SectionBody& body, std::string_view label, std::string_view hint, FunctionRef<void()> content);
// A row whose content is a sliding switch bound to `flag`; true on the frame the user
// flipped it.
bool switch_row(SectionBody& body, std::string_view label, std::string_view hint, bool& flag);
// A row of text only: the label and the hint under it, and from here to the end of the
// card's body the vertical item spacing is 2.
void text_row(SectionBody& body, std::string_view label, std::string_view hint);
// The row layout itself, without a separator (section_row and switch_row add one): the
// label column at the left, `content` right to left from the right edge.
void setting_row(std::string_view label, std::string_view hint, const Palette& palette, FunctionRef<void()> content);
// The separator strip between rows: the full width, 16 high, a 1-point line in
// control_fill across its middle.
void row_separator();

// One entry of a segmented selector's choice list.
template <typename T>
struct Choice {
    T value;
    std::string_view label;
};

// Side-by-side segments, one per choice; a click on a segment whose value differs makes it
// the current value. True when a click changed it. `id` tells the selector apart.
bool segmented_selector(std::string_view id, std::uint8_t& current, std::span<const Choice<std::uint8_t>> choices);
bool segmented_selector(std::string_view id, std::int32_t& current, std::span<const Choice<std::int32_t>> choices);
bool segmented_selector(std::string_view id, std::uint32_t& current, std::span<const Choice<std::uint32_t>> choices);
bool segmented_selector(std::string_view id, std::string& current, std::span<const Choice<std::string_view>> choices);

// A pill-shaped chip with text; a click flips `flag` (and is painted at once). True when
// clicked.
bool toggle_switch(bool& flag, std::string_view text);

// The response of a sliding switch: whether the flag flipped on this frame, and its area.
struct SwitchResponse {
    bool changed = false;
    float x = 0, y = 0, w = 0, h = 0;
};
// A 38 × 22 sliding switch; a click flips `flag`. `id` tells switches apart (a switch row
// uses its label).
SwitchResponse slide_switch(std::string_view id, bool& flag);

// A key name drawn as a keyboard key; true while the pointer is over it.
bool key_cap(std::string_view text);

// "✔ text" in ok_color, or "⚠ text" in error_color.
void status_line(const StatusMessage& message);

// The easing of a sliding switch: cubic ease-out of the linear progress.
float ease_out_cubic(float x);
// The standard animation time of the switches, 1/12 second.
inline constexpr float ANIMATION_TIME = 1.0f / 12.0f;

}  // namespace zelm::ui
