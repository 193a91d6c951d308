#pragma once
// PrefixMatch: a word whose stored code begins with what the user typed, kept with the
// rest of its code until the candidate engine has ordered the matches.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/candidate.h"

namespace zelm {

// The lookup family of a prefix match.
inline constexpr std::uint32_t PREFIX_KIND_WUBI = 0;
inline constexpr std::uint32_t PREFIX_KIND_PINYIN = 1;
inline constexpr std::uint32_t PREFIX_KIND_FUZZY = 2;
inline constexpr std::uint32_t PREFIX_KIND_SENTENCE = 3;
inline constexpr std::uint32_t PREFIX_KIND_JIANPIN = 4;

struct PrefixMatch {
    std::string text;
    std::string code;                    // its full stored code or reading
    std::string remaining;               // `code` after the typed input; empty when covered
    std::optional<std::string> comment;  // absent when built
    std::uint64_t index = 0;             // place in its producer's list: last tie-break
    std::uint32_t kind = PREFIX_KIND_WUBI;
    std::uint32_t frequency = 0;
    std::uint32_t use_count = 0;         // filled in by the producer afterwards

    bool operator==(const PrefixMatch&) const = default;
};

// Only the byte length of `typed` counts: producers pass a code that begins with it.
// `remaining` starts on a character boundary: where that length would cut inside a
// character, the whole character stays in `remaining`; malformed bytes in the code come
// out as U+FFFD, so `remaining` is always valid UTF-8.
PrefixMatch new_prefix_match(std::string text, std::string_view code, std::string_view typed, std::uint32_t kind,
                             std::uint32_t frequency, std::uint64_t index);
// The same, for a code owned elsewhere (a character's full reading).
PrefixMatch prefix_match_from_candidate(std::string text, const std::string& code, std::string_view typed,
                                        std::uint32_t kind, std::uint32_t frequency, std::uint64_t index);
// The same, copying both texts.
PrefixMatch new_prefix_match_with_code(std::string_view text, std::string_view code, std::string_view typed,
                                       std::uint32_t kind, std::uint32_t frequency, std::uint64_t index);

// The part of `code` after its first `typed_len` bytes, cut as new_prefix_match does.
std::string remaining_code(std::string_view code, std::size_t typed_len);

// The candidate the engine shows for a prefix match: text and code kept, the kind mapped
// to a source (0 CodeTable, 1 and 4 Pinyin, 2 Labelled "模糊", 3 Sentence), the
// frequency carried over, and the remaining code as the comment when `show_remaining`
// is on and there is one.
Candidate prefix_match_to_candidate(const PrefixMatch& m, bool show_remaining);

}  // namespace zelm
