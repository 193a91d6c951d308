#pragma once
// The page 模糊音: the fuzzy-sound switch and eleven of the built-in fuzzy pairs by name.
// Names the page does not offer stay in enabled_fuzzy_rules where they are.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// The rules offered, by group, in display order; each is the exact text stored.
inline constexpr std::array<std::string_view, 6> INITIAL_FUZZY_RULES = {"zh↔z", "ch↔c", "sh↔s", "n↔l", "f↔h", "r↔l"};
inline constexpr std::array<std::string_view, 5> FINAL_FUZZY_RULES = {"an↔ang", "en↔eng", "in↔ing", "ian↔iang",
                                                                      "uan↔uang"};

struct FuzzyPageState {
    std::vector<std::string> enabled_rules;  // enabled_fuzzy_rules as last read
    bool fuzzy_enabled = true;
};

FuzzyPageState fuzzy_page_state_new();
void fuzzy_page(FuzzyPageState& state);

// Whether the list holds the name exactly (byte for byte).
bool fuzzy_rule_on(const FuzzyPageState& state, std::string_view name);
// The chip's text: the name with a space on each side of its arrow ("zh ↔ z").
std::string fuzzy_chip_text(std::string_view name);
// A chip flipped to `on`: the one setting written, then the list read back as the
// configuration now holds it.
void fuzzy_chip_clicked(FuzzyPageState& state, std::string_view name, bool on);

}  // namespace zelm
