#pragma once
// The 使用说明 page: the keys and modes of the input method, answers to common questions
// (each with a button that opens the page where it is set) and the way to the full guide
// on the product site. It keeps no state and writes no setting.
#include <string>

#include "tabs.h"

namespace zelm {

// Draws the six cards; a question's button sets `current_tab`, which the window shows
// from the next frame on.
void guide_page(Tab& current_tab);

// The address of the full guide: the product site followed by "/#guide".
std::string guide_url();

}  // namespace zelm
