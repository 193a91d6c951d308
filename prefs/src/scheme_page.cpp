/*
 * Draws the cards for input modes, mixed typing, double pinyin and general options over one
 * SchemePageState. Five mode flags are at its centre: the chips flip them, apply_enabled_modes
 * writes them out and replaces a current mode they no longer offer, and the list of selectable
 * modes is worked out from them in each frame. A mode number from 0 to 5 ties the label table, the
 * offer test and the stored current mode together. The remaining controls call their own setters
 * as soon as they change.
 */
#include "scheme_page.h"

#include <array>
#include <utility>

#include "config/accessors.h"
#include "theme.h"
#include "ui/blocks.h"
#include "ui/widgets.h"

namespace zelm {

namespace {

// Indexed by mode number, so the order has to match the cases of input_mode_offered. The table's
// size also bounds the loop in offered_input_modes.
constexpr std::array<std::string_view, 6> INPUT_MODE_LABELS = {
    "五笔 86", "五笔 98", "五笔 86+98", "全拼", "双拼", "混打（五笔 + 拼音）",
};

// The position is the number stored in shuangpin_scheme, so reordering the names would change what
// a saved number means.
constexpr std::array<std::string_view, 8> SHUANGPIN_SCHEME_NAMES = {
    "智能ABC", "紫光", "拼音加加", "小鹤", "自然码", "微软", "搜狗", "自定义",
};

// The numbers are cast to MixedModePrimary and, in the next table, to WubiVersion, so they must
// stay in step with those enumerations.
constexpr std::array<ui::Choice<std::uint32_t>, 2> PRIMARY_CHOICES = {{{0, "五笔为主"}, {1, "拼音为主"}}};
constexpr std::array<ui::Choice<std::uint32_t>, 2> WUBI_VERSION_CHOICES = {{{0, "五笔 86"}, {1, "五笔 98"}}};
// The first string is the value handed to the setter and kept in the state; the second is display
// text.
constexpr std::array<ui::Choice<std::string_view>, 3> ACTIVATE_CHOICES = {
    {{"always", "总是中文"}, {"remember", "记住上次"}, {"english", "总是英文"}}};

bool has(const std::vector<std::string>& names, std::string_view name) {
    for (const auto& n : names) {
        if (n == name) return true;
    }
    return false;
}

void modes_card(SchemePageState& s) {
    ui::card_section("输入模式", [&](ui::SectionBody&) {
        const Palette& p = active_palette();
        ui::label("启用的模式", ui::TextStyle{BODY_SIZE, p.text});
        ui::hint_label("可以同时启用多个，用 Control + 1~4 或输入法菜单切换");
        ui::add_space(2.0f);
        // Counted before a chip can flip its flag. With one mode enabled, clicking its chip clears
        // the flag, and the count of 1 tells mode_chip_clicked to set it again; a count taken
        // afterwards would be 0 and miss the case.
        const std::size_t enabled_before = enabled_mode_count(s);
        bool changed = false;
        ui::horizontal(
            [&] {
                const std::pair<bool*, std::string_view> chips[] = {
                    {&s.wubi86_enabled, "五笔 86"}, {&s.wubi98_enabled, "五笔 98"}, {&s.pinyin_enabled, "全拼"},
                    {&s.shuangpin_enabled, "双拼"}, {&s.mixed_enabled, "混打（五笔 + 拼音）"},
                };
                for (const auto& [flag, text] : chips) {
                    // toggle_switch has to stand first in the condition because it draws the chip.
                    // The loop also runs on after a change, so that the remaining chips appear in
                    // this frame.
                    if (ui::toggle_switch(*flag, text) && mode_chip_clicked(*flag, enabled_before)) changed = true;
                }
            },
            true);
        // Runs before the list below is built, so the list and its label already show the new
        // modes and any replaced current mode.
        if (changed) apply_enabled_modes(s);
        ui::row_separator();
        ui::setting_row("当前模式", "正在使用的输入模式", p, [&] {
            ui::combo("current_mode", 180.0f, input_mode_label(s.input_mode), [&] {
                for (std::uint8_t mode : offered_input_modes(s)) {
                    if (ui::option(input_mode_label(mode), mode == s.input_mode)) {
                        s.input_mode = mode;
                        (void)set_input_mode(mode);
                    }
                }
            });
        });
    });
}

void mixed_card(SchemePageState& s) {
    ui::card_section("混打", [&](ui::SectionBody& body) {
        ui::section_row(body, "主输入法", "两种候选谁排在前面", [&] {
            if (ui::segmented_selector("mixed_primary", s.mixed_mode_primary, PRIMARY_CHOICES)) {
                (void)set_mixed_mode_primary(static_cast<MixedModePrimary>(s.mixed_mode_primary));
            }
        });
        ui::section_row(body, "五笔版本", "", [&] {
            if (ui::segmented_selector("mixed_wubi_version", s.mixed_mode_wubi_version, WUBI_VERSION_CHOICES)) {
                (void)set_mixed_mode_wubi_version(static_cast<WubiVersion>(s.mixed_mode_wubi_version));
            }
        });
    });
}

void shuangpin_card(SchemePageState& s) {
    ui::card_section("双拼", [&](ui::SectionBody& body) {
        ui::section_row(body, "双拼方案", "", [&] {
            // A stored number outside the table shows "?" and marks none of the options, until the
            // user picks one.
            ui::combo("shuangpin", COMBO_WIDTH, shuangpin_scheme_name(s.shuangpin_scheme), [&] {
                for (std::int32_t i = 0; i < static_cast<std::int32_t>(SHUANGPIN_SCHEME_NAMES.size()); ++i) {
                    // Written also when it was already chosen; the setter then leaves the file alone.
                    if (ui::option(SHUANGPIN_SCHEME_NAMES[static_cast<std::size_t>(i)], i == s.shuangpin_scheme)) {
                        s.shuangpin_scheme = i;
                        (void)set_shuangpin_scheme(i);
                    }
                }
            });
        });
    });
}

void general_card(SchemePageState& s) {
    ui::card_section("常规", [&](ui::SectionBody& body) {
        if (ui::switch_row(body, "编码提示", "候选旁显示五笔编码，方便学习", s.show_code)) (void)set_show_code(s.show_code);
        if (ui::switch_row(body, "输出繁体中文", "", s.output_traditional)) {
            (void)set_output_traditional(s.output_traditional);
        }
        ui::section_row(body, "切换到泽岚时", "默认处于中文还是英文", [&] {
            // The selector edits a copy, and the state takes it over only after the setter has
            // been called with it.
            std::string chosen = s.activate_chinese_mode;
            if (ui::segmented_selector("activate_chinese_mode", chosen, ACTIVATE_CHOICES)) {
                (void)set_activate_chinese_mode(chosen);
                s.activate_chinese_mode = std::move(chosen);
            }
        });
    });
}

}  // namespace

SchemePageState scheme_page_state_new() {
    SchemePageState s;
    s.activate_chinese_mode = get_activate_chinese_mode();
    s.mixed_mode_primary = static_cast<std::uint32_t>(get_mixed_mode_primary());
    s.mixed_mode_wubi_version = static_cast<std::uint32_t>(get_mixed_mode_wubi_version());
    s.shuangpin_scheme = get_shuangpin_scheme();
    const std::vector<std::string> modes = get_enabled_modes();
    // A name other than these five sets no flag, so the next write of the enabled modes, which is
    // built from the flags, leaves it out.
    s.wubi86_enabled = has(modes, "wubi86");
    s.wubi98_enabled = has(modes, "wubi98");
    s.pinyin_enabled = has(modes, "pinyin");
    s.shuangpin_enabled = has(modes, "shuangpin");
    s.mixed_enabled = has(modes, "mixed");
    s.show_code = get_show_code();
    s.output_traditional = get_output_traditional();
    s.input_mode = static_cast<std::uint8_t>(get_input_mode());
    return s;
}

std::size_t enabled_mode_count(const SchemePageState& s) {
    // The first cast makes the whole sum a std::size_t; each of the other flags adds 0 or 1.
    return static_cast<std::size_t>(s.wubi86_enabled) + s.wubi98_enabled + s.pinyin_enabled + s.shuangpin_enabled +
           s.mixed_enabled;
}

bool mode_chip_clicked(bool& flag, std::size_t enabled_before) {
    // The flag holds its value after the click. Going from two modes to one has enabled_before ==
    // 2 and passes, and switching a mode on passes with any count.
    if (!flag && enabled_before == 1) {
        flag = true;  // the last enabled mode stays on
        return false;
    }
    return true;
}

std::vector<std::string> enabled_mode_names(const SchemePageState& s) {
    std::vector<std::string> names;
    if (s.wubi86_enabled) names.emplace_back("wubi86");
    if (s.wubi98_enabled) names.emplace_back("wubi98");
    if (s.pinyin_enabled) names.emplace_back("pinyin");
    if (s.shuangpin_enabled) names.emplace_back("shuangpin");
    if (s.mixed_enabled) names.emplace_back("mixed");
    return names;
}

bool input_mode_offered(const SchemePageState& s, std::uint8_t mode) {
    switch (mode) {
        case 0: return s.wubi86_enabled;
        case 1: return s.wubi98_enabled;
        // The combined mode has no flag of its own: with both Wubi flags set, modes 0, 1 and 2 are
        // all offered, and clearing either flag withdraws 2 as well.
        case 2: return s.wubi86_enabled && s.wubi98_enabled;
        case 3: return s.pinyin_enabled;
        case 4: return s.shuangpin_enabled;
        case 5: return s.mixed_enabled;
        default: return false;
    }
}

std::vector<std::uint8_t> offered_input_modes(const SchemePageState& s) {
    std::vector<std::uint8_t> modes;
    // Goes up by mode number, so the list keeps the label table's order; it is empty when no flag
    // is set.
    for (std::uint8_t mode = 0; mode < INPUT_MODE_LABELS.size(); ++mode) {
        if (input_mode_offered(s, mode)) modes.push_back(mode);
    }
    return modes;
}

void apply_enabled_modes(SchemePageState& s) {
    (void)set_enabled_modes(enabled_mode_names(s));
    // A current mode that is still offered is kept, even if an earlier one has just been enabled.
    // If the mode is 2 and Wubi 98 is switched off, 2 is no longer offered and the choice below
    // gives 0.
    if (input_mode_offered(s, s.input_mode)) return;
    // With no flag set there is nothing to fall back on, so the current mode stays as it was.
    if (enabled_mode_count(s) == 0) return;
    // At least one flag is set by now, so if the four tests below all fail it must be the mixed
    // one, mode 5.
    std::uint8_t mode = 5;
    if (s.wubi86_enabled) {
        mode = 0;
    } else if (s.wubi98_enabled) {
        mode = 1;
    } else if (s.pinyin_enabled) {
        mode = 3;
    } else if (s.shuangpin_enabled) {
        mode = 4;
    }
    s.input_mode = mode;
    (void)set_input_mode(mode);
}

std::string_view input_mode_label(std::uint8_t mode) {
    return mode < INPUT_MODE_LABELS.size() ? INPUT_MODE_LABELS[mode] : std::string_view{};
}

std::string_view shuangpin_scheme_name(std::int32_t scheme) {
    // The table size is cast to a signed type and negatives are ruled out first; the conversion to
    // an index below would turn -1 into a huge number.
    if (scheme < 0 || scheme >= static_cast<std::int32_t>(SHUANGPIN_SCHEME_NAMES.size())) return "?";
    return SHUANGPIN_SCHEME_NAMES[static_cast<std::size_t>(scheme)];
}

void scheme_page(SchemePageState& state) {
    modes_card(state);
    // Tested after the modes card, so a chip switched there shows or hides its card at once.
    if (state.mixed_enabled) mixed_card(state);
    if (state.shuangpin_enabled) shuangpin_card(state);
    general_card(state);
}

}  // namespace zelm
