/*
 * Draws the page as a column of cards over one RankingPageState. The widgets edit the state in
 * place and report a change, and the card then passes the new value to its setter in the same
 * frame. The setters' results are dropped, so the page goes on showing its own values whatever a
 * write returns. The configuration is read in ranking_page_state_new and not again while drawing.
 */
#include "ranking_page.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "config/accessors.h"
#include "prefs_data/settings.h"
#include "theme.h"
#include "ui/blocks.h"
#include "ui/widgets.h"

namespace zelm {

namespace {

// The number is the value kept in priority_length; the text is what the selector shows.
constexpr std::array<ui::Choice<std::uint32_t>, 4> PRIORITY_CHOICES = {
    {{1, "单字"}, {2, "二字"}, {3, "三字"}, {4, "四字"}}};

// A count slider from `min` to `max` rows, its value shown with " 排"; true when moved.
bool rows_slider(std::string_view id, std::uint32_t& count, std::int64_t min, std::int64_t max) {
    // The slider works on a signed 64-bit copy, and count is assigned only when it reports a move,
    // so drawing alone doesn't alter the stored count.
    std::int64_t value = count;
    if (!ui::slider(id, value, min, max, " 排")) return false;
    // Keeps the narrowing cast exact for any limits passed in: -1 becomes 0 here, where a bare
    // cast would give 4294967295.
    count = static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
    return true;
}

// One kind of candidate in an expansion card: its switch at the right edge and, left of it,
// its row count, disabled while the switch is off. True when either changed.
bool expansion_row(ui::SectionBody& body, std::string_view label, std::string_view id, bool& flag, std::uint32_t& count,
                   std::int64_t max) {
    bool changed = false;
    ui::section_row(body, label, "", [&] {
        // The |= operator evaluates its right side even when changed is already true, so both
        // controls are drawn in each frame. A short-circuiting || would leave the slider out in
        // the frame the switch is clicked.
        changed |= ui::slide_switch(id, flag).changed;
        // The flag is tested after the switch has run, so a click there enables or disables the
        // slider in the same frame. The range starts at 1 because having no expansion is the
        // switch's job, not a count of 0.
        ui::disabled_scope(!flag, [&] { changed |= rows_slider(id, count, 1, max); });
    });
    return changed;
}

void sorting_card(RankingPageState& s) {
    ui::card_section("排序", [&](ui::SectionBody& body) {
        if (ui::switch_row(body, "字数排序", "按字数把候选分先后，同字数内再看词频", s.word_length_sort_enabled)) {
            (void)set_word_length_sort_enabled(s.word_length_sort_enabled);
        }
        ui::section_row(body, "优先字数", "", [&] {
            // While sorting is off the preferred length is greyed out but keeps its value, ready
            // for when sorting is switched on again.
            ui::disabled_scope(!s.word_length_sort_enabled, [&] {
                if (ui::segmented_selector("priority_length", s.priority_length, PRIORITY_CHOICES)) {
                    (void)set_priority_length(s.priority_length);
                }
            });
        });
        if (ui::switch_row(body, "人名优先", "拼音输入时人名排在前面", s.name_mode)) (void)set_name_mode(s.name_mode);
    });
}

void prefix_card(RankingPageState& s) {
    ui::card_section("前缀匹配", [&](ui::SectionBody& body) {
        if (ui::switch_row(body, "启用前缀匹配", "只输入部分编码就出候选", s.prefix_match_enabled)) {
            (void)set_prefix_match_enabled(s.prefix_match_enabled);
        }
        ui::section_row(body, "剩余编码提示", "在前缀候选旁显示还没输入的部分", [&] {
            // Both hints hang on the prefix switch, yet each has its own flag and setter, so
            // changing one writes nothing for the other.
            ui::disabled_scope(!s.prefix_match_enabled, [&] {
                if (ui::toggle_switch(s.prefix_match_show_remaining, "拼音")) {
                    (void)set_prefix_match_show_remaining(s.prefix_match_show_remaining);
                }
                if (ui::toggle_switch(s.prefix_match_show_remaining_wubi, "五笔")) {
                    (void)set_prefix_match_show_remaining_wubi(s.prefix_match_show_remaining_wubi);
                }
            });
        });
    });
}

void rows_card(RankingPageState& s) {
    ui::card_section("多排候选", [&](ui::SectionBody& body) {
        ui::section_row(body, "最多显示", "所有类型合计", [&] {
            // This total has its own range of 3 to 6, and nothing here ties it to the per-kind
            // counts in the cards below.
            if (rows_slider("max_total_rows", s.max_total_rows, 3, 6)) (void)set_max_total_rows(s.max_total_rows);
        });
    });
}

// Each expansion card writes its whole record once when any of its rows changed, so the
// other rows' values (a count above the maximum included, which the setter clamps) go
// with it.
void wubi_card(RankingPageState& s) {
    ui::card_section("五笔模式", [&](ui::SectionBody& body) {
        WubiModeRowConfig& r = s.wubi_mode_row;
        if (expansion_row(body, "五笔候选", "wubi.wubi", r.auto_expand, r.max_rows, 6)) (void)set_wubi_mode_row(r);
    });
}

void pinyin_card(RankingPageState& s) {
    ui::card_section("拼音模式", [&](ui::SectionBody& body) {
        PinyinModeRowConfig& r = s.pinyin_mode_row;
        // Gathers the changes of all the rows so that the setter runs at most once a frame, after
        // the last row has been drawn.
        bool changed = false;
        changed |= expansion_row(body, "拼音候选", "pinyin.pinyin", r.auto_expand, r.max_rows, 6);
        changed |= expansion_row(body, "模糊音候选", "pinyin.fuzzy", r.fuzzy_auto_expand, r.fuzzy_max_rows, 6);
        changed |= expansion_row(body, "前缀候选", "pinyin.prefix", r.prefix_in_expand, r.prefix_max_rows, 6);
        if (changed) (void)set_pinyin_mode_row(r);
    });
}

void mixed_card(RankingPageState& s) {
    ui::card_section("混打模式", [&](ui::SectionBody& body) {
        MixedModeRowConfig& r = s.mixed_mode_row;
        bool changed = false;
        // The label also appears in the Wubi card, so the "mixed." prefix keeps the two rows' ids
        // apart. The upper limits are lower here than in the single-mode cards: 3 rows, and 2 for
        // prefix candidates, against 6.
        changed |= expansion_row(body, "五笔候选", "mixed.wubi", r.wubi_auto_expand, r.wubi_max_rows, 3);
        changed |= expansion_row(body, "拼音候选", "mixed.pinyin", r.pinyin_auto_expand, r.pinyin_max_rows, 3);
        changed |= expansion_row(body, "模糊音候选", "mixed.fuzzy", r.fuzzy_auto_expand, r.fuzzy_max_rows, 3);
        changed |= expansion_row(body, "前缀候选", "mixed.prefix", r.prefix_in_expand, r.prefix_max_rows, 2);
        if (changed) (void)set_mixed_mode_row(r);
    });
}

}  // namespace

RankingPageState ranking_page_state_new() {
    RankingPageState s;
    s.wubi_mode_row = get_wubi_mode_row();
    s.pinyin_mode_row = get_pinyin_mode_row();
    s.mixed_mode_row = get_mixed_mode_row();
    s.word_length_sort_enabled = get_word_length_sort_enabled();
    s.priority_length = get_priority_length();
    s.name_mode = get_name_mode();
    s.prefix_match_enabled = get_prefix_match_enabled();
    s.prefix_match_show_remaining = get_prefix_match_show_remaining();
    s.prefix_match_show_remaining_wubi = get_prefix_match_show_remaining_wubi();
    s.max_total_rows = get_max_total_rows();
    return s;
}

// The flag belongs to another page's state and arrives as an argument on each call. While the
// mixed card is hidden its record stays in the state untouched, so it returns with the same
// values.
void ranking_page(RankingPageState& state, bool mixed_enabled) {
    sorting_card(state);
    prefix_card(state);
    rows_card(state);
    wubi_card(state);
    pinyin_card(state);
    if (mixed_enabled) mixed_card(state);
    ui::hint_label("开关打开时，这一类候选超过一排会自动展开，最多到右边设定的排数");
}

}  // namespace zelm
