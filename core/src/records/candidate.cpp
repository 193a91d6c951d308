/*
 * Builds candidates and turns computed scores into their integer weights.
 */
#include "records/candidate.h"

#include <cmath>

namespace zelm {

Candidate make_candidate(std::string_view text, std::string_view code, std::uint32_t frequency,
                         CandidateSource source) {
    Candidate c;
    c.text = std::string(text);
    c.code = std::string(code);
    c.source = std::move(source);
    c.frequency = frequency;
    return c;
}

std::uint32_t saturating_frequency(double score) {
    if (std::isnan(score) || score <= 0.0) return 0;
    // Checked before the cast, because converting an out-of-range double is undefined; 2.9 becomes
    // 2.
    if (score >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(score);
}

}  // namespace zelm
