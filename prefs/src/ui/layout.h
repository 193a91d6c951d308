#pragma once
// How an item finds its place (internal to prefs/src): every item of ours and every
// wrapped toolkit widget asks place() for its top-left, draws there, and the enclosing row
// (if any) moves on.
#include <string_view>

#include "imgui.h"
#include "ui/context.h"

namespace zelm::ui::layout {

// The top-left for an item of `size` in the current flow, and the layout cursor moved past
// it. In the top-down flow it is the toolkit's cursor, which the item's own ItemSize moves.
ImVec2 place(ImVec2 size);
// Puts the toolkit's cursor at `pos` for a toolkit widget that places itself there.
void set_cursor(ImVec2 pos);
// Adds an item of our own drawing at `pos` (ItemSize and ItemAdd); true when visible.
bool add_item(ImVec2 pos, ImVec2 size, ImGuiID id);
// The right edge of the current region (screen x).
float region_right();
// Opens a row of the given flow at the toolkit's cursor, `height` high for centring, from
// the cursor's x to `right`; close_row moves the toolkit's cursor under it.
void open_row(Flow flow, bool wrap, float right, float height);
void close_row();
// The text height at `size` points (the font's line height).
float line_height(float size);
ImVec2 text_size(std::string_view text, float size, float wrap_width, bool mono = false);
void draw_text(ImVec2 pos, std::string_view text, float size, ImU32 colour, float wrap_width, bool mono = false);
// A toolkit identity for a text id within the current window.
ImGuiID id_of(std::string_view id);
// The current row label for the probe ("" outside rows).
std::string_view row_label();

}  // namespace zelm::ui::layout
