/*
 * Turns the engine's candidate rows into the page a window shows, and resolves later keys and
 * indexes back to engine candidates. Rows first lose what no font can draw, are then cut into
 * display rows and paged by one offset per display row; labels and candidate texts are built last.
 * build_page also records each selectable candidate with its place in the engine's unfiltered
 * rows, and the lookups at the end work on those records. The code keeps no state: offsets,
 * records and rows belong to the caller and must stem from the same rows and width to fit
 * together.
 */
#include "candidate_pages.h"

#include <algorithm>
#include <array>

#include "config/accessors.h"
#include "glyphs.h"
#include "input/traditional.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// A key's index is its place in a selection group. selection_key relies on "-" and "=" holding the
// last two places, 10 and 11.
constexpr std::array<char32_t, 12> SELECTION_KEYS = {U'1', U'2', U'3', U'4', U'5', U'6',
                                                     U'7', U'8', U'9', U'0', U'-', U'='};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The bytes of a UTF-8 arrow or Chinese character lie outside a to z, so fuzzy_rule_in can scan
// byte by byte and stop at a character boundary.
bool is_lower_ascii(char c) { return c >= 'a' && c <= 'z'; }

// "zh→z" out of a label such as "模糊 zh→z": the letters on both sides of the label's first
// arrow. None when either side has no letters.
std::optional<std::string> fuzzy_rule_in(std::string_view label) {
    constexpr std::string_view one_way = "→";
    constexpr std::string_view both_ways = "↔";
    std::size_t a = label.find(one_way);
    std::size_t b = label.find(both_ways);
    // npos is the largest value, so the minimum is the arrow that occurs first, or npos only when
    // neither occurs.
    std::size_t at = std::min(a, b);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t arrow_len = at == a ? one_way.size() : both_ways.size();
    std::size_t from = at;
    while (from > 0 && is_lower_ascii(label[from - 1])) --from;
    std::size_t to = at + arrow_len;
    while (to < label.size() && is_lower_ascii(label[to])) ++to;
    // Letters are needed on both sides: "模糊 zh→z" gives "zh→z", while an arrow after a space or at
    // the end of the label gives none.
    if (from == at || to == at + arrow_len) return std::nullopt;
    return std::string(label.substr(from, to - from));
}

std::string_view no_match_prefix() { return "无匹配"; }

// Decided by the text's beginning alone. A candidate that matches gets neither a key nor a record
// in build_page, so it cannot be chosen.
bool shows_as_no_match(const Candidate& c) { return std::string_view(c.text).starts_with(no_match_prefix()); }

}  // namespace

std::size_t per_row_for(std::int32_t candidate_count) {
    // 0 and negative settings become 1, which keeps the page divisions defined; 20 becomes 15.
    return static_cast<std::size_t>(std::clamp<std::int32_t>(candidate_count, 1, static_cast<std::int32_t>(MAX_PER_ROW)));
}

std::optional<char32_t> selection_key(std::size_t k, bool minus_equal_paging) {
    if (k >= SELECTION_KEYS.size()) return std::nullopt;
    if (minus_equal_paging && k >= 10) return std::nullopt;
    return SELECTION_KEYS[k];
}

std::vector<std::size_t> page_maxima(const std::vector<LayoutRow>& rows, std::size_t per_row) {
    per_row = std::max<std::size_t>(per_row, 1);
    std::vector<std::size_t> out;
    out.reserve(rows.size());
    // The empty case is taken apart because size() - 1 would wrap around. With 5 a row, 11
    // candidates give (11 - 1) / 5 = 2, that is pages 0 to 2.
    for (const LayoutRow& r : rows) out.push_back(r.candidates.empty() ? 0 : (r.candidates.size() - 1) / per_row);
    return out;
}

// Rows of different length do not return in step. With maxima {3, 1}, going forward runs {1, 1},
// {2, 1}, {3, 1}; going back from there runs {2, 0}, {1, 0}, {0, 0}, so the short row reaches its
// first page early.
bool turn_pages(std::vector<std::size_t>& offsets, const std::vector<std::size_t>& maxima, bool back) {
    offsets.resize(maxima.size(), 0);
    bool moved = false;
    if (back) {
        if (std::any_of(offsets.begin(), offsets.end(), [](std::size_t o) { return o > 0; })) {
            for (std::size_t& o : offsets) {
                if (o > 0) --o;
            }
            moved = true;
        }
    } else {
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            if (offsets[i] < maxima[i]) {
                ++offsets[i];
                moved = true;
            }
        }
    }
    return moved;
}

