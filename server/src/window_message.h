#pragma once
// WindowMessage: what the server tells the candidate window, one compact JSON object per
// write, its keys in a fixed order, "kind" first:
//   {"kind":"update","rows":[{"candidates":[{"text":…}],"label":…,"tabs":N}],"input":…,
//    "x":X,"y":Y,"style":{…},"active_row":N,"rare_font_hint":B[,"hint":…]}
//   {"kind":"status","text":…,"x":X,"y":Y,"color":C}
//   {"kind":"hide"}
// The window program reads exactly this form, so it never changes shape.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "display_row.h"
#include "window_style.h"

namespace zelm {

struct WindowRow {
    std::vector<std::string> candidates;  // display texts
    std::string label;
    std::uint64_t tabs = 0;  // row-switch presses that reach this row from the active one
};

struct UpdateMessage {
    std::vector<WindowRow> rows;
    std::string input;
    std::int32_t x = 0;
    std::int32_t y = 0;
    WindowStyle style;
    std::uint64_t active_row = 0;
    bool rare_font_hint = false;
    std::optional<std::string> hint;  // no "hint" key at all when absent
};

struct StatusMessage {
    std::string text;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t color = 0;
};

struct HideMessage {};

using WindowMessage = std::variant<UpdateMessage, StatusMessage, HideMessage>;

// The compact JSON of the message. Texts are written as UTF-8 with the quotation mark,
// backslash and control characters escaped; a malformed byte becomes U+FFFD, so the
// encoding always succeeds.
std::string encode_window_message(const WindowMessage& message);

inline constexpr std::string_view HIDE_JSON = R"({"kind":"hide"})";

// How many presses of the row-switch key reach row `row` from `active_row` among
// `row_count` rows, with `candidate_count` candidates per row (held to 1..15). With 7 or
// more, each row is its own stop; with 6 or fewer, rows 2k and 2k + 1 share one line and
// the stops are the even rows. An active row that is no stop moves to row 0 first. 0 for a
// row that cannot be reached and whenever there is only one line.
std::uint64_t row_tabs(std::size_t row_count, std::int32_t candidate_count, std::uint64_t active_row, std::size_t row);

}  // namespace zelm
