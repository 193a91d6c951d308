#pragma once
// Candidate: one word offered for the current input, as every lookup hands it to the
// candidate engine and as the server finally shows it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// Which kind of lookup produced a candidate. The kind's number is its place below.
struct CandidateSource {
    enum class Kind : std::uint8_t {
        CodeTable = 0,  // Wubi code tables, word making; first-level characters go first
        Pinyin = 1,     // pinyin readings, pinyin table, cloud dictionaries, sentences
        Labelled = 2,   // carries a label text, e.g. "模糊" for fuzzy-sound matches
        NameChar = 3,   // name mode; ranked ahead of every other kind
        Sentence = 4,   // learned sentences and associations
        Url = 5,        // URL and e-mail completions
    };

    Kind kind = Kind::CodeTable;
    std::string label;  // only for Labelled

    static CandidateSource code_table() { return {Kind::CodeTable, {}}; }
    static CandidateSource pinyin() { return {Kind::Pinyin, {}}; }
    static CandidateSource labelled(std::string label) { return {Kind::Labelled, std::move(label)}; }
    static CandidateSource name_char() { return {Kind::NameChar, {}}; }
    static CandidateSource sentence() { return {Kind::Sentence, {}}; }
    static CandidateSource url() { return {Kind::Url, {}}; }

    bool is(Kind k) const { return kind == k; }
    std::uint8_t number() const { return static_cast<std::uint8_t>(kind); }
    bool operator==(const CandidateSource&) const = default;
};

// The label of candidates found through a fuzzy-sound variant of the input.
inline constexpr std::string_view FUZZY_LABEL = "模糊";

struct Candidate {
    std::string text;                    // what is committed
    std::string code;                    // the code it answers; empty for associations, URLs
    std::optional<std::string> comment;  // shown beside it
    CandidateSource source;
    std::uint32_t frequency = 0;         // ranking weight, larger first

    bool operator==(const Candidate&) const = default;
};

// One titled row of candidates ("五笔86", "拼音", "联想", …), in display order.
struct CandidateRow {
    std::string label;
    std::vector<Candidate> candidates;

    bool operator==(const CandidateRow&) const = default;
};

// A candidate without a comment.
Candidate make_candidate(std::string_view text, std::string_view code, std::uint32_t frequency,
                         CandidateSource source);

// A score as a weight: negative or not a number gives 0, above 4294967295 gives
// 4294967295, anything else its whole part.
std::uint32_t saturating_frequency(double score);

}  // namespace zelm
