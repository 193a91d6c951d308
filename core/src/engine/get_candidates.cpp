// The rows for the current input. An empty input offers what usually follows the last
// committed words. A typed input takes the prefix road when prefix matching is on and it
// finds anything, otherwise the direct road; both end in the common tail: learned
// sentences, name mode, the web address, then grouping and ranking. Only the direct road
// answers "no match" with a hint row.
#include <algorithm>
#include <iterator>

#include "config/atomic_config.h"
#include "dict/context.h"
#include "dict/names.h"
#include "engine/candidate_call.h"
#include "engine/candidate_rows.h"
#include "engine/direct_road.h"
#include "engine/prefix_road.h"
#include "input/url_mode.h"

namespace zelm {

namespace {

constexpr std::size_t SENTENCES_SHOWN = 3;
constexpr std::size_t NAMES_SHOWN = 5;

// Puts the first `n` of `extra` at the head of the row, in their order.
void put_first(CandidateRow& row, std::vector<Candidate>& extra, std::size_t n) {
    const auto end = extra.begin() + static_cast<std::ptrdiff_t>(std::min(n, extra.size()));
    row.candidates.insert(row.candidates.begin(), std::make_move_iterator(extra.begin()), std::make_move_iterator(end));
}

bool sentence_mode(InputMode mode) {
    return mode == InputMode::Pinyin || mode == InputMode::Shuangpin || mode == InputMode::Mixed;
}

std::vector<CandidateRow> common_tail(const CandidateCall& call, std::vector<CandidateRow> rows) {
    if (sentence_mode(call.settings.input_mode) && !rows.empty()) {
        auto sentences = lookup_sentence(call.store, call.input);
        if (!sentences.empty()) put_first(rows.front(), sentences, SENTENCES_SHOWN);
    }
    if (call.engine.name_mode) {
        auto names = lookup_name_chars(call.store, call.input);
        if (!names.empty()) {
            if (rows.empty()) {
                rows.push_back(CandidateRow{"👤 常用名", std::move(names)});
            } else {
                put_first(rows.front(), names, NAMES_SHOWN);
                rows.front().label = "👤 " + rows.front().label;
            }
        }
    }
    if (has_url_chars(call.input)) {
        auto addresses = detect_url_input(call.input);
        if (!addresses.empty()) rows.insert(rows.begin(), CandidateRow{"🌐 网址", std::move(addresses)});
    }
    rows = group_candidate_rows(std::move(rows), call.row_limits);
    sort_candidates_with_frequency(call.engine, rows, call.rank);
    // Sentences and names put at the head, and words lifted out of later rows, may already
    // stand in the first row: each row shows a text once, where it ranks best.
    keep_first_of_each_text(rows);
    return rows;
}

CandidateRow no_match_hint(const CandidateCall& call) {
    Candidate hint = make_candidate("无匹配「" + std::string(call.input) + "」", call.input, 0,
                                    CandidateSource::code_table());
    hint.comment = call.prefix_enabled ? "按 Enter 原样上屏" : "可开启前缀联想";
    return CandidateRow{"💡 提示", {std::move(hint)}};
}

std::vector<CandidateRow> rows_for_input(Engine& engine) {
    if (engine.input.empty()) {
        std::vector<CandidateRow> rows;
        push_candidate_row(rows, CandidateRow{"联想", lookup_associations(*engine.store, engine.previous_word,
                                                                        engine.last_word)});
        return rows;
    }
    const CandidateCall call = begin_candidate_call(engine);
    if (call.prefix_enabled) {
        auto rows = prefix_road(call);
        if (!rows.empty()) return common_tail(call, std::move(rows));
    }
    auto rows = common_tail(call, direct_road(call));
    if (rows.empty()) rows.push_back(no_match_hint(call));
    return rows;
}

}  // namespace

std::string_view wubi_row_label(WubiVersion version) { return version == WubiVersion::Wubi98 ? "五笔98" : "五笔86"; }

CandidateCall begin_candidate_call(Engine& engine) {
    CandidateCall call{.engine = engine, .store = *engine.store, .input = engine.input, .settings = settings_snapshot(engine)};
    call.prefix_enabled = ATOMIC_PREFIX_MATCH_ENABLED.load();
    call.show_remaining = ATOMIC_PREFIX_MATCH_SHOW_REMAINING.load();
    call.mixed_primary = atomic_mixed_mode_primary();
    call.mixed_version = ATOMIC_MIXED_MODE_WUBI_VERSION.load() == 0 ? WubiVersion::Wubi86 : WubiVersion::Wubi98;
    call.rank = read_rank_settings();
    call.row_limits = read_row_limits(call.settings.input_mode, call.mixed_primary);
    return call;
}

std::vector<CandidateRow> get_candidates(Engine& engine) {
    auto rows = rows_for_input(engine);
    engine.kept_rows = KeptRows{engine.input, rows};
    return rows;
}

}  // namespace zelm
