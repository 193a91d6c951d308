#include "engine/selection.h"

#include <algorithm>
#include <utility>

#include "dict/code_words.h"
#include "dict/context.h"
#include "dict/names.h"
#include "engine/learned_words.h"
#include "engine/learning.h"
#include "util/utf8.h"
#include "wubi/word_code.h"

namespace zelm {

namespace {

// The Han test of word making: the unified ideographs with Extension A and the
// supplementary planes, and the compatibility ideographs. Wider on purpose than the idiom
// test of the learning filter, which keeps to the basic block.
bool is_word_making_han(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x323AF);
}

const lmdb::Db& wubi_db(const DictStorage& store, WubiVersion version) {
    return store.wubi_table(version == WubiVersion::Wubi98 ? 98 : 86);
}

void keep_last(std::vector<char32_t>& chars, std::size_t n) {
    if (chars.size() > n) chars.erase(chars.begin(), chars.end() - static_cast<std::ptrdiff_t>(n));
}

std::string last_chars(const std::vector<char32_t>& chars, std::size_t n) {
    std::string text;
    for (auto it = chars.end() - static_cast<std::ptrdiff_t>(n); it != chars.end(); ++it) utf8::append(text, *it);
    return text;
}

bool cache_has(const Engine& engine, std::string_view code, std::string_view word) {
    std::lock_guard lock(engine.frequency_cache.mutex);
    return cache_entry(engine.frequency_cache.cache, code, word).has_value();
}

void add_made_word(Engine& engine, RecentCommit made) {
    auto& made_words = engine.recent_commits;
    std::erase(made_words, made);
    made_words.push_back(std::move(made));
    if (made_words.size() > RECENT_COMMITS_KEPT) {
        made_words.erase(made_words.begin(),
                         made_words.end() - static_cast<std::ptrdiff_t>(RECENT_COMMITS_KEPT));
    }
}

// Every run of two or more of the last single characters, longest first: a run the tables
// or the learned words know under one of its codes gives the typing tip (the first one
// found), any other becomes a made word under that code.
void make_words_from_recent_chars(Engine& engine, std::span<const WubiVersion> versions) {
    const auto& chars = engine.committed_chars;
    if (chars.size() < 2) return;
    const DictStorage& store = *engine.store;
    for (std::size_t m = chars.size(); m >= 2; --m) {
        const std::string run = last_chars(chars, m);
        for (WubiVersion version : versions) {
            const CharCodeTable* table = wubi_full_code_table(engine, version);
            if (!table) continue;
            const auto codes = word_codes(run, *table);
            if (codes.empty()) continue;
            auto txn = store.env.begin_read();  // a failed read finds no words
            for (const auto& code : codes) {
                const bool listed = txn && code_lists_word(*txn, wubi_db(store, version), code, run);
                if (listed || cache_has(engine, code, run)) {
                    if (!engine.pending_hint) engine.pending_hint = run + " 可打 " + code;
                } else {
                    add_made_word(engine, RecentCommit{code, version, run});
                }
            }
        }
    }
}

// The sentence typed so far in the pinyin-like modes, when there is one to learn. A word
// typed with its Wubi code ends the sentence rather than joining it.
std::optional<LearnedSentence> grow_sentence(Engine& engine, const EngineSettings& settings,
                                             std::span<const WubiVersion> versions, std::string_view code,
                                             std::string_view word) {
    auto end_sentence = [&engine] {
        engine.sentence_text.clear();
        engine.sentence_codes.clear();
        return std::nullopt;
    };
    if (is_wubi_mode(settings)) return end_sentence();
    if (is_wubi_key_code(code) && word_making_lookup(engine, versions, code, word)) return end_sentence();
    engine.sentence_text += word;
    engine.sentence_codes += code;
    // Longer than the store keeps a sentence for: start again.
    if (engine.sentence_text.size() >= 61) return end_sentence();
    const std::size_t chars = utf8::char_count(engine.sentence_text);
    if (chars < 2 || chars > 20) return std::nullopt;
    return LearnedSentence{engine.sentence_codes, engine.sentence_text};
}

}  // namespace

bool is_no_match_hint(const Candidate& candidate) {
    constexpr std::string_view open = "无匹配「";
    constexpr std::string_view close = "」";
    const std::string_view text = candidate.text;
    return text.size() == open.size() + candidate.code.size() + close.size() && text.starts_with(open) &&
           text.ends_with(close) && text.substr(open.size(), candidate.code.size()) == candidate.code;
}

const std::vector<CandidateRow>& rows_shown(Engine& engine) {
    // Every get_candidates keeps its rows; worked out here only when none answer this input.
    if (!engine.kept_rows || engine.kept_rows->input != engine.input) (void)get_candidates(engine);
    return engine.kept_rows->rows;
}

std::optional<std::string> select_candidate(Engine& engine, std::size_t row, std::size_t index) {
    // The rows shown for this input, not rows worked out anew: a reload, a sync merge or
    // tombstones since then could put another word at this place.
    const std::vector<CandidateRow>& rows = rows_shown(engine);
    const bool auto_learn = settings_snapshot(engine).learning_enabled;
    if (row >= rows.size() || index >= rows[row].candidates.size()) return std::nullopt;
    const Candidate& chosen = rows[row].candidates[index];
    if (is_no_match_hint(chosen)) return std::nullopt;

    std::string text = chosen.text;
    std::string code = engine.input;
    reset_input(engine);
    // They answered the state before this commit (the association row follows the words).
    engine.kept_rows.reset();
    learn_committed_word(engine, code, text, auto_learn);
    return text;
}

