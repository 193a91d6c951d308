#pragma once
// The side panel (brand header, the grouped page list) and the central panel's scroll area
// with the current page under its header.
#include <string_view>

#include "palette.h"
#include "ui/function_ref.h"
#include "tabs.h"

namespace zelm {

struct PrefsApp;

// The page list; a click on a row changes `current_tab` (the row highlight follows on the
// next frame, the page in this one). Gives the bottom edge of the last row (window
// coordinates), 0 when none was drawn.
float draw_tab_list(Tab& current_tab);
void draw_brand_header(const Palette& palette);
void draw_tab_group_label(std::string_view label, const Palette& palette);

// The current page in a vertical scroll area of its own (each page keeps its scroll
// position for the life of the window).
void draw_central_panel(PrefsApp& app);
// The page: at most 700 wide, its header, then what its page draws.
void draw_page(PrefsApp& app);
// The column a page is drawn in: the available width, at most PAGE_MAX_WIDTH, at the left.
inline constexpr float PAGE_MAX_WIDTH = 700.0f;
void page_column(ui::FunctionRef<void()> content);
// The title at 22, the description at 13 in hint_text, 12 points of space.
void page_header(std::string_view title, std::string_view description);

}  // namespace zelm
