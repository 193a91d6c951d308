/*
 * Keeps the built-in pairs in a plain table owned by the caller and derives alternative spellings
 * of a syllable from it. The table is built first, its flags may then be set from a list of names,
 * and the expansion reads it unchanged. Expansion runs the single-rule rewrite twice: over the
 * typed syllable, then over each spelling that gave. Nothing is cached or shared between calls.
 */
#include "pinyin/fuzzy.h"

#include <algorithm>
#include <array>

namespace zelm {

FuzzyRule new_fuzzy_rule(std::string_view name, std::string_view from, std::string_view to) {
    return FuzzyRule{std::string(name), std::string(from), std::string(to), true};
}

FuzzyRule fuzzy_rule_ei_ie() {
    FuzzyRule rule = new_fuzzy_rule("ei↔ie", "ei", "ie");
    // "ei" and "ie" are told apart by almost everyone; the pair exists for the few who
    // want it and starts off.
    rule.enabled = false;
    return rule;
}

// Table order decides the order of the variants. Where one side begins or ends with the other, the
// longer one has to be `from`, because `from` is tested first.
FuzzyRuleTable build_fuzzy_table() {
    FuzzyRuleTable table;
    table.reserve(24);
    table.push_back(new_fuzzy_rule("zh↔z", "zh", "z"));
    table.push_back(new_fuzzy_rule("ch↔c", "ch", "c"));
    table.push_back(new_fuzzy_rule("sh↔s", "sh", "s"));
    table.push_back(new_fuzzy_rule("n↔l", "n", "l"));
    table.push_back(new_fuzzy_rule("r↔l", "r", "l"));
    table.push_back(new_fuzzy_rule("f↔h", "f", "h"));
    table.push_back(new_fuzzy_rule("hu↔f", "hu", "f"));
    table.push_back(new_fuzzy_rule("r↔y", "r", "y"));
    table.push_back(new_fuzzy_rule("yi↔li", "yi", "li"));
    table.push_back(new_fuzzy_rule("an↔ang", "an", "ang"));
    table.push_back(new_fuzzy_rule("en↔eng", "en", "eng"));
    table.push_back(new_fuzzy_rule("in↔ing", "in", "ing"));
    table.push_back(new_fuzzy_rule("ian↔iang", "ian", "iang"));
    table.push_back(new_fuzzy_rule("uan↔uang", "uan", "uang"));
    table.push_back(new_fuzzy_rule("un↔ong", "un", "ong"));
    table.push_back(new_fuzzy_rule("v↔u", "v", "u"));
    table.push_back(new_fuzzy_rule("lv↔lu", "lv", "lu"));
    table.push_back(new_fuzzy_rule("nv↔nu", "nv", "nu"));
    table.push_back(new_fuzzy_rule("uo↔o", "uo", "o"));
    table.push_back(new_fuzzy_rule("ie↔e", "ie", "e"));
    table.push_back(new_fuzzy_rule("o↔u", "o", "u"));
    table.push_back(new_fuzzy_rule("ou↔uo", "ou", "uo"));
    table.push_back(new_fuzzy_rule("iu↔ui", "iu", "ui"));
    table.push_back(fuzzy_rule_ei_ie());
    return table;
}

// Overwrites each flag instead of merging, so an empty list turns the whole table off. Names are
// compared byte for byte, "↔" included.
void set_enabled_fuzzy_rules(FuzzyRuleTable& table, const std::vector<std::string>& enabled_names) {
    for (auto& rule : table) {
        rule.enabled = std::find(enabled_names.begin(), enabled_names.end(), rule.name) != enabled_names.end();
    }
}

bool is_initial_fuzzy_rule(const FuzzyRule& rule) {
    // A new two-letter initial must be added here, or its rule is matched at the end of the
    // syllable. "lv" and "nv" are absent and so work as finals.
    static constexpr std::array<std::string_view, 5> TWO_LETTER = {"zh", "ch", "sh", "hu", "yi"};
    const std::string_view from = rule.from;
    if (from.size() == 1) {
        // The consonant letters; vowels and "v" make final rules.
        return std::string_view("bcdfghjklmnpqrstwxyz").find(from[0]) != std::string_view::npos;
    }
    return std::find(TWO_LETTER.begin(), TWO_LETTER.end(), from) != TWO_LETTER.end();
}

std::optional<std::string> apply_fuzzy_rule(const FuzzyRule& rule, std::string_view syllable) {
    if (!rule.enabled) return std::nullopt;
    // `from` is tried first, so "an↔ang" turns "ang" into "an": "ang" does not end in "an".
    if (is_initial_fuzzy_rule(rule)) {
        // With "zh↔z", "zhang" gives "zang" and "zang" gives "zhang". Testing "z" first would turn
        // "zhang" into "zhhang".
        if (syllable.starts_with(rule.from)) return rule.to + std::string(syllable.substr(rule.from.size()));
        if (syllable.starts_with(rule.to)) return rule.from + std::string(syllable.substr(rule.to.size()));
        return std::nullopt;
    }
    // The same order matters here: under "uo↔o", "duo" becomes "do", while trying "o" first would
    // make "duuo".
    if (syllable.ends_with(rule.from)) {
        return std::string(syllable.substr(0, syllable.size() - rule.from.size())) + rule.to;
    }
    if (syllable.ends_with(rule.to)) {
        return std::string(syllable.substr(0, syllable.size() - rule.to.size())) + rule.from;
    }
    return std::nullopt;
}

std::vector<FuzzyVariant> expand_fuzzy_input(const FuzzyRuleTable& table, std::string_view syllable) {
    std::vector<FuzzyVariant> first;
    for (const auto& rule : table) {
        auto s = apply_fuzzy_rule(rule, syllable);
        // Two rules that give the same spelling both stay: each label tells the user
        // which confusion led to the word.
        if (s && *s != syllable) first.push_back({std::move(*s), rule.name});
    }
    // Kept apart from `first` because the loop below holds references into `first`; growing it
    // there would invalidate them.
    std::vector<FuzzyVariant> second;
    // Compares spellings only, so the label of the first route to a second-level spelling is the
    // one kept.
    auto already = [&](const std::string& s) {
        auto same = [&](const FuzzyVariant& v) { return v.spelling == s; };
        return std::any_of(first.begin(), first.end(), same) || std::any_of(second.begin(), second.end(), same);
    };
    for (const auto& entry : first) {
        for (const auto& rule : table) {
            auto s = apply_fuzzy_rule(rule, entry.spelling);
            // Applying the same pair again usually leads back to the typed syllable, which is
            // dropped here.
            if (!s || *s == entry.spelling || *s == syllable || already(*s)) continue;
            // For "zhan" the first level is "zan", "zhang"; then "zan" yields "zang", labelled
            // "zh↔z, an↔ang". "zhang" reaches "zang" too, but it is already listed.
            second.push_back({std::move(*s), entry.rule_label + ", " + rule.name});
        }
    }
    first.insert(first.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
    return first;
}

}  // namespace zelm
