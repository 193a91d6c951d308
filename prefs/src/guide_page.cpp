#include "guide_page.h"

#include <array>
#include <initializer_list>
#include <string_view>

#include "platform/opener.h"
#include "sync/server_address.h"
#include "ui/blocks.h"
#include "ui/widgets.h"

namespace zelm {
namespace {

// A row of key caps, read from left to right. The row's content is laid out from its
// right edge, so the last cap is added first.
void key_row(ui::SectionBody& body, std::string_view label, std::string_view hint,
             std::initializer_list<std::string_view> caps) {
    ui::section_row(body, label, hint, [&] {
        for (auto it = caps.end(); it != caps.begin();) ui::key_cap(*--it);
    });
}

void switching_card() {
    ui::card_section("切换", [](ui::SectionBody& body) {
        key_row(body, "切换到泽岚", "系统快捷键；也可以点任务栏的输入法图标", {"Win + 空格"});
        key_row(body, "中文 / 英文", "单击 Shift，不与其他键同按", {"Shift"});
        key_row(body, "中文 / 英文", "也可以用，与 Shift 效果相同", {"Ctrl + 空格"});
        key_row(body, "切到英文打大写", "中文状态下按；不会自动切回，单击 Shift 回到中文", {"Shift + 字母"});
        key_row(body, "切到英文打符号", "~ ! @ ( ) 等出半角；「按键与标点」里可逐个去掉", {"Shift + 符号"});
        key_row(body, "全角 / 半角", "", {"Shift + 空格"});
        key_row(body, "切换输入模式", "依次是五笔 98、五笔 86、全拼、混打，只切已启用的模式；打字时按不切",
                {"Control + 1 ~ 4"});
        key_row(body, "人名模式", "拼音输入时人名排在前面", {"Control + Shift + R"});
    });
}

void typing_card() {
    ui::card_section("打字", [](ui::SectionBody& body) {
        key_row(body, "上屏首选", "拼音整句时上屏整句", {"空格"});
        key_row(body, "选择候选", "0 是第 10 个", {"1 ~ 9", "0"});
        key_row(body, "翻页", "[ ] 始终可用，其余可在「按键与标点」里关掉", {"- =", "[ ]", "↑ ↓", "PageUp / PageDown"});
        key_row(body, "切换候选排", "在多排候选之间切换", {"Tab", "`"});
        key_row(body, "编码原样上屏", "输入的字母不转中文，直接上屏；没有候选时按空格也一样", {"Enter"});
        key_row(body, "清空输入", "", {"Esc"});
        ui::text_row(body, "数字后的标点",
                     "数字后面紧跟的 . , : 保持英文、不切输入状态：3.14、1,000、10:30；「按键与标点」里可关掉");
    });
}

void wubi_words_card() {
    ui::card_section("五笔造词与调序", [](ui::SectionBody& body) {
        key_row(body, "手动造词", "刚上屏后按，取最近上屏的字\n← → 增减字数，回车确认，Esc 取消", {"Control + ="});
        key_row(body, "提到首位", "打字出候选时按，把这个候选排到第一", {"Control + 数字"});
        key_row(body, "删掉造的词", "打字出候选时按；码表里的词删不掉，只清掉使用记录", {"Control + Shift + 数字"});
        ui::text_row(body, "自动造词",
                     "逐字打出的字会自动连成词：按词组编码打出来选一次，以后就能直接打；打出码表里已有的词时，"
                     "候选窗底部会提示它的编码");
    });
}

void modes_card() {
    ui::card_section("输入模式", [](ui::SectionBody& body) {
        ui::text_row(body, "混打（默认）", "五笔和拼音同时出候选、分排显示，不会拆的字直接打拼音");
        ui::text_row(body, "五笔 86 / 98", "1 ~ 4 码出字；开了编码提示，候选旁显示剩余编码，方便学习");
        ui::text_row(body, "拼音整句", "连续输入整句拼音自动分词，空格上屏整句");
        ui::text_row(body, "双拼", "2 键一个音节；内置小鹤（默认）、搜狗、自然码、微软、智能 ABC、紫光、拼音加加，也可自定义");
    });
}

struct Question {
    std::string_view question;
    std::string_view answer;
    std::string_view button;
    Tab target;
};

constexpr std::array<Question, 4> QUESTIONS = {{
    {"生僻字显示成方块", "下载生僻字字体后就能正常显示", "去下载", Tab::Fonts},
    {"候选太多、太少或字太小", "每页候选数、排数和字号都可以调", "去调整", Tab::Appearance},
    {"想让选过的词排在前面", "打开词频学习，还可以设置衰减", "去设置", Tab::Frequency},
    {"多台电脑用同一份词频", "登录账号后自动同步，也能导出备份", "去设置", Tab::Sync},
}};

void questions_card(Tab& current_tab) {
    ui::card_section("常见问题", [&](ui::SectionBody& body) {
        for (std::size_t i = 0; i < QUESTIONS.size(); ++i) {
            const Question& q = QUESTIONS[i];
            ui::section_row(body, q.question, q.answer, [&] {
                // Two rows say 去设置: the row's number keeps their buttons apart.
                if (ui::button(q.button, {ui::ButtonLook::Plain, false, "faq-" + std::to_string(i)})) {
                    current_tab = q.target;
                }
            });
        }
        ui::text_row(body, "找不到泽岚输入法", "在「设置 → 时间和语言 → 语言」的中文「选项」里添加键盘「泽岚输入法」");
    });
}

void web_guide_card() {
    ui::card_section("", [](ui::SectionBody& body) {
        ui::section_row(body, "完整使用指南", "官网上有图文版", [] {
            if (ui::button("打开官网", {ui::ButtonLook::Plain, false, "open-web-guide"})) platform::open_url(guide_url());
        });
    });
}

}  // namespace

std::string guide_url() { return product_site_url() + "/#guide"; }

void guide_page(Tab& current_tab) {
    switching_card();
    typing_card();
    wubi_words_card();
    modes_card();
    questions_card(current_tab);
    web_guide_card();
}

}  // namespace zelm
