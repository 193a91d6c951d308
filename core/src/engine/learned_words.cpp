/*
 * Gathers the words learned under one Wubi code from two sources, the shared frequency cache and
 * the engine's recent commits, and turns them into candidates. The cache is locked twice, once to
 * collect words with their counts and again to fill in the candidates' counts, with table reading
 * and sorting in between unlocked.
 */
#include "engine/learned_words.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "engine/engine.h"
#include "util/utf8.h"
#include "wubi/word_code.h"

namespace zelm {

namespace {

constexpr std::size_t WUBI_WORD_CODE_BYTES = 4;

bool has_two_chars(std::string_view word) {
    if (word.empty()) return false;
    std::size_t len = 0;
    utf8::decode_at(word, 0, &len);
    // Only the first character is decoded: a word of two 3-byte characters gives 3 < 6, a single
    // one 3 < 3.
    return len < word.size();
}

}  // namespace

std::vector<std::string> learned_words_for_code(Engine& engine, std::string_view code, WubiVersion version) {
    std::vector<std::string> words;
    if (code.size() != WUBI_WORD_CODE_BYTES) return words;

    std::vector<std::pair<std::string, std::uint32_t>> learned;
    {
        std::lock_guard lock(engine.frequency_cache.mutex);
        engine.frequency_cache.cache.for_each_word_of(code, [&](std::string_view word, const FrequencyEntry& e) {
            // Copied, since the list is used after the lock is released.
            if (has_two_chars(word)) learned.emplace_back(std::string(word), e.count);
        });
    }
    if (!learned.empty()) {
        // Read after the lock is let go: the first read of a table may take a while.
        const CharCodeTable* table = wubi_full_code_table(engine, version);
        std::erase_if(learned, [&](const auto& w) { return !table || !code_matches_word(w.first, code, *table); });
        std::sort(learned.begin(), learned.end(), [](const auto& a, const auto& b) {
            if (a.second != b.second) return a.second > b.second;
            // The tie-break by text keeps the order independent of how the cache iterates.
            return a.first < b.first;
        });
        words.reserve(learned.size());
        for (auto& w : learned) words.push_back(std::move(w.first));
    }

    for (const RecentCommit& made : engine.recent_commits) {
        if (made.version != version || made.code != code) continue;
        // Made words skip the length and table checks above; the search also drops repeated
        // commits.
        if (std::find(words.begin(), words.end(), made.word) == words.end()) words.push_back(made.word);
    }
    return words;
}

void append_learned_candidates(Engine& engine, std::vector<PrefixMatch>& matches, std::string_view code,
                               WubiVersion version) {
    // Must run before the lock below, which it takes itself.
    const auto words = learned_words_for_code(engine, code, version);
    if (words.empty()) return;
    // Fixed before the loop because `matches` grows in it: with 3 matches present, two words get 3
    // and 4.
    const std::size_t first = matches.size();
    std::lock_guard lock(engine.frequency_cache.mutex);
    for (std::size_t i = 0; i < words.size(); ++i) {
        PrefixMatch m = new_prefix_match(words[i], code, code, PREFIX_KIND_WUBI, 0, first + i);
        m.use_count = cache_count(engine.frequency_cache.cache, code, words[i]);
        matches.push_back(std::move(m));
    }
}

}  // namespace zelm
