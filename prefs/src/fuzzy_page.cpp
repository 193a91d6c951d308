#include "fuzzy_page.h"

#include <span>

#include "config/accessors.h"
#include "prefs_data/settings.h"
#include "theme.h"
#include "ui/blocks.h"
#include "ui/widgets.h"

namespace zelm {

namespace {

constexpr std::string_view ARROW = "↔";

void rule_chips(FuzzyPageState& s, std::span<const std::string_view> rules) {
    ui::horizontal(
        [&] {
            for (std::string_view name : rules) {
                bool on = fuzzy_rule_on(s, name);
                if (ui::toggle_switch(on, fuzzy_chip_text(name))) fuzzy_chip_clicked(s, name, on);
            }
        },
        true);
}

void group_label(std::string_view text) {
    ui::label(text, ui::TextStyle{BODY_SIZE, active_palette().text});
    ui::add_space(2.0f);
}

}  // namespace

FuzzyPageState fuzzy_page_state_new() {
    FuzzyPageState s;
    s.fuzzy_enabled = get_fuzzy_enabled();
    s.enabled_rules = get_enabled_fuzzy_rules();
    return s;
}

bool fuzzy_rule_on(const FuzzyPageState& s, std::string_view name) {
    for (const auto& rule : s.enabled_rules) {
        if (rule == name) return true;
    }
    return false;
}

std::string fuzzy_chip_text(std::string_view name) {
    std::string text(name);
    if (const auto at = text.find(ARROW); at != std::string::npos) text.replace(at, ARROW.size(), " ↔ ");
    return text;
}

void fuzzy_chip_clicked(FuzzyPageState& s, std::string_view name, bool on) {
    (void)set_fuzzy_rule_enabled(name, on);
    s.enabled_rules = get_enabled_fuzzy_rules();
}

void fuzzy_page(FuzzyPageState& state) {
    ui::card_section("", [&](ui::SectionBody& body) {
        if (ui::switch_row(body, "启用模糊音", "下面选中的读音不作区分，例如 n / l 不分时 nan 也能打出「蓝」",
                           state.fuzzy_enabled)) {
            (void)set_fuzzy_enabled(state.fuzzy_enabled);
        }
    });
    // The rules follow the switch as it stands after this frame's click.
    ui::disabled_scope(!state.fuzzy_enabled, [&] {
        ui::card_section("规则", [&](ui::SectionBody&) {
            group_label("声母");
            rule_chips(state, INITIAL_FUZZY_RULES);
            ui::row_separator();
            group_label("韵母");
            rule_chips(state, FINAL_FUZZY_RULES);
        });
    });
}

}  // namespace zelm
