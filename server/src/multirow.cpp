/*
 * Turns labelled candidate rows into an ordered list of display slices. Labels sort the rows into
 * kinds, and the kinds decide grouping, order and how far a group may spread. layout_slices does
 * the work on indices alone: it groups, sorts, shares out the spare rows and then cuts.
 * layout_multirow runs it and copies the candidates out, so its rows match the slices one for one.
 */
#include "multirow.h"

#include <algorithm>
#include <string_view>

#include "config/accessors.h"

namespace zelm {
namespace {

enum class RowKind : std::uint8_t { Wubi, Pinyin, Fuzzy, Prefix, Other };

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The first matching test decides, so a Wubi label with an arrow stays Wubi.
RowKind row_kind(std::string_view label) {
    if (contains(label, "五笔") || contains(label, "混打")) return RowKind::Wubi;
    if (contains(label, "拼音") || contains(label, "全拼") || contains(label, "双拼")) return RowKind::Pinyin;
    if (contains(label, "模糊") || contains(label, "↔") || contains(label, "→")) return RowKind::Fuzzy;
    if (contains(label, "简拼") || contains(label, "联想") || contains(label, "前缀")) return RowKind::Prefix;
    return RowKind::Other;
}

// Lower keys come first. The primary method only swaps Wubi and pinyin; the other kinds keep their
// places behind both.
int sort_key(RowKind kind, MixedModePrimary primary) {
    bool wubi_first = primary == MixedModePrimary::Wubi;
    switch (kind) {
    case RowKind::Wubi: return wubi_first ? 0 : 1;
    case RowKind::Pinyin: return wubi_first ? 1 : 0;
    case RowKind::Fuzzy: return 2;
    case RowKind::Prefix: return 3;
    case RowKind::Other: break;
    }
    return 4;
}

// The defaults mean one row and no spreading, which is what kind_rows gives for a kind the input
// mode has no settings for.
struct KindRows {
    bool auto_expand = false;
    std::uint32_t max_rows = 1;
};

// Only settings of the active input mode count, so a pinyin row in a Wubi mode stays on one row
// whatever the pinyin settings say.
KindRows kind_rows(RowKind kind, const MultirowSettings& s) {
    switch (s.input_mode) {
    case InputMode::Wubi86:
    case InputMode::Wubi98:
    case InputMode::Wubi86And98:
        if (kind == RowKind::Wubi) return {s.wubi.auto_expand, s.wubi.max_rows};
        break;
    case InputMode::Pinyin:
    case InputMode::Shuangpin:
        if (kind == RowKind::Pinyin) return {s.pinyin.auto_expand, s.pinyin.max_rows};
        if (kind == RowKind::Fuzzy) return {s.pinyin.fuzzy_auto_expand, s.pinyin.fuzzy_max_rows};
        if (kind == RowKind::Prefix) return {s.pinyin.prefix_in_expand, s.pinyin.prefix_max_rows};
        break;
    case InputMode::Mixed:
        if (kind == RowKind::Wubi) return {s.mixed.wubi_auto_expand, s.mixed.wubi_max_rows};
        if (kind == RowKind::Pinyin) return {s.mixed.pinyin_auto_expand, s.mixed.pinyin_max_rows};
        if (kind == RowKind::Fuzzy) return {s.mixed.fuzzy_auto_expand, s.mixed.fuzzy_max_rows};
        if (kind == RowKind::Prefix) return {s.mixed.prefix_in_expand, s.mixed.prefix_max_rows};
        break;
    }
    return {};
}

struct Group {
    std::vector<std::size_t> entries;  // input indices, in input order
    RowKind kind = RowKind::Other;
    KindRows rows;
    // Upper limit on the display rows this group puts out, over all its entries together.
    std::size_t granted = 1;
};

// Rounds up: 11 candidates at 5 per row need 3 rows. An empty row still counts as one. per_row
// must not be zero.
std::size_t rows_needed(std::size_t candidates, std::size_t per_row) {
    return candidates <= per_row ? 1 : (candidates + per_row - 1) / per_row;
}

}  // namespace

MultirowSettings read_multirow_settings() {
    MultirowSettings s;
    s.auto_split_rows = get_auto_split_rows();
    s.input_mode = get_input_mode();
    s.wubi = get_wubi_mode_row();
    s.pinyin = get_pinyin_mode_row();
    s.mixed = get_mixed_mode_row();
    s.candidate_row_count = get_candidate_row_count();
    s.primary = get_mixed_mode_primary();
    return s;
}

std::vector<LayoutRow> layout_multirow(const std::vector<CandidateRow>& rows, std::size_t per_row) {
    return layout_multirow(rows, per_row, read_multirow_settings());
}

std::vector<LayoutRow> layout_multirow(const std::vector<CandidateRow>& rows, std::size_t per_row,
                                       const MultirowSettings& settings) {
    std::vector<LayoutRow> out;
    const std::vector<LayoutSlice> slices = layout_slices(rows, per_row, settings);
    out.reserve(slices.size());
    for (const LayoutSlice& s : slices) {
        const CandidateRow& row = rows[s.source_row];
        const auto first = row.candidates.begin() + static_cast<std::ptrdiff_t>(s.first_index);
        out.push_back({row.label, std::vector<Candidate>(first, first + static_cast<std::ptrdiff_t>(s.count)),
                       s.source_row, s.first_index});
    }
    return out;
}

// The slices hold indices into `rows`, so they are valid only while that vector stays unchanged.
std::vector<LayoutSlice> layout_slices(const std::vector<CandidateRow>& rows, std::size_t per_row,
                                       const MultirowSettings& settings) {
    std::vector<LayoutSlice> out;
    if (rows.empty()) return out;
    // A zero width would divide by zero in rows_needed and keep the cutting loop from advancing.
    per_row = std::max<std::size_t>(per_row, 1);
    // Without splitting, each input row is shown whole, in input order, with no grouping or
    // sorting.
    if (!settings.auto_split_rows) {
        out.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) out.push_back({i, 0, rows[i].candidates.size()});
        return out;
    }
    // Tested before the cast, since a negative count would turn into a huge unsigned budget.
    const std::size_t budget = settings.candidate_row_count < 2 ? 1 : static_cast<std::size_t>(settings.candidate_row_count);