std::optional<std::size_t> next_row_index(std::size_t row_count, std::size_t per_row, std::size_t current) {
    if (row_count < 2) return std::nullopt;
    if (rows_paired(per_row)) {
        // Paired rows share one line; the row switch moves between lines (even rows).
        if (row_count == 2) return std::nullopt;
        // Steps to the even row of the next pair, whichever row of the current pair is active.
        // With 5 rows, 1 goes to 2, and 4 gives 6, which is past the end and wraps to 0.
        std::size_t next = (current / 2 + 1) * 2;
        return next >= row_count ? 0 : next;
    }
    return (current + 1) % row_count;
}

std::string to_output_script(std::string_view text) {
    if (get_output_traditional()) return to_traditional(text);
    return std::string(text);
}

PageSettings read_page_settings() {
    PageSettings s;
    s.per_row = per_row_for(get_candidate_count());
    s.minus_equal_paging = get_minus_equal_paging();
    s.show_code = get_show_code();
    s.show_remaining = get_prefix_match_show_remaining();
    s.show_remaining_wubi = get_prefix_match_show_remaining_wubi();
    s.labels = get_label_display();
    return s;
}

// Builds the label from independent parts in a fixed order, joined by " · ". With the candidate,
// input mode and row number switches on, "五笔86(续2)" gives "候选 · 五笔86 · 第2排".
std::string row_label(std::string_view label, const LabelDisplayConfig& sw) {
    std::vector<std::string> parts;
    if (sw.show_candidate_label) parts.emplace_back("候选");
    // A fuzzy label never falls through to the input mode tags, even when show_fuzzy_type is off;
    // it then simply adds no part here.
    if (auto rule = fuzzy_rule_in(label)) {
        if (sw.show_fuzzy_type) parts.push_back(*rule);
    } else if (contains(label, "模糊")) {
        if (sw.show_fuzzy_type) parts.emplace_back("模糊音");
    } else if (sw.show_input_mode) {
        struct Tag {
            std::string_view text;
            bool prefix;
        };
        // The first tag found wins, so the longer names must stand before the plain "五笔" they
        // contain; otherwise "五笔86" would be shown without its number.
        constexpr std::array<Tag, 8> tags = {{{"五笔86", false},
                                              {"五笔98", false},
                                              {"五笔", false},
                                              {"全拼", false},
                                              {"双拼", false},
                                              {"拼音", false},
                                              {"简拼", true},
                                              {"联想", true}}};
        for (const Tag& t : tags) {
            if (t.prefix && !sw.show_prefix_label) continue;
            if (contains(label, t.text)) {
                parts.emplace_back(t.text);
                break;
            }
        }
    }
    if (sw.show_name_mode_icon && contains(label, "👤")) parts.emplace_back("👤");
    if (sw.show_row_number) {
        // A label without a complete "(续…)" counts as row 1. The text between the marks is taken
        // as it stands, not checked for digits.
        std::string number = "1";
        constexpr std::string_view open = "(续";
        if (std::size_t at = label.find(open); at != std::string_view::npos) {
            std::size_t start = at + open.size();
            if (std::size_t end = label.find(')', start); end != std::string_view::npos) {
                number.assign(label.substr(start, end - start));
            }
        }
        parts.push_back("第" + number + "排");
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += " · ";
        out += parts[i];
    }
    return out;
}

