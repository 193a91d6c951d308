#pragma once
// The page 输入方案: which input modes are offered and which one is current, the
// double-pinyin scheme, the two options of the mixed mode and three general options. Read
// once when the window opens; every change is written to config.json in the frame it is
// made.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

struct SchemePageState {
    std::string activate_chinese_mode;
    std::uint32_t mixed_mode_primary = 0;       // 0 Wubi first, 1 Pinyin first
    std::uint32_t mixed_mode_wubi_version = 0;  // 0 Wubi 86, 1 Wubi 98
    std::int32_t shuangpin_scheme = 0;
    bool wubi86_enabled = false;
    bool wubi98_enabled = false;
    bool pinyin_enabled = false;
    bool shuangpin_enabled = false;
    bool mixed_enabled = false;
    bool show_code = false;
    bool output_traditional = false;
    std::uint8_t input_mode = 0;  // InputMode 0 … 5
};

SchemePageState scheme_page_state_new();
void scheme_page(SchemePageState& state);

// Writes enabled_modes from the five flags and, when the current mode is no longer
// offered, the first offered mode (never 2) as the current one.
void apply_enabled_modes(SchemePageState& state);

// ---- what the page's clicks and texts are made of ----

// How many of the five mode flags are set.
std::size_t enabled_mode_count(const SchemePageState& state);
// A click on a mode chip has flipped `flag`: the only enabled mode is switched back on
// (false: nothing changed); otherwise true, the modes changed. `enabled_before` is the
// count taken before the chips were drawn.
bool mode_chip_clicked(bool& flag, std::size_t enabled_before);
// enabled_modes as the five flags make it, in their fixed order.
std::vector<std::string> enabled_mode_names(const SchemePageState& state);
// Whether the input mode is offered by the enabled modes (2 needs both Wubi modes).
bool input_mode_offered(const SchemePageState& state, std::uint8_t mode);
// The input modes the current-mode list offers, in their order.
std::vector<std::uint8_t> offered_input_modes(const SchemePageState& state);
// "五笔 86" … "混打（五笔 + 拼音）"; empty for a number outside 0 … 5.
std::string_view input_mode_label(std::uint8_t mode);
// "智能ABC" … "自定义"; "?" for a number outside 0 … 7.
std::string_view shuangpin_scheme_name(std::int32_t scheme);

}  // namespace zelm
