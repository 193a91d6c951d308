#pragma once
// The words the user has taught a four-letter Wubi code: learned words of two or more
// characters whose Wubi word code (by the version's full-code table) is that code, most
// used first, then the words that word making made for it. Both candidate roads offer
// them beside the code table's own words, and word making asks which words a code
// already has.
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_config.h"
#include "input/prefix_match.h"

namespace zelm {

struct Engine;

// Empty unless `code` is 4 bytes long. Learned words by count (highest first), equal
// counts by text; then the made words of `recent_commits` for this version and code that
// are not listed yet. The full-code table is read on first use (waiting for a build in
// progress); without it no learned word is confirmed. Takes the frequency-cache lock
// while it collects the counts only.
std::vector<std::string> learned_words_for_code(Engine& engine, std::string_view code, WubiVersion version);

// The learned words of `code` as exact Wubi prefix matches appended to `matches`,
// numbered on from its length, each with its learned count under `code` and weight 0.
void append_learned_candidates(Engine& engine, std::vector<PrefixMatch>& matches, std::string_view code,
                               WubiVersion version);

}  // namespace zelm
