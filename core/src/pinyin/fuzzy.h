#pragma once
// The built-in fuzzy-sound pairs and the expansion of one syllable into its fuzzy
// spellings, for users who do not tell apart sounds such as zh/z or an/ang.
//
// A pair rewrites either the start of a syllable (an initial pair) or its end (a final
// pair), in both directions. Results are not checked against the syllable list: a
// spelling that is no syllable simply finds nothing in the lookups.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

struct FuzzyRule {
    std::string name;  // the two spellings joined by "↔"; the identity in enabled_fuzzy_rules
    std::string from;
    std::string to;
    bool enabled = true;
    bool operator==(const FuzzyRule&) const = default;
};

using FuzzyRuleTable = std::vector<FuzzyRule>;

struct FuzzyVariant {
    std::string spelling;
    // The producing rule's name; for a second-level spelling the first rule's label, ", "
    // and the second rule's name.
    std::string rule_label;
    bool operator==(const FuzzyVariant&) const = default;
};

FuzzyRule new_fuzzy_rule(std::string_view name, std::string_view from, std::string_view to);
// "ei↔ie", the one pair that is off when the table is built.
FuzzyRule fuzzy_rule_ei_ie();

// The 24 built-in pairs in their fixed order, all on except "ei↔ie".
FuzzyRuleTable build_fuzzy_table();

// Turns each rule on exactly when its name is listed (the configuration's
// enabled_fuzzy_rules); names that match no rule are ignored.
void set_enabled_fuzzy_rules(FuzzyRuleTable& table, const std::vector<std::string>& enabled_names);

// Whether the rule rewrites the start of a syllable: `from` is a single consonant or one of
// "zh", "ch", "sh", "hu", "yi".
bool is_initial_fuzzy_rule(const FuzzyRule& rule);

// The syllable under one rule; none when the rule is off or matches neither way.
std::optional<std::string> apply_fuzzy_rule(const FuzzyRule& rule, std::string_view syllable);

// All first-level spellings in table order, then the second-level ones (each first-level
// spelling under every enabled rule), leaving out the syllable itself and second-level
// spellings already found. Never goes a third level deep.
std::vector<FuzzyVariant> expand_fuzzy_input(const FuzzyRuleTable& table, std::string_view syllable);

}  // namespace zelm
