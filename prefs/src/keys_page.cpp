#include "keys_page.h"

#include "config/accessors.h"
#include "prefs_data/settings.h"
#include "theme.h"
#include "ui/blocks.h"
#include "ui/widgets.h"

namespace zelm {

namespace {

constexpr std::array<ui::Choice<std::uint32_t>, 2> FULL_HALF_CHOICES = {{{0, "Shift + 空格"}, {2, "不使用"}}};
constexpr std::array<ui::Choice<std::uint32_t>, 3> PUNCTUATION_CHOICES = {{{0, "中文"}, {1, "英文"}, {2, "智能"}}};

// A note under a card's rows: a separator, then the text at 12 in hint_text.
void note(std::string_view text) {
    ui::row_separator();
    ui::hint_label(text);
}

void switching_card() {
    ui::card_section("中英切换", [&](ui::SectionBody& body) {
        ui::section_row(body, "切换中文 / 英文", "单击 Shift，不与其他键同按", [] { ui::key_cap("Shift"); });
        ui::section_row(body, "也可以用", "与 Shift 效果相同", [] { ui::key_cap("Ctrl + 空格"); });
    });
}

void auto_english_card(KeysPageState& s) {
    ui::card_section("自动用英文", [&](ui::SectionBody& body) {
        bool changed = false;
        changed |= ui::switch_row(body, "数字后的标点保持英文",
                                  "数字后面紧跟的 . , : 不转中文：3.14、1,000、10:30\n只出英文标点，不切换输入状态",
                                  s.punct_after_digit);
        changed |= ui::switch_row(body, "Shift + 字母切到英文",
                                  "中文状态下按 Shift 打字母：切到英文并上屏大写字母\n正在打字先上屏首选；大写锁定不算",
                                  s.shift_letter);
        changed |= ui::switch_row(body, "Shift + 符号切到英文",
                                  "中文状态下按 Shift 打下面选中的符号\n切到英文并上屏半角符号，不再出中文标点",
                                  s.shift_symbol);
        ui::row_separator();
        // The chips follow the switch above as it stands after this frame's click.
        ui::disabled_scope(!s.shift_symbol, [&] {
            ui::horizontal(
                [&] {
                    for (std::size_t i = 0; i < SHIFT_SYMBOL_LIST.size(); ++i) {
                        changed |= ui::toggle_switch(s.shift_symbol_flags[i], SHIFT_SYMBOL_LIST[i]);
                    }
                },
                true);
        });
        note("Shift + 字母、Shift + 符号切到英文后不会自动切回，单击 Shift 回到中文");
        if (changed) (void)set_shift_symbols(shift_symbol_record(s));
    });
}

void full_half_card(KeysPageState& s) {
    ui::card_section("全角 / 半角", [&](ui::SectionBody& body) {
        ui::section_row(body, "切换快捷键", "全角时英文字母、数字和空格按全角上屏", [&] {
            if (ui::segmented_selector("full_half_method", s.full_half_method, FULL_HALF_CHOICES)) {
                (void)set_full_half_method(static_cast<FullHalfMethod>(s.full_half_method));
            }
        });
    });
}

void paging_card(KeysPageState& s) {
    ui::card_section("翻页", [&](ui::SectionBody& body) {
        bool changed = false;
        changed |= ui::switch_row(body, "↑ ↓ 方向键", "", s.arrow_keys_paging);
        changed |= ui::switch_row(body, "PageUp / PageDown", "", s.page_keys_paging);
        changed |= ui::switch_row(body, "- = 键", "开启后 - 和 = 不再用作选择键", s.minus_equal_paging);
        if (changed) {
            // Three updates, each of its own key: what another program changed in the other
            // two keys meanwhile is put back to what the page shows.
            (void)set_arrow_keys_paging(s.arrow_keys_paging);
            (void)set_page_keys_paging(s.page_keys_paging);
            (void)set_minus_equal_paging(s.minus_equal_paging);
        }
        note("[ ] 键始终可以翻页");
    });
}

void wubi_commit_card(KeysPageState& s) {
    ui::card_section("五笔上屏", [&](ui::SectionBody& body) {
        bool changed = false;
        changed |= ui::switch_row(body, "第五码顶字上屏", "打满四码再打字母，先把首选上屏", s.fifth_code_commit);
        changed |= ui::switch_row(body, "四码唯一自动上屏", "打满四码只有一个候选时直接上屏，不用再按空格",
                                  s.auto_commit_unique);
        if (changed) (void)set_wubi_input(WubiInputConfig{s.auto_commit_unique, s.fifth_code_commit});
        note("只在五笔86、五笔98、86+98 模式下起作用：混打里打满四码后还可能是拼音");
    });
}

void word_making_card() {
    ui::card_section("造词与调序", [&](ui::SectionBody& body) {
        ui::section_row(body, "手动造词", "刚上屏后按，取最近上屏的字\n← → 增减字数，回车确认，Esc 取消",
                        [] { ui::key_cap("Ctrl + ="); });
        ui::section_row(body, "提到首位", "打字出候选时按，把这个候选排到第一", [] { ui::key_cap("Ctrl + 数字"); });
        ui::section_row(body, "删掉造的词", "打字出候选时按；码表里的词删不掉，只清掉使用记录",
                        [] { ui::key_cap("Ctrl + Shift + 数字"); });
        note("逐字打出的字会自动连成词：按词组编码打出来选一次，以后就能直接打");
    });
}

void punctuation_card(KeysPageState& s) {
    ui::card_section("标点", [&](ui::SectionBody& body) {
        ui::section_row(body, "标点符号", "智能标点按上下文决定中文还是英文标点", [&] {
            if (ui::segmented_selector("punctuation_mode", s.punctuation_mode, PUNCTUATION_CHOICES)) {
                (void)set_punctuation_mode(static_cast<PunctuationMode>(s.punctuation_mode));
            }
        });
    });
}

}  // namespace

std::array<bool, SHIFT_SYMBOL_LIST.size()> shift_symbol_flags_from(std::string_view symbols) {
    std::array<bool, SHIFT_SYMBOL_LIST.size()> flags{};
    for (std::size_t i = 0; i < SHIFT_SYMBOL_LIST.size(); ++i) {
        flags[i] = symbols.find(SHIFT_SYMBOL_LIST[i]) != std::string_view::npos;
    }
    return flags;
}

AutoEnglishConfig shift_symbol_record(const KeysPageState& s) {
    AutoEnglishConfig record;
    record.shift_symbols.clear();
    for (std::size_t i = 0; i < SHIFT_SYMBOL_LIST.size(); ++i) {
        if (s.shift_symbol_flags[i]) record.shift_symbols += SHIFT_SYMBOL_LIST[i];
    }
    record.punct_after_digit = s.punct_after_digit;
    record.shift_letter = s.shift_letter;
    record.shift_symbol = s.shift_symbol;
    return record;
}

KeysPageState keys_page_state_new() {
    KeysPageState s;
    const PagingConfig paging = get_paging();
    const WubiInputConfig wubi = get_wubi_input();
    const AutoEnglishConfig english = get_auto_english();
    s.full_half_method = static_cast<std::uint32_t>(get_full_half_method());
    s.punctuation_mode = static_cast<std::uint32_t>(get_punctuation_mode());
    s.arrow_keys_paging = paging.arrow_keys_paging;
    s.page_keys_paging = paging.page_keys_paging;
    s.minus_equal_paging = paging.minus_equal_paging;
    s.auto_commit_unique = wubi.auto_commit_unique;
    s.fifth_code_commit = wubi.fifth_code_commit;
    s.shift_symbol_flags = shift_symbol_flags_from(english.shift_symbols);
    s.punct_after_digit = english.punct_after_digit;
    s.shift_letter = english.shift_letter;
    s.shift_symbol = english.shift_symbol;
    return s;
}

void keys_page(KeysPageState& state) {
    switching_card();
    auto_english_card(state);
    full_half_card(state);
    paging_card(state);
    wubi_commit_card(state);
    word_making_card();
    punctuation_card(state);
}

}  // namespace zelm
