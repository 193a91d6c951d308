#pragma once
// The settings of the preferences window that the per-setting accessors
// (config/accessors.h) do not cover: setters for single members and small groups of
// members of the frequency and word-length records, the switch of one fuzzy-sound rule,
// and the getters of those records. Each setter is one config::update, so it rereads
// config.json first and writes it only when the configuration changed; like the
// accessors it gives the result of that write, or a failure when no configuration is
// loaded. Each getter gives the built-in default before the configuration is loaded.
#include <cstdint>
#include <string_view>

#include "config/engine_config.h"
#include "util/result.h"

namespace zelm {

Result<void> set_frequency_order(FrequencyOrder order);
Result<void> set_learn_sources(bool wubi, bool pinyin, bool fuzzy, bool phrase);
Result<void> set_learn_word_types(bool single_char, bool two_char, bool multi_char, bool idiom);
Result<void> set_in_row_promotion(bool enabled, std::uint32_t threshold);
Result<void> set_cross_row_promotion(bool enabled, std::uint32_t threshold);
// The three numbers only; frequency.decay.enabled is set_decay_enabled's.
Result<void> set_decay(std::uint32_t period_days, std::uint32_t decay_percent, std::uint32_t min_count);
Result<void> set_decay_enabled(bool enabled);
// Held to 1 … 4.
Result<void> set_priority_length(std::uint32_t length);
Result<void> set_word_length_sort_enabled(bool enabled);

// Switches one name in enabled_fuzzy_rules: on appends it unless an entry equal byte for
// byte is there; off removes every entry equal to it and keeps the others in order. No
// trimming, no case folding.
Result<void> set_fuzzy_rule_enabled(std::string_view name, bool enabled);

// The whole auto_english record: the symbol text and its three switches.
Result<void> set_shift_symbols(AutoEnglishConfig value);

FrequencyOrder get_frequency_order();
LearnSources get_learn_sources();
LearnWordTypes get_learn_word_types();
InRowPromotion get_in_row_promotion();
CrossRowPromotion get_cross_row_promotion();
DecayConfig get_decay();
std::uint32_t get_priority_length();
bool get_word_length_sort_enabled();

}  // namespace zelm
