#pragma once
// The toolkit's widgets as the pages use them: each takes its place in the layout it is
// drawn in (top-down, a left-to-right or a wrapping row, or a row's right-to-left content
// area, see layout below), draws in the active palette and tells the probe what it is.
// Inside a row's content always use these, not the toolkit directly: the toolkit alone
// does not know where a right-to-left area puts its next item.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "palette.h"
#include "theme.h"
#include "ui/function_ref.h"

namespace zelm::ui {

// ---- layout ----

// Vertical space of `points` (negative moves back up), with no item spacing of its own.
void add_space(float points);
// Horizontal space inside a row.
void add_space_x(float points);
// The width left in the current region (from the layout cursor to the region's right edge).
float available_width();
// A left-to-right row: items side by side, item spacing apart, centred vertically on the
// interact height (taller items make the row taller). With `wrap`, an item that does not
// fit the rest of the line starts the next one.
void horizontal(FunctionRef<void()> content, bool wrap = false);
// A right-to-left area filling the rest of the current row (or, outside a row, the
// region's width): the first item at its right edge, each next one left of the one before.
void right_to_left(FunctionRef<void()> content);
// Keeps the region's width to at most `width` points for `content` (at the left).
void limit_width(float width, FunctionRef<void()> content);
// Everything drawn in `content` is faded and takes no input while `disabled`.
void disabled_scope(bool disabled, FunctionRef<void()> content);
// The vertical item spacing for the rest of the enclosing card body (or page).
void set_item_spacing_y(float points);
// The row label that the probe gives to the switches, sliders, drags, combos and inputs
// drawn inside `content` (setting rows set it themselves).
void with_row_label(std::string_view label, FunctionRef<void()> content);

// A grid of `columns` columns filled row by row by fitted_cell, each column as wide as its
// widest cell, `spacing_x` between columns and `spacing_y` between rows. `id` keeps its
// column widths from frame to frame.
void fitted_grid(std::string_view id, int columns, float spacing_x, float spacing_y, FunctionRef<void()> cells);
// The next cell of the enclosing grid: its items stand left to right, centred on the
// interact height.
void fitted_cell(FunctionRef<void()> content);

// The number of the frame being drawn, one more each frame: a page that was not drawn on
// the frame before this one has just been entered.
int frame_number();

// ---- texts ----

struct TextStyle {
    float size = BODY_SIZE;
    std::optional<Rgba> colour;  // none: the palette's text colour
    bool wrap = true;            // wrap at the region's right edge (in a top-down flow; a
                                 // row's labels never wrap)
    bool mono = false;
};
// A label; its size is its text's (wrapped to the region when asked).
void label(std::string_view text, const TextStyle& style = {});
// Size 12 in hint_text, wrapped: hints, captions and notes.
void hint_label(std::string_view text);
// The size `text` takes at `size` points, wrapped at `wrap_width` when that is positive.
float text_width(std::string_view text, float size);

// ---- controls ----

enum class ButtonLook {
    Plain,        // hover_fill at rest, pressed_fill under the pointer, text colour
    Accent,       // white text on the accent fill
    DangerText,   // the plain button with its text in error_color
    DangerFill,   // white text on error_color
};
struct ButtonStyle {
    ButtonLook look = ButtonLook::Plain;
    bool small = false;       // no padding above and below the text
    std::string_view id;      // tells apart buttons with the same text (defaults to the text)
};
// True on the frame it was clicked (never while disabled).
bool button(std::string_view text, const ButtonStyle& style = {});

// A turning spinner, `size` points square (the interact height when 0); asks for frames
// while it shows.
void spinner(float size = 0.0f);

// A bar `width` wide (the region's width when 0) filled to `fraction` (0 … 1), with `text`
// in its middle.
void progress_bar(float fraction, float width, std::string_view text);

// A combo box `width` wide whose closed face shows `closed_text`; while open, `items` draws
// its entries with option(). The probe names it by its row's label.
void combo(std::string_view id, float width, std::string_view closed_text, FunctionRef<void()> items);
// One entry of an open combo box (or a selectable label elsewhere); true when clicked.
bool option(std::string_view text, bool selected);

// A horizontal slider (SLIDER_WIDTH wide) with its value in an editable number field beside
// it, shown with `suffix`. A value outside min … max is drawn at the nearer end and left as
// it is until the user moves the slider, which then sets a value within the range. True in
// every frame in which the user changed the value.
bool slider(std::string_view id, std::int64_t& value, std::int64_t min, std::int64_t max, std::string_view suffix = {});
bool slider(std::string_view id, double& value, double min, double max, std::string_view suffix = {});
// A number field that changes by `speed` per point dragged sideways; a click lets the user
// type a number. The value is brought within min … max (at once, without reporting it) and
// shown as a whole number with `suffix`. True when the user changed it.
bool drag(std::string_view id, std::int64_t& value, std::int64_t min, std::int64_t max, std::string_view suffix = {},
          float speed = 0.25f);

// A single-line text field `width` wide bound to `text`, with a grey `hint` while empty;
// a password field masks its characters (and the probe never shows them). True when the
// text changed.
bool input_text(std::string_view id, std::string& text, float width, std::string_view hint = {}, bool password = false);

// A header that opens and closes the block under it (remembered per identity); true while
// open.
bool collapsing_header(std::string_view id, std::string_view title);

// The toolkit's colour button for an opaque colour; a click opens its colour picker. True
// when the user changed the colour.
bool colour_button(std::string_view id, Rgba& value);

// ---- grids ----

// A grid of columns.size() columns, the n-th columns[n] points wide, its rows striped in
// the theme's faint background; `content` adds the cells in reading order, each after a
// call of grid_cell(). `id` keeps the grid's identity from frame to frame.
void striped_grid(std::string_view id, std::span<const float> columns, FunctionRef<void()> content);
// Starts the next cell of the grid being drawn (the first call starts the first row, a call
// after a row's last cell starts the next row).
void grid_cell();
// What `content` draws has identities of its own for each `n`: the same button in every
// row of a list is then a button of its own in each.
void scoped_id(std::size_t n, FunctionRef<void()> content);

// ---- frames ----

// Asks for a new frame within `seconds` even without input (spinners, polls, animation).
void request_repaint_after(double seconds);

}  // namespace zelm::ui