std::string candidate_text(const Candidate& c, std::optional<char32_t> key, std::string_view input,
                           const PageSettings& settings) {
    const bool has_comment = c.comment && !c.comment->empty();
    // A no-match entry shows its text and comment only, leaving out key and code whatever the
    // settings say.
    if (shows_as_no_match(c)) return has_comment ? c.text + " - " + *c.comment : c.text;

    std::string out;
    if (key) {
        utf8::append(out, *key);
        out += '.';
    }
    out += c.text;
    const bool from_wubi_table = c.source.is(CandidateSource::Kind::CodeTable);
    const bool remaining_on = from_wubi_table ? settings.show_remaining_wubi : settings.show_remaining;
    // A space decides the comment's role: without one it stands in for the rest of the code, with
    // one it is a remark added at the end. A comment without a space is therefore dropped when the
    // code display is off.
    const bool comment_has_space = has_comment && c.comment->find(' ') != std::string::npos;
    if (settings.show_code && !c.code.empty() && remaining_on) {
        std::string rest;
        if (has_comment && !comment_has_space) {
            rest = *c.comment;
        } else if (std::string_view(c.code).starts_with(input)) {
            // The part already typed is cut off by characters: code "vbg" under input "vb" leaves
            // "g", shown as "[g]" for a code table candidate and as "g" for others. A code that
            // does not begin with the input is shown whole.
            rest = utf8::drop_chars(c.code, utf8::char_count(input));
        } else {
            rest = c.code;
        }
        // Once the code is typed in full nothing is left, and the check avoids an empty "[]".
        if (!rest.empty()) out += from_wubi_table ? "[" + rest + "]" : rest;
    }
    if (comment_has_space) {
        out += ' ';
        out += *c.comment;
    }
    return out;
}

std::vector<std::size_t> display_page_maxima(const std::vector<CandidateRow>& rows, std::size_t per_row,
                                             const MultirowSettings& layout) {
    per_row = std::max<std::size_t>(per_row, 1);
    // Must apply the same filter and layout as build_page. Maxima taken from the unfiltered rows
    // could allow page turns that the shown rows do not have.
    RareFontFilter filter = needs_rare_font(rows);
    std::vector<std::size_t> out;
    for (const LayoutSlice& s : layout_slices(filter.filtered ? filter.rows : rows, per_row, layout)) {
        out.push_back(s.count == 0 ? 0 : (s.count - 1) / per_row);
    }
    return out;
}

std::vector<LayoutRow> display_layout(const std::vector<CandidateRow>& rows, std::size_t per_row,
                                      const MultirowSettings& layout) {
    RareFontFilter filter = needs_rare_font(rows);
    return layout_multirow(filter.filtered ? filter.rows : rows, per_row, layout);
}