    std::vector<Group> groups;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        RowKind kind = row_kind(rows[i].label);
        // Searching is skipped for fuzzy rows, so each opens a new group and is sure of a row of
        // its own.
        auto same = kind == RowKind::Fuzzy ? groups.end()
                                           : std::find_if(groups.begin(), groups.end(),
                                                          [kind](const Group& g) { return g.kind == kind; });
        if (same == groups.end()) {
            groups.push_back({{i}, kind, kind_rows(kind, settings), 1});
        } else {
            same->entries.push_back(i);
        }
    }
    // The sort must be stable: fuzzy groups share one key and have to keep their input order.
    std::stable_sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
        return sort_key(a.kind, settings.primary) < sort_key(b.kind, settings.primary);
    });

    // Every group keeps its one row even when there are more groups than the budget.
    if (budget > groups.size()) {
        // Spare rows go out in display order, first come first served. With a budget of 5 and 2
        // groups there are 3 spare; if the first group takes 2, the second can get 1.
        std::size_t extra = budget - groups.size();
        for (Group& g : groups) {
            if (!g.rows.auto_expand) continue;
            std::size_t need = 0;
            for (std::size_t i : g.entries) need += rows_needed(rows[i].candidates.size(), per_row);
            // The limit includes the row the group already has, hence the minus one; the zero test
            // keeps the unsigned value from wrapping. With a limit of 2 and a need of 3, the group
            // wants min(1, 2) = 1 more.
            std::size_t by_max = g.rows.max_rows > 0 ? g.rows.max_rows - 1 : 0;
            std::size_t want = std::min(by_max, need > 0 ? need - 1 : 0);
            if (want > 0) {
                std::size_t give = std::min(want, extra);
                g.granted += give;
                extra -= give;
            }
            if (extra == 0) break;
        }
    }

    for (const Group& g : groups) {
        std::size_t j = 0;
        for (std::size_t i : g.entries) {
            // Entries beyond the grant are dropped: two pinyin rows in a group granted one row
            // show only the first.
            if (j >= g.granted) break;
            const CandidateRow& row = rows[i];
            const std::size_t n = row.candidates.size();
            if (g.granted >= 2 && g.rows.auto_expand && n > per_row) {
                // The last granted row takes the rest of the row, however long.
                for (std::size_t start = 0; j < g.granted; start += per_row) {
                    // For 12 candidates at 5 per row, a grant of 3 cuts 5, 5 and 2, while a grant
                    // of 2 cuts 5 and 7. j counts across the group's entries, so a long first
                    // entry can use up the rows of later ones.
                    bool final_chunk = start + per_row >= n || j == g.granted - 1;
                    std::size_t end = final_chunk ? n : start + per_row;
                    out.push_back({i, start, end - start});
                    ++j;
                    if (final_chunk) break;
                }
            } else {
                // A row that fits the width, or whose group got no extra row, goes out whole, even
                // if it is empty or longer than per_row.
                out.push_back({i, 0, n});
                ++j;
            }
        }
    }
    return out;
}

}  // namespace zelm
