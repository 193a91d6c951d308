/*
 * Cuts the typed part off a stored code by byte length and keeps the rest with the word until the
 * match is turned into a candidate. The three builders end in new_prefix_match, so they share one
 * cutting rule, and prefix_match_to_candidate later picks the source from the kind and may show
 * the rest as the comment.
 */
#include "input/prefix_match.h"

#include "util/utf8.h"

namespace zelm {

std::string remaining_code(std::string_view code, std::size_t typed_len) {
    if (code.size() <= typed_len) return {};
    // The cut moves back to the start of a character: with "né" (3 bytes) and typed_len 2 it falls
    // at 1, leaving "é" whole.
    std::string_view rest = code.substr(utf8::floor_boundary(code, typed_len));
    if (utf8::valid(rest)) return std::string(rest);
    std::string clean;
    clean.reserve(rest.size());
    // Each malformed byte sequence is written back as U+FFFD, which takes three bytes, so the
    // result can outgrow the reserved size.
    for (std::size_t pos = 0, len = 0; pos < rest.size(); pos += len) utf8::append(clean, utf8::decode_at(rest, pos, &len));
    return clean;
}

PrefixMatch new_prefix_match(std::string text, std::string_view code, std::string_view typed, std::uint32_t kind,
                             std::uint32_t frequency, std::uint64_t index) {
    PrefixMatch m;
    m.text = std::move(text);
    m.code = std::string(code);
    m.remaining = remaining_code(code, typed.size());
    m.index = index;
    m.kind = kind;
    m.frequency = frequency;
    return m;
}

PrefixMatch prefix_match_from_candidate(std::string text, const std::string& code, std::string_view typed,
                                        std::uint32_t kind, std::uint32_t frequency, std::uint64_t index) {
    return new_prefix_match(std::move(text), code, typed, kind, frequency, index);
}

PrefixMatch new_prefix_match_with_code(std::string_view text, std::string_view code, std::string_view typed,
                                       std::uint32_t kind, std::uint32_t frequency, std::uint64_t index) {
    return new_prefix_match(std::string(text), code, typed, kind, frequency, index);
}

Candidate prefix_match_to_candidate(const PrefixMatch& m, bool show_remaining) {
    CandidateSource source;
    switch (m.kind) {
        case PREFIX_KIND_WUBI: source = CandidateSource::code_table(); break;
        case PREFIX_KIND_FUZZY: source = CandidateSource::labelled(std::string(FUZZY_LABEL)); break;
        case PREFIX_KIND_SENTENCE: source = CandidateSource::sentence(); break;
        // A kind outside the known constants also ends up here.
        default: source = CandidateSource::pinyin(); break;  // pinyin, jianpin
    }
    Candidate c = make_candidate(m.text, m.code, m.frequency, std::move(source));
    // The comment comes from remaining, not from m.comment: code "wxyz" typed as "wx" shows "yz".
    if (show_remaining && !m.remaining.empty()) c.comment = m.remaining;
    return c;
}

}  // namespace zelm
