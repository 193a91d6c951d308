#pragma once
// The page 词频学习: the learning settings of config.json (the master switch, what is
// learned, the promotion rules, the candidate order, the decay), and the user's store
// itself: a character-frequency import, four destructive clean-ups behind a confirmation,
// and a browser of the learned word frequencies with a filter, two sorts, pages of 50 and
// a delete button per row. Settings are written in the frame they change; every store
// action opens the store, works and closes it inside the frame that started it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_config.h"
#include "dict/usage.h"
#include "prefs_data/store_maintenance.h"
#include "ui/blocks.h"

namespace zelm {

// One record of the browser: the store's record and its code lower-cased once, when the
// list is loaded, for the filter.
struct BrowseEntry {
    UserFrequencyEntry entry;
    std::string code_lower;
};

inline constexpr std::size_t BROWSER_PAGE_SIZE = 50;

struct FrequencyPageState {
    bool frequency_enabled = true;
    LearnSources learn_sources;
    LearnWordTypes learn_word_types;
    InRowPromotion in_row_promotion;
    CrossRowPromotion cross_row_promotion;
    DecayConfig decay;
    std::uint8_t order = 0;  // FrequencyOrder: Count 0, Recent 1, Fixed 2
    std::vector<BrowseEntry> browse_entries;
    std::string filter_text;
    std::size_t page_index = 0;
    std::optional<ui::StatusMessage> status_message;
    bool browser_open = false;
    std::optional<StoreMaintenanceKind> pending_maintenance;

    // The filtered list as last computed, kept while neither the list nor the filter text
    // changes (each change of browse_entries bumps list_generation): a frame then does no
    // string work over the whole list.
    std::uint64_t list_generation = 0;
    struct FilterCache {
        std::uint64_t generation = ~std::uint64_t{0};
        std::string filter_text;
        std::vector<std::size_t> rows;  // indices into browse_entries
    } filter_cache;
};

FrequencyPageState frequency_page_state_new();
void frequency_page(FrequencyPageState& state);

// ---- what the page's clicks are made of ----

// "清空用户词" … "清空学句": the button's text and the name in the confirmation.
std::string_view maintenance_name(StoreMaintenanceKind kind);
// "确定要{name}吗？"
std::string maintenance_question(StoreMaintenanceKind kind);
// The message of a store action: its text, an error when it failed.
ui::StatusMessage status_of(const Result<std::string>& outcome);

// 浏览用户词频: the store's records loaded afresh, the browser opened on page 1 and the
// status cleared; when the store cannot be used, the failure as the status and the browser
// left as it was.
void browse_user_frequencies(FrequencyPageState& state);
// 导入字频文件…: the open-file dialog ("Text", *.txt); a chosen file (its path as the
// system names it) is imported and the outcome becomes the status; a cancelled dialog
// changes nothing.
void import_char_frequency_file_chosen(FrequencyPageState& state);
// The confirmation button: runs the pending action, its outcome becomes the status, and
// nothing is pending any more.
void confirm_maintenance(FrequencyPageState& state);
// 删除 on a row: the store's record deleted; when that worked every row with that code and
// word leaves the list. The outcome becomes the status.
void delete_browse_entry(FrequencyPageState& state, const std::string& code, const std::string& word);

// The code lower-cased as the filter compares it (full Unicode lower-casing).
std::string lower_code(std::string_view code);
// The records passing the filter, in list order, as indices into browse_entries: all when
// the lower-cased filter is empty, else those whose lower-cased code or whose word (as it
// is) contains it.
const std::vector<std::size_t>& filtered_rows(FrequencyPageState& state);
// 按次数 (largest count first) and 按编码 (byte order of the code): stable, back to page 1.
void sort_by_count(FrequencyPageState& state);
void sort_by_code(FrequencyPageState& state);
// The number of pages for n records (at least 1), and page_index held to the last of them.
std::size_t page_count(std::size_t n);
void clamp_page(FrequencyPageState& state, std::size_t n);

}  // namespace zelm
