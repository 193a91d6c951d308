#include "pinyin/custom_fuzzy.h"

#include <mutex>
#include <shared_mutex>

#include "config/manager.h"
#include "util/log.h"
#include "util/text.h"

namespace zelm {
namespace {

// One reader-writer lock guards the list: readers hold it while they apply the rules to one
// syllable, so a list being replaced is never seen half-built.
struct CustomRuleTable {
    std::shared_mutex lock;
    std::vector<CustomFuzzyRule> rules;
};

CustomRuleTable& custom_rule_table() {
    // Never destroyed: a lookup on a thread still running at exit must not meet a dead
    // table.
    static auto* table = new CustomRuleTable;
    return *table;
}

// Every load of the configuration installs the rules it holds.
void install_configured_rules(const EngineConfig& config) {
    std::size_t installed = set_custom_fuzzy_rules(config.custom_fuzzy_rules);
    if (!config.custom_fuzzy_rules.empty()) {
        log_line("[CONFIG] ", "load: 已加载 " + std::to_string(installed) + " 条自定义模糊音规则");
    }
}

// Set when the program starts, before any configuration is loaded. This file is linked into
// every program that reads the table (through the functions below), and only those can
// tell whether rules were installed.
[[maybe_unused]] const bool INSTALLS_CONFIGURED_RULES = (add_config_load_hook(&install_configured_rules), true);

}  // namespace

std::optional<std::string> rewrite_by_custom_rule(const CustomFuzzyRule& rule, std::string_view syllable) {
    if (!rule.enabled) return std::nullopt;
    const std::string s = unicode_lower(syllable);
    const std::string_view sv = s;
    switch (rule.fuzzy_type) {
        case FuzzyType::Invalid:
            return std::nullopt;
        case FuzzyType::Initial:
            if (sv.starts_with(rule.from)) return rule.to + std::string(sv.substr(rule.from.size()));
            if (rule.bidirectional && sv.starts_with(rule.to)) {
                return rule.from + std::string(sv.substr(rule.to.size()));
            }
            return std::nullopt;
        case FuzzyType::Final:
            if (sv.ends_with(rule.from)) return std::string(sv.substr(0, sv.size() - rule.from.size())) + rule.to;
            if (rule.bidirectional && sv.ends_with(rule.to)) {
                return std::string(sv.substr(0, sv.size() - rule.to.size())) + rule.from;
            }
            return std::nullopt;
        case FuzzyType::Full:
            if (sv == rule.from) return rule.to;
            if (rule.bidirectional && sv == rule.to) return rule.from;
            return std::nullopt;
    }
    return std::nullopt;
}

std::vector<CustomFuzzyVariant> apply_custom_fuzzy_rules(const std::vector<CustomFuzzyRule>& rules,
                                                         std::string_view syllable) {
    std::vector<CustomFuzzyVariant> out;
    for (const auto& rule : rules) {
        auto r = rewrite_by_custom_rule(rule, syllable);
        if (r && *r != syllable) out.push_back({std::move(*r), rule.id});
    }
    return out;
}

std::vector<CustomFuzzyVariant> custom_fuzzy_variants(std::string_view syllable) {
    auto& table = custom_rule_table();
    std::shared_lock lock(table.lock);
    if (table.rules.empty()) return {};
    return apply_custom_fuzzy_rules(table.rules, syllable);
}

std::size_t set_custom_fuzzy_rules(std::vector<CustomFuzzyRule> rules) {
    std::vector<CustomFuzzyRule> kept;
    kept.reserve(rules.size());
    for (auto& rule : rules) {
        if (rule.from.empty() || rule.to.empty()) {
            log_line("[CONFIG] ", "跳过自定义模糊音规则 id=" + std::to_string(rule.id) + "（from=\"" + rule.from +
                                      "\", to=\"" + rule.to + "\"）：from 与 to 均不能为空");
            continue;
        }
        kept.push_back(std::move(rule));
    }
    const std::size_t count = kept.size();
    auto& table = custom_rule_table();
    std::vector<CustomFuzzyRule> old;
    {
        std::unique_lock lock(table.lock);
        old.swap(table.rules);
        table.rules = std::move(kept);
    }
    // `old` is freed here, outside the lock.
    return count;
}

std::vector<CustomFuzzyRule> installed_custom_fuzzy_rules() {
    auto& table = custom_rule_table();
    std::shared_lock lock(table.lock);
    return table.rules;
}

}  // namespace zelm