PageView build_page(std::string_view input, const std::vector<CandidateRow>& engine_rows,
                    const std::vector<std::size_t>& page_offsets, const PageSettings& settings,
                    const MultirowSettings& layout_settings) {
    PageView view;
    // Settings not made by read_page_settings may hold 0, which would divide by zero below.
    const std::size_t per_row = std::max<std::size_t>(settings.per_row, 1);
    RareFontFilter filter = needs_rare_font(engine_rows);
    // A reference, not a copy: filter has to stay alive as long as rows is read.
    const std::vector<CandidateRow>& rows = filter.filtered ? filter.rows : engine_rows;
    view.rare_font_hint = filter.filtered;

    // This page is cut from the whole first row after the filter, not from its layout slice, using
    // the first display row's offset. A first row without candidates gives an empty list, whereas
    // no rows at all leave the field unset.
    if (!rows.empty()) {
        const auto& first = rows.front().candidates;
        std::size_t last_page = first.empty() ? 0 : (first.size() - 1) / per_row;
        std::size_t page = std::min(page_offsets.empty() ? 0 : page_offsets.front(), last_page);
        std::size_t from = std::min(page * per_row, first.size());
        std::size_t to = std::min(from + per_row, first.size());
        view.page_candidates.emplace(first.begin() + static_cast<std::ptrdiff_t>(from),
                                     first.begin() + static_cast<std::ptrdiff_t>(to));
    }

    // The layout names slices of the rows; only the candidates of the current pages are
    // read, and none is copied.
    const std::vector<LayoutSlice> layout = layout_slices(rows, per_row, layout_settings);
    view.rows.reserve(layout.size());
    for (std::size_t p = 0; p < layout.size(); ++p) {
        const LayoutSlice& lr = layout[p];
        const CandidateRow& source = rows[lr.source_row];
        DisplayRow display;
        display.label = row_label(source.label, settings.labels);
        std::size_t last_page = lr.count == 0 ? 0 : (lr.count - 1) / per_row;
        // Offsets may be fewer than the display rows or left over from a longer list: a missing
        // one counts as page 0, one too large is held to the last page.
        std::size_t page = p < page_offsets.size() ? std::min(page_offsets[p], last_page) : 0;
        std::size_t from = std::min(page * per_row, lr.count);
        std::size_t to = std::min(from + per_row, lr.count);
        // The odd row of a pair runs on with the keys where the even row stopped.
        const std::size_t key_base = rows_paired(per_row) && p % 2 == 1 ? per_row : 0;
        for (std::size_t k = 0; from + k < to; ++k) {
            const Candidate& c = source.candidates[lr.first_index + from + k];
            const bool no_match = shows_as_no_match(c);
            // With 5 a row, the third candidate of an odd row has index 5 + 2 = 7 and gets "8".
            // Pairs of at most 6 a row never need more than the 12 keys.
            std::optional<char32_t> key = no_match ? std::nullopt : selection_key(key_base + k, settings.minus_equal_paging);
            display.candidates.push_back(candidate_text(c, key, input, settings));
            // Skipped after its text was added, so it is visible and still takes up position k,
            // but no lookup can return it.
            if (no_match) continue;
            // Its place in the row it was laid out from (a later chunk of a split row starts
            // at first_index), then back through the filter to the engine's rows.
            std::size_t row_index = lr.source_row;
            std::size_t candidate_index = lr.first_index + from + k;
            if (filter.filtered) {
                // The candidate index must be mapped first, because row_index still names the
                // filtered row here; the next line replaces it with the engine's row.
                candidate_index = filter.candidate_indices[row_index][candidate_index];
                row_index = filter.row_indices[row_index];
            }
            view.shown.push_back({p, row_index, candidate_index, k, key});
        }
        view.rows.push_back(std::move(display));
    }
    return view;
}

std::optional<ShownCandidate> shown_candidate_at(const std::vector<ShownCandidate>& shown, std::size_t active_row,
                                                 std::size_t index) {
    for (const ShownCandidate& s : shown) {
        if (s.display_row != active_row) continue;
        // The index counts down over the active row's records alone, so no-match entries are not
        // counted. An index past the last record gives none.
        if (index == 0) return s;
        --index;
    }
    return std::nullopt;
}

std::optional<ShownCandidate> shown_candidate_for_key(const std::vector<ShownCandidate>& shown, char32_t key,
                                                      std::size_t active_row, std::size_t per_row) {
    if (key < 0x20 || key > 0x7E) return std::nullopt;
    const bool paired = rows_paired(per_row);
    // Keys repeat from group to group, so the key alone is not enough. In paired pages active row
    // 3 is group 1, which accepts keys from rows 2 and 3.
    const std::size_t group = paired ? active_row / 2 : active_row;
    for (const ShownCandidate& s : shown) {
        if (!s.key || *s.key != key) continue;
        if ((paired ? s.display_row / 2 : s.display_row) == group) return s;
    }
    return std::nullopt;
}

const Candidate* shown_source(const ShownCandidate& s, const std::vector<CandidateRow>& rows) {
    // Both indexes are checked since the rows may have changed after the page was recorded. The
    // pointer leads into `rows` and is valid only until they are modified.
    if (s.row_index >= rows.size()) return nullptr;
    const auto& cands = rows[s.row_index].candidates;
    return s.candidate_index < cands.size() ? &cands[s.candidate_index] : nullptr;
}

bool shown_candidates_unique(const std::vector<ShownCandidate>& shown, const std::vector<CandidateRow>& rows) {
    if (shown.empty()) return false;
    const Candidate* first = shown_source(shown.front(), rows);
    if (!first) return false;
    // A single record counts as unique, and one that no longer resolves makes the answer false.
    // Only the text is compared, so equal texts with different codes still count as the same.
    return std::all_of(shown.begin() + 1, shown.end(), [&](const ShownCandidate& s) {
        const Candidate* c = shown_source(s, rows);
        return c && c->text == first->text;
    });
}

}  // namespace zelm
