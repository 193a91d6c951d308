/*
 * Draws the word-learning page and carries out its clicks. Each setting card edits a copy held in
 * FrequencyPageState and writes it out in the frame of the change, while the store actions report
 * their outcome through status_message. The browser keeps its records in browse_entries and shows
 * one page of the indices that filtered_rows computes. Those indices are cached, so code that
 * changes or reorders browse_entries must call touch_list afterwards, and must not go on using
 * rows taken before the change.
 */
#include "tabs/frequency/frequency_page.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "config/accessors.h"
#include "platform/file_dialogs.h"
#include "platform/lower_case.h"
#include "platform/opener.h"
#include "prefs_data/char_frequency.h"
#include "prefs_data/settings.h"
#include "prefs_data/store_frame.h"
#include "theme.h"
#include "ui/widgets.h"

namespace zelm {

namespace {

constexpr std::array<ui::Choice<std::uint8_t>, 3> ORDER_CHOICES = {
    {{0, "按使用次数"}, {1, "按最近使用"}, {2, "固定"}}};

constexpr std::array<StoreMaintenanceKind, 4> MAINTENANCE_KINDS = {
    StoreMaintenanceKind::ClearUserWords, StoreMaintenanceKind::ResetFrequencyCounts,
    StoreMaintenanceKind::ClearStaticFrequencies, StoreMaintenanceKind::ClearLearnedSentences};

// Grid columns: code, word, count, the delete button (each at least 80 wide).
constexpr std::array<float, 4> GRID_COLUMNS = {150.0f, 200.0f, 90.0f, 80.0f};

// Outdates the cached rows, which are positions in browse_entries: after a sort or a deletion the
// same index may name another record, or none.
void touch_list(FrequencyPageState& s) { ++s.list_generation; }

// A numeric drag field on an unsigned 32-bit value within min … max; true when the user
// changed it.
bool number_field(std::string_view id, std::uint32_t& value, std::uint32_t min, std::uint32_t max,
                  std::string_view suffix = {}) {
    // The drag widget works on a signed 64-bit value, which holds any unsigned 32-bit one without
    // loss; the result lies within min … max, so the cast back loses nothing either.
    std::int64_t v = value;
    const bool changed = ui::drag(id, v, min, max, suffix);
    // The field brings a stored value outside its range to the nearer end at once; that
    // value is written with the user's next change of the record, not by drawing alone.
    value = static_cast<std::uint32_t>(v);
    return changed;
}

void learning_card(FrequencyPageState& s) {
    ui::card_section("", [&](ui::SectionBody& body) {
        // One switch stands for two settings, which are both written with the same value.
        if (ui::switch_row(body, "自动学习", "选过的词，下次排得更靠前", s.frequency_enabled)) {
            (void)set_frequency_enabled(s.frequency_enabled);
            (void)set_auto_learn(s.frequency_enabled);
        }
    });
}

void chip_group(std::string_view title, std::initializer_list<std::pair<bool*, std::string_view>> chips, bool& changed) {
    ui::label(title, ui::TextStyle{BODY_SIZE, active_palette().text});
    ui::horizontal(
        [&] {
            // The |= always evaluates its right side, so every switch is drawn even after an
            // earlier one has changed. The flag is only ever raised here, so the caller must start
            // it at false.
            for (const auto& [flag, text] : chips) changed |= ui::toggle_switch(*flag, text);
        },
        true);
}

void scope_card(FrequencyPageState& s) {
    ui::card_section("学习范围", [&](ui::SectionBody&) {
        LearnSources& src = s.learn_sources;
        bool sources_changed = false;
        chip_group("学习来源",
                   {{&src.wubi, "五笔"}, {&src.pinyin, "拼音"}, {&src.fuzzy, "模糊音"}, {&src.phrase, "词组 / 成语"}},
                   sources_changed);
        // One click writes all four flags together, as the setter takes the whole group.
        if (sources_changed) (void)set_learn_sources(src.wubi, src.pinyin, src.fuzzy, src.phrase);
        ui::row_separator();
        LearnWordTypes& t = s.learn_word_types;
        bool types_changed = false;
        chip_group("学习词类",
                   {{&t.single_char, "单字"}, {&t.two_char, "二字词"}, {&t.multi_char, "多字词"}, {&t.idiom, "成语"}},
                   types_changed);
        if (types_changed) (void)set_learn_word_types(t.single_char, t.two_char, t.multi_char, t.idiom);
    });
}

// Reads, left to right, 满 [number] 次 [switch]: the content area runs from the right edge.
template <typename Promotion>
bool promotion_control(std::string_view id, Promotion& p) {
    bool changed = ui::slide_switch(id, p.enabled).changed;
    // Evaluated after the switch has been drawn, so turning the rule on wakes its number field in
    // the same frame.
    ui::disabled_scope(!p.enabled, [&] {
        ui::label("次", ui::TextStyle{BODY_SIZE, active_palette().text, false});
        changed |= number_field(id, p.threshold, 1, 999);
        ui::label("满", ui::TextStyle{BODY_SIZE, active_palette().text, false});
    });
    return changed;
}

void promotion_card(FrequencyPageState& s) {
    ui::card_section("提升规则", [&](ui::SectionBody& body) {
        ui::section_row(body, "排内提前", "用满次数后，在本排里往前排", [&] {
            // A change of either the switch or the number writes both, so the stored rule always
            // matches the pair on screen.
            if (promotion_control("in_row", s.in_row_promotion)) {
                (void)set_in_row_promotion(s.in_row_promotion.enabled, s.in_row_promotion.threshold);
            }
        });
        ui::section_row(body, "提到第一排", "用满次数后，从后面的排提到第一排", [&] {
            if (promotion_control("cross_row", s.cross_row_promotion)) {
                (void)set_cross_row_promotion(s.cross_row_promotion.enabled, s.cross_row_promotion.threshold);
            }
        });
        ui::section_row(body, "词序", "固定：不再按使用自动调，只用 Ctrl+数字 手动提到首位", [&] {
            // The selector works on the plain number, so the values in ORDER_CHOICES must stay
            // equal to those of FrequencyOrder, or the cast would store a different order from the
            // one picked.
            if (ui::segmented_selector("frequency_order", s.order, ORDER_CHOICES)) {
                (void)set_frequency_order(static_cast<FrequencyOrder>(s.order));
            }
        });
    });
}

void decay_card(FrequencyPageState& s) {
    ui::card_section("词频衰减", [&](ui::SectionBody& body) {
        // A reference, so the widgets edit the page state directly. The switch has a setter of its
        // own, while the three numbers below share one.
        DecayConfig& d = s.decay;
        if (ui::switch_row(body, "启用衰减", "长期没用的词逐步降权，再用到时恢复", d.enabled)) {
            (void)set_decay_enabled(d.enabled);
        }
        bool changed = false;
        // Every row reports into the same flag, so the three fields end in at most one write per
        // frame. The fields are disabled while decay is off, but their values are kept.
        const auto field_row = [&](std::string_view label, std::string_view hint, std::string_view id,
                                   std::uint32_t& value, std::uint32_t min, std::uint32_t max, std::string_view suffix) {
            ui::section_row(body, label, hint, [&] {
                ui::disabled_scope(!d.enabled, [&] { changed |= number_field(id, value, min, max, suffix); });
            });
        };
        field_row("衰减周期", "每满一个周期没用就衰减一次", "period_days", d.period_days, 1, 365, " 天");
        field_row("每次衰减", "", "decay_percent", d.decay_percent, 1, 99, " %");
        field_row("最低保留次数", "衰减后低于这个次数，就不再往前排", "min_count", d.min_count, 0, 999, "");
        if (changed) (void)set_decay(d.period_days, d.decay_percent, d.min_count);
    });
}

void data_card(FrequencyPageState& s) {
    ui::card_section("数据", [&](ui::SectionBody&) {
        ui::horizontal(
            [&] {
                if (ui::button("浏览用户词频")) browse_user_frequencies(s);
                if (ui::button("导入字频文件…")) import_char_frequency_file_chosen(s);
                // The file manager's failure to start shows nothing: the folder is the
                // user's to find then.
                if (ui::button("打开数据目录")) (void)platform::open_folder(get_data_dir());
            },
            true);
        ui::row_separator();
        ui::hint_label("以下操作不可撤销，建议先退出输入法再操作");
        ui::horizontal(
            [&] {
                for (StoreMaintenanceKind kind : MAINTENANCE_KINDS) {
                    if (ui::button(maintenance_name(kind), ui::ButtonStyle{ui::ButtonLook::DangerText})) {
                        // The click only notes the wish; nothing runs before the confirmation
                        // below. Picking another action replaces the pending one. As the question
                        // is drawn further down, it appears in this same frame.
                        s.pending_maintenance = kind;
                    }
                }
            },
            true);
        if (s.pending_maintenance) {
            const StoreMaintenanceKind kind = *s.pending_maintenance;
            ui::horizontal([&] {
                ui::label(maintenance_question(kind), ui::TextStyle{BODY_SIZE, active_palette().text, false});
                // Both buttons are drawn before either is acted on, because acting clears
                // pending_maintenance. Cancelling takes precedence.
                const bool cancelled = ui::button("取消");
                const bool confirmed =
                    ui::button(maintenance_name(kind), ui::ButtonStyle{ui::ButtonLook::DangerFill, false, "confirm"});
                if (cancelled) {
                    s.pending_maintenance.reset();
                } else if (confirmed) {
                    confirm_maintenance(s);
                }
            });
        }
        if (s.status_message) ui::status_line(*s.status_message);
    });
}

std::string browser_title(std::size_t n) { return "用户词频（共 " + std::to_string(n) + " 条）"; }

void browser_card(FrequencyPageState& s) {
    ui::card_section(browser_title(s.browse_entries.size()), [&](ui::SectionBody&) {
        // The click is only noted inside the nested callbacks and handled after the row is
        // complete, so the return below can leave the whole card before any row is read from the
        // emptied list.
        bool closed = false;
        ui::horizontal([&] {
            (void)ui::input_text("frequency_filter", s.filter_text, 180.0f, "按编码或词过滤");
            if (ui::button("按次数")) sort_by_count(s);
            if (ui::button("按编码")) sort_by_code(s);
            ui::right_to_left([&] {
                if (ui::button("关闭")) closed = true;
            });
        });
        if (closed) {
            s.browser_open = false;
            s.browse_entries.clear();
            // clear alone would keep the capacity of a possibly long list; this asks for the
            // memory back.
            s.browse_entries.shrink_to_fit();
            touch_list(s);
            return;
        }
        // Taken after the sort buttons, so a sort shows in its own frame. The reference points
        // into the cache and its indices into browse_entries, so the list must stay unchanged
        // until the grid is drawn.
        const std::vector<std::size_t>& rows = filtered_rows(s);
        const std::size_t n = rows.size();
        // The filter may have shortened the list since the last frame: on the third page of 120
        // rows (page_index 2), a filter that leaves 30 rows gives one page, and page_index drops
        // to 0.
        clamp_page(s, n);
        const std::size_t pages = page_count(n);
        const std::size_t first = s.page_index * BROWSER_PAGE_SIZE;
        // With 120 rows and page_index 2, first is 100 and last is min(120, 150) = 120, so the
        // last page shows 20 rows.
        const std::size_t last = std::min(n, first + BROWSER_PAGE_SIZE);

        ui::row_separator();
        // A deletion is put off until the grid is finished, since it would shift the entries being
        // drawn. The code and word are held as copies, because the record they come from is itself
        // erased.
        std::optional<std::pair<std::string, std::string>> marked;
        const Palette& p = active_palette();
        ui::striped_grid("frequency_browser", GRID_COLUMNS, [&] {
            const ui::TextStyle head{BODY_SIZE, p.hint_text, false};
            // Cells fill the grid from left to right, so each row must open exactly four of them
            // to match GRID_COLUMNS. The heading over the delete buttons is empty but still takes
            // its cell.
            for (std::string_view h : {"编码", "词", "次数", ""}) {
                ui::grid_cell();
                if (!h.empty()) ui::label(h, head);
            }
            const ui::TextStyle cell{BODY_SIZE, p.text, false};
            for (std::size_t i = first; i < last; ++i) {
                const UserFrequencyEntry& e = s.browse_entries[rows[i]].entry;
                ui::grid_cell();
                ui::label(e.code, cell);
                ui::grid_cell();
                ui::label(e.word, cell);
                ui::grid_cell();
                ui::label(std::to_string(e.use_count), cell);
                ui::grid_cell();
                // Every row has a button with the same text; the row's position tells them apart.
                ui::scoped_id(i, [&] {
                    if (ui::button("删除", ui::ButtonStyle{ui::ButtonLook::Plain, true})) marked.emplace(e.code, e.word);
                });
            }
        });
        ui::row_separator();
        ui::horizontal([&] {
            ui::disabled_scope(s.page_index == 0, [&] {
                if (ui::button("‹ 上一页") && s.page_index > 0) --s.page_index;
            });
            // An empty result still reads as page 1 / 1, since page_count never returns 0, and
            // both buttons are then disabled.
            ui::label("第 " + std::to_string(s.page_index + 1) + " / " + std::to_string(pages) + " 页，过滤后 " +
                          std::to_string(n) + " 条",
                      ui::TextStyle{BODY_SIZE, p.text, false});
            ui::disabled_scope(s.page_index + 1 >= pages, [&] {
                if (ui::button("下一页 ›") && s.page_index + 1 < pages) ++s.page_index;
            });
        });
        // The last use of the list in this frame, so erasing from it no longer disturbs anything
        // drawn above.
        if (marked) delete_browse_entry(s, marked->first, marked->second);
    });
}

}  // namespace

// Reads the stored settings once; from then on the page draws from this state and does not read
// them again.
FrequencyPageState frequency_page_state_new() {
    FrequencyPageState s;
    s.frequency_enabled = get_frequency_enabled();
    s.learn_sources = get_learn_sources();
    s.learn_word_types = get_learn_word_types();
    s.in_row_promotion = get_in_row_promotion();
    s.cross_row_promotion = get_cross_row_promotion();
    s.decay = get_decay();
    s.order = static_cast<std::uint8_t>(get_frequency_order());
    return s;
}

std::string_view maintenance_name(StoreMaintenanceKind kind) {
    switch (kind) {
        case StoreMaintenanceKind::ClearUserWords: return "清空用户词";
        case StoreMaintenanceKind::ResetFrequencyCounts: return "重置词频计数";
        case StoreMaintenanceKind::ClearStaticFrequencies: return "清空静态词频";
        case StoreMaintenanceKind::ClearLearnedSentences: return "清空学句";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new kind is left out.
    return "";
}

std::string maintenance_question(StoreMaintenanceKind kind) {
    return "确定要" + std::string(maintenance_name(kind)) + "吗？";
}

ui::StatusMessage status_of(const Result<std::string>& outcome) {
    if (outcome) return ui::StatusMessage{*outcome, false};
    return ui::StatusMessage{outcome.error(), true};
}

std::string lower_code(std::string_view code) {
    // Codes are ASCII almost always: lower-case those here, with the same result as the
    // full rule, and leave the rest to it.
    if (std::all_of(code.begin(), code.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lower(code);
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return lower;
    }
    return platform::unicode_lower(code);
}

void browse_user_frequencies(FrequencyPageState& s) {
    std::vector<UserFrequencyEntry> loaded;
    // The store frame never creates a missing store: browsing an absent one says so.
    const StoreOutcome outcome = run_on_user_store([&](const DictStorage& store) -> Result<std::string> {
        // The records leave through the captured vector, as the callback can only return a text.
        // That text stays empty because a successful load shows no message.
        loaded = list_user_frequencies(store);
        return std::string();
    });
    if (!outcome) {
        s.status_message = status_of(outcome);
        return;
    }
    std::vector<BrowseEntry> entries;
    entries.reserve(loaded.size());
    for (UserFrequencyEntry& e : loaded) {
        // Must come before the push_back, which moves the record away together with its code.
        std::string lower = lower_code(e.code);
        entries.push_back(BrowseEntry{std::move(e), std::move(lower)});
    }
    // The list is replaced only now that the load has succeeded, so a failure above leaves the
    // rows on screen untouched.
    s.browse_entries = std::move(entries);
    touch_list(s);
    s.browser_open = true;
    s.page_index = 0;
    s.status_message.reset();
}

void import_char_frequency_file_chosen(FrequencyPageState& s) {
    platform::FileDialogRequest request;
    request.filters.push_back(platform::FileFilter{"Text", {"txt"}});
    const auto chosen = platform::file_dialogs().open_file(request);
    // No path comes back when the dialog was cancelled, and an earlier status then stays visible.
    if (!chosen) return;
    // The path goes on as the system named it, so a name that is not valid UTF-8 still
    // reaches its own file.
    s.status_message = status_of(import_char_frequency(*chosen));
}

void confirm_maintenance(FrequencyPageState& s) {
    if (!s.pending_maintenance) return;
    const StoreMaintenanceKind kind = *s.pending_maintenance;
    s.status_message = status_of(run_store_maintenance(kind));
    s.pending_maintenance.reset();
}

// The code and word must not refer to strings inside browse_entries: erase_if moves and destroys
// entries while its predicate is still comparing against them.
void delete_browse_entry(FrequencyPageState& s, const std::string& code, const std::string& word) {
    const StoreOutcome outcome = delete_user_frequency_entry(code, word);
    // The store goes first, so a row disappears only when its record was really deleted.
    if (outcome) {
        std::erase_if(s.browse_entries,
                      [&](const BrowseEntry& b) { return b.entry.code == code && b.entry.word == word; });
        touch_list(s);
    }
    s.status_message = status_of(outcome);
}

// The result refers to the cache inside the state. It is refilled in place by the next call that
// finds the list or the filter changed, so don't hold it across one.
const std::vector<std::size_t>& filtered_rows(FrequencyPageState& s) {
    FrequencyPageState::FilterCache& cache = s.filter_cache;
    // The cache starts at generation ~0 and the list at 0, so the first call always computes, even
    // with an empty filter.
    if (cache.generation == s.list_generation && cache.filter_text == s.filter_text) return cache.rows;
    cache.generation = s.list_generation;
    cache.filter_text = s.filter_text;
    cache.rows.clear();
    // Typing "AB" searches for "ab", which finds the code "xABc" through its stored form "xabc".
    // Lower-casing the filter once here keeps the loop to plain substring searches.
    const std::string needle = lower_code(s.filter_text);
    for (std::size_t i = 0; i < s.browse_entries.size(); ++i) {
        const BrowseEntry& b = s.browse_entries[i];
        if (needle.empty() || b.code_lower.find(needle) != std::string::npos ||
            b.entry.word.find(needle) != std::string::npos) {
            cache.rows.push_back(i);
        }
    }
    return cache.rows;
}

// Being stable, the sort keeps records with equal counts in their previous order: sorting by code
// and then by count lists each group of equal counts by code.
void sort_by_count(FrequencyPageState& s) {
    std::stable_sort(s.browse_entries.begin(), s.browse_entries.end(),
                     [](const BrowseEntry& a, const BrowseEntry& b) { return a.entry.use_count > b.entry.use_count; });
    touch_list(s);
    s.page_index = 0;
}

// Compares the code as stored, not its lower-cased form, so "B" comes before "a".
void sort_by_code(FrequencyPageState& s) {
    // std::string compares its bytes as unsigned, so a code that is a prefix of another
    // comes first and UTF-8 sorts by code point.
    std::stable_sort(s.browse_entries.begin(), s.browse_entries.end(),
                     [](const BrowseEntry& a, const BrowseEntry& b) { return a.entry.code < b.entry.code; });
    touch_list(s);
    s.page_index = 0;
}

// Rounds up: 50 records give 99 / 50 = 1 page, 51 give 100 / 50 = 2, and 0 give 49 / 50 = 0,
// raised to 1.
std::size_t page_count(std::size_t n) { return std::max<std::size_t>(1, (n + BROWSER_PAGE_SIZE - 1) / BROWSER_PAGE_SIZE); }

// page_count is at least 1, so the subtraction cannot wrap round, and an empty list gives
// page_index 0.
void clamp_page(FrequencyPageState& s, std::size_t n) { s.page_index = std::min(s.page_index, page_count(n) - 1); }

void frequency_page(FrequencyPageState& state) {
    learning_card(state);
    // Taken after the switch above, so flipping it fades or wakes the cards in its frame.
    ui::disabled_scope(!state.frequency_enabled, [&] {
        scope_card(state);
        promotion_card(state);
        decay_card(state);
    });
    // Outside the disabled scope, so the store can be browsed, filled and cleaned up while
    // learning is off.
    data_card(state);
    // Comes after the data card, whose browse button may just have opened it; the list then
    // appears in the same frame.
    if (state.browser_open) browser_card(state);
}

}  // namespace zelm
