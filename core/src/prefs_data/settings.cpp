/*
 * Changes and reads single members of the configuration for the preferences window. Apart from
 * set_shift_symbols, which hands its record to an accessor, a setter passes config::update a small
 * lambda that edits only the members it names. The getters go through config_read and return
 * values, so a caller holds no reference into the shared configuration. Before a configuration is
 * loaded they fall back to a default-constructed record, while the setters give a failure.
 */
#include "prefs_data/settings.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "config/accessors.h"
#include "config/config_read.h"
#include "config/manager.h"
#include "config/setting_limits.h"

namespace zelm {
namespace {

// A member of the frequency record, or its default before the configuration is loaded.
template <class F>
auto frequency_member(F&& pick) {
    // Built once on first use and constant afterwards, so concurrent callers can share it.
    static const FrequencyConfig defaults{};
    // An empty result means no configuration is loaded, and only then does pick run on the
    // defaults.
    if (auto v = config_read([&](const EngineConfig& c) { return pick(c.frequency); })) return std::move(*v);
    return pick(defaults);
}

}  // namespace

Result<void> set_frequency_order(FrequencyOrder order) {
    return config::update([&](EngineConfig& c) { c.frequency.order = order; });
}

Result<void> set_learn_sources(bool wubi, bool pinyin, bool fuzzy, bool phrase) {
    // The four bools fill the members by position, so a swapped pair would still compile and
    // switch the wrong source.
    return config::update([&](EngineConfig& c) { c.frequency.learn_sources = LearnSources{wubi, pinyin, fuzzy, phrase}; });
}

Result<void> set_learn_word_types(bool single_char, bool two_char, bool multi_char, bool idiom) {
    return config::update([&](EngineConfig& c) {
        c.frequency.learn_word_types = LearnWordTypes{single_char, two_char, multi_char, idiom};
    });
}

Result<void> set_in_row_promotion(bool enabled, std::uint32_t threshold) {
    return config::update([&](EngineConfig& c) { c.frequency.in_row_promotion = InRowPromotion{enabled, threshold}; });
}

Result<void> set_cross_row_promotion(bool enabled, std::uint32_t threshold) {
    return config::update(
        [&](EngineConfig& c) { c.frequency.cross_row_promotion = CrossRowPromotion{enabled, threshold}; });
}

Result<void> set_decay(std::uint32_t period_days, std::uint32_t decay_percent, std::uint32_t min_count) {
    return config::update([&](EngineConfig& c) {
        // Assigned one by one because replacing the whole record would also overwrite enabled,
        // which has its own setter.
        c.frequency.decay.period_days = period_days;
        c.frequency.decay.decay_percent = decay_percent;
        c.frequency.decay.min_count = min_count;
    });
}

Result<void> set_decay_enabled(bool enabled) {
    return config::update([&](EngineConfig& c) { c.frequency.decay.enabled = enabled; });
}

Result<void> set_priority_length(std::uint32_t length) {
    // The limit is applied before storing, so 9 is kept as 4 and 0 as 1.
    return config::update([&](EngineConfig& c) { c.word_length_sort.priority_length = limits::priority_length(length); });
}

Result<void> set_word_length_sort_enabled(bool enabled) {
    return config::update([&](EngineConfig& c) { c.word_length_sort.enabled = enabled; });
}

Result<void> set_fuzzy_rule_enabled(std::string_view name, bool enabled) {
    return config::update([&](EngineConfig& c) {
        auto& rules = c.enabled_fuzzy_rules;
        if (enabled) {
            // The search keeps a rule that is switched on twice from being listed twice.
            if (std::find(rules.begin(), rules.end(), name) == rules.end()) rules.emplace_back(name);
        } else {
            std::erase(rules, name);
        }
    });
}

Result<void> set_shift_symbols(AutoEnglishConfig value) { return set_auto_english(std::move(value)); }

FrequencyOrder get_frequency_order() {
    return frequency_member([](const FrequencyConfig& f) { return f.order; });
}
LearnSources get_learn_sources() {
    return frequency_member([](const FrequencyConfig& f) { return f.learn_sources; });
}
LearnWordTypes get_learn_word_types() {
    return frequency_member([](const FrequencyConfig& f) { return f.learn_word_types; });
}
InRowPromotion get_in_row_promotion() {
    return frequency_member([](const FrequencyConfig& f) { return f.in_row_promotion; });
}
CrossRowPromotion get_cross_row_promotion() {
    return frequency_member([](const FrequencyConfig& f) { return f.cross_row_promotion; });
}
DecayConfig get_decay() {
    return frequency_member([](const FrequencyConfig& f) { return f.decay; });
}

std::uint32_t get_priority_length() {
    // The fallback comes from a fresh record, so the default is written down only in
    // WordLengthSortConfig.
    return config_read([](const EngineConfig& c) { return c.word_length_sort.priority_length; })
        .value_or(WordLengthSortConfig{}.priority_length);
}

bool get_word_length_sort_enabled() {
    return config_read([](const EngineConfig& c) { return c.word_length_sort.enabled; })
        .value_or(WordLengthSortConfig{}.enabled);
}

}  // namespace zelm
