/*
 * Turns a window message into one JSON object and works out the key-press count shown for each
 * row. The writers emit members only, so encode_window_message opens the object, puts "kind" first
 * and closes it. row_tabs stands apart from the encoding: its result is what a WindowRow carries
 * in tabs.
 */
#include "window_message.h"

#include <algorithm>

#include "json/writer.h"

namespace zelm {
namespace {

void write_style(json::Writer& w, const WindowStyle& s) {
    w.begin_object();
    w.key("bg").unsigned_integer(s.bg);
    w.key("text").unsigned_integer(s.text);
    w.key("label").unsigned_integer(s.label);
    w.key("highlight").unsigned_integer(s.highlight);
    w.key("row_highlight").unsigned_integer(s.row_highlight);
    w.key("border").unsigned_integer(s.border);
    w.key("font_size").integer(s.font_size);
    w.key("opacity").number_f32(s.opacity);
    w.key("show_row_label").boolean(s.show_row_label);
    w.end_object();
}

// Writes into the object the caller has already opened. The order of the calls is the order of the
// keys, which the window program relies on.
void write_update(json::Writer& w, const UpdateMessage& m) {
    w.key("rows").begin_array();
    for (const WindowRow& row : m.rows) {
        w.begin_object();
        w.key("candidates").begin_array();
        for (const std::string& text : row.candidates) w.begin_object().key("text").string(text).end_object();
        w.end_array();
        w.key("label").string(row.label);
        w.key("tabs").unsigned_integer(row.tabs);
        w.end_object();
    }
    w.end_array();
    w.key("input").string(m.input);
    w.key("x").integer(m.x);
    w.key("y").integer(m.y);
    w.key("style");
    write_style(w, m.style);
    w.key("active_row").unsigned_integer(m.active_row);
    w.key("rare_font_hint").boolean(m.rare_font_hint);
    if (m.hint) w.key("hint").string(*m.hint);
}

void write_status(json::Writer& w, const StatusMessage& m) {
    w.key("text").string(m.text);
    w.key("x").integer(m.x);
    w.key("y").integer(m.y);
    w.key("color").unsigned_integer(m.color);
}

// The stop that follows `p` when the stops are the even rows below `row_count`: the next
// even row, wrapping to 0; from a row that is no stop, 0.
std::uint64_t next_even_stop(std::uint64_t p, std::uint64_t row_count) {
    // With 5 rows the stops run 0, 2, 4 and back to 0; from row 3 the next is 0.
    if (p % 2 != 0 || p >= row_count) return 0;
    return p + 2 < row_count ? p + 2 : 0;
}

}  // namespace

std::string encode_window_message(const WindowMessage& message) {
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    if (const auto* update = std::get_if<UpdateMessage>(&message)) {
        w.key("kind").string("update");
        write_update(w, *update);
    } else if (const auto* status = std::get_if<StatusMessage>(&message)) {
        w.key("kind").string("status");
        write_status(w, *status);
    } else {
        // HideMessage is the one alternative left, and it has no members beyond its kind.
        w.key("kind").string("hide");
    }
    w.end_object();
    return w.take();
}

std::uint64_t row_tabs(std::size_t row_count, std::int32_t candidate_count, std::uint64_t active_row, std::size_t row) {
    const std::uint64_t r = row_count;
    const std::uint64_t j = row;
    if (r <= 1) return 0;
    const std::int32_t c = std::clamp(candidate_count, 1, 15);
    std::uint64_t p = active_row;
    std::uint64_t n = 0;
    if (c >= 7) {
        // Each row is a stop of its own.
        while (p != j) {
            p = (p + 1) % r;
            if (++n == r) return 0;
        }
        return n;
    }
    // Two rows to a line: the stops are the even rows.
    if (r == 2) return 0;
    // Halving gives the line, so both rows of a line get the same count. With 5 rows and active
    // row 0, row 4 takes two presses (2, 4) and row 3 takes one. From active row 3, row 1 takes
    // one press, as the odd row goes to 0 first.
    while (p / 2 != j / 2) {
        p = next_even_stop(p, r);
        // The walk visits fewer than r stops before it repeats, so reaching r means the target's
        // line does not exist.
        if (++n == r) return 0;
    }
    return n;
}

}  // namespace zelm