void learn_committed_word(Engine& engine, std::string_view code, std::string_view word, bool auto_learn) {
    const EngineSettings settings = settings_snapshot(engine);
    const std::vector<WubiVersion> versions = active_wubi_versions(settings);
    const std::u32string chars = utf8::to_u32(word);
    const bool all_han = !chars.empty() && std::all_of(chars.begin(), chars.end(), is_word_making_han);
    const bool one_char = chars.size() == 1;

    const bool learned = learning_filter(engine, code, word);
    ++engine.commit_count;

    if (all_han) {
        engine.recent_chars.insert(engine.recent_chars.end(), chars.begin(), chars.end());
        keep_last(engine.recent_chars, RECENT_CHARS_KEPT);
    } else {
        engine.recent_chars.clear();
    }
    if (all_han && one_char && !versions.empty()) {
        engine.committed_chars.push_back(chars.front());
        keep_last(engine.committed_chars, RECENT_CHARS_KEPT);
    } else {
        engine.committed_chars.clear();
    }
    engine.pending_hint.reset();

    // A made word the user picks is his word now: counted even where the filter would not.
    const auto removed = std::erase_if(engine.recent_commits,
                                       [&](const RecentCommit& c) { return c.code == code && c.word == word; });
    if (removed > 0 && !learned) {
        std::lock_guard lock(engine.frequency_cache.mutex);
        if (!cache_entry(engine.frequency_cache.cache, code, word)) cache_record_use(engine.frequency_cache.cache, code, word);
    }

    if (auto_learn) {
        make_words_from_recent_chars(engine, versions);
        LearnedWord event;
        event.word = std::string(word);
        event.previous = engine.last_commit_text;
        if (engine.previous_word && engine.last_word) event.previous_pair.emplace(*engine.previous_word, *engine.last_word);
        event.sentence = grow_sentence(engine, settings, versions, code, word);
        (void)engine.learn_sender.send(std::move(event));
    }

    engine.previous_word = std::move(engine.last_word);
    engine.last_word = std::string(word);
    engine.last_commit_text = std::string(word);
    engine.name_mode = engine.name_mode_enabled && surname_index_contains(*engine.store, word);
}

bool word_making_lookup(Engine& engine, std::span<const WubiVersion> versions, std::string_view code,
                        std::string_view word) {
    const std::u32string chars = utf8::to_u32(word);
    for (WubiVersion version : versions) {
        if (code_lists_word(*engine.store, wubi_db(*engine.store, version), code, word)) return true;
        const CharCodeTable* table = wubi_full_code_table(engine, version);
        if (!table) continue;
        auto starts = [code](const std::string& full) { return full.starts_with(code); };
        if (chars.size() == 1) {
            auto it = table->find(chars.front());
            if (it != table->end() && std::any_of(it->second.begin(), it->second.end(), starts)) return true;
        } else {
            const auto codes = word_codes(word, *table);
            if (std::any_of(codes.begin(), codes.end(), starts)) return true;
        }
    }
    return false;
}

std::optional<MadeWord> propose_made_word(Engine& engine, std::size_t n) {
    const auto versions = active_wubi_versions(engine);
    if (versions.empty()) return std::nullopt;
    const WubiVersion version = versions.front();
    const std::size_t k = engine.recent_chars.size();
    if (k < 2) return std::nullopt;
    std::string text = last_chars(engine.recent_chars, std::max<std::size_t>(2, std::min(n, k)));

    const CharCodeTable* table = wubi_full_code_table(engine, version);
    if (!table) return std::nullopt;
    auto codes = word_codes(text, *table);
    if (codes.empty()) return std::nullopt;
    std::string code = std::move(codes.front());

    // What the code already gives: the table's own words, then the ones the user taught it.
    std::vector<std::string> existing = code_words(*engine.store, wubi_db(*engine.store, version), code);
    for (auto& word : learned_words_for_code(engine, code, version)) {
        if (std::find(existing.begin(), existing.end(), word) == existing.end()) existing.push_back(std::move(word));
    }
    std::erase(existing, text);
    return MadeWord{std::move(text), std::move(code), std::move(existing), k};
}

std::vector<std::string> commit_made_word(Engine& engine, std::string_view word) {
    std::vector<std::string> codes;
    for (WubiVersion version : active_wubi_versions(engine)) {
        const CharCodeTable* table = wubi_full_code_table(engine, version);
        if (!table) continue;
        for (auto& code : word_codes(word, *table)) {
            if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(std::move(code));
        }
    }
    {
        std::lock_guard lock(engine.frequency_cache.mutex);
        FrequencyCache& cache = engine.frequency_cache.cache;
        for (const auto& code : codes) {
            if (cache_count(cache, code, word) == 0) cache_record_use(cache, code, word);
        }
    }
    std::erase_if(engine.recent_commits, [&](const RecentCommit& c) { return c.word == word; });
    if (!codes.empty()) flush_frequency_cache(engine);
    return codes;
}

}  // namespace zelm
