#pragma once
// The page 排序与多排: ordering by word length and its preferred length, names first,
// prefix matching with its remaining-code hints, the total row limit, and per input mode
// which kinds of candidates may spread over several rows and up to how many. Read once
// when the window opens; every change written in its frame.
#include <cstdint>

#include "config/engine_config.h"

namespace zelm {

struct RankingPageState {
    std::uint32_t priority_length = 1;
    std::uint32_t max_total_rows = 4;
    bool word_length_sort_enabled = true;
    bool name_mode = false;
    bool prefix_match_enabled = false;
    bool prefix_match_show_remaining = true;
    bool prefix_match_show_remaining_wubi = true;
    WubiModeRowConfig wubi_mode_row;
    PinyinModeRowConfig pinyin_mode_row;
    MixedModeRowConfig mixed_mode_row;
};

RankingPageState ranking_page_state_new();
// `mixed_enabled`: the scheme page's flag, read every frame (the mixed-mode card shows
// only while it is set).
void ranking_page(RankingPageState& state, bool mixed_enabled);

}  // namespace zelm
