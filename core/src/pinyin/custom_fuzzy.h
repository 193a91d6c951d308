#pragma once
// The user's own fuzzy-sound rules (custom_fuzzy_rules of config.json) and the process-wide
// table that every configuration load installs them into.
//
// Lock order: CONFIG_MANAGER before this table. Installation happens under
// CONFIG_MANAGER; readers (the candidate engine's lookups) take only the table's read lock
// and hold it while the rules are applied to one syllable.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_config.h"

namespace zelm {

struct CustomFuzzyVariant {
    std::string spelling;
    std::uint32_t rule_id = 0;
    bool operator==(const CustomFuzzyVariant&) const = default;
};

// The syllable under one rule (lower-cased first, full Unicode); none when the rule is
// off, its type is Invalid, or it does not match.
std::optional<std::string> rewrite_by_custom_rule(const CustomFuzzyRule& rule, std::string_view syllable);

// Every rule in list order; a result that equals the syllable as passed in is left out.
// No de-duplication and no second level.
std::vector<CustomFuzzyVariant> apply_custom_fuzzy_rules(const std::vector<CustomFuzzyRule>& rules,
                                                         std::string_view syllable);

// The syllable under the installed rules.
std::vector<CustomFuzzyVariant> custom_fuzzy_variants(std::string_view syllable);

// Replaces the installed rules as a whole; readers see the old list or the new one, never
// a mix. A rule whose `from` or `to` is empty would match every syllable (every text starts
// and ends with the empty text), so it is skipped with a log line. Returns how many rules
// were installed.
std::size_t set_custom_fuzzy_rules(std::vector<CustomFuzzyRule> rules);

// A copy of the installed rules.
std::vector<CustomFuzzyRule> installed_custom_fuzzy_rules();

}  // namespace zelm
