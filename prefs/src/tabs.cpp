/*
 * Holds the fixed tables behind the window's pages and turns a command line into the page to open
 * on. first_tab takes the value after "--tab" and looks it up through tab_from_name; Tab::Scheme
 * stands in whenever that yields nothing. The tables are constant, and neither function keeps
 * state between calls.
 */
#include "tabs.h"

namespace zelm {

// Rows must stand in the order of Tab, because tab_meta uses the enum value as the index:
// Tab::Fuzzy is 2 and gets the third row.
const std::array<TabMeta, TAB_COUNT> TAB_META = {{
    {"输入方案", "选择启用的输入法和默认方案", "方", rgb(0x3B82F6)},
    {"按键与标点", "中英切换、自动用英文、全半角、翻页键与标点", "键", rgb(0x64748B)},
    {"模糊音", "分不清的读音按同一个音处理", "音", rgb(0xF59E0B)},
    {"候选窗外观", "主题、字号与候选窗的显示内容", "色", rgb(0xA855F7)},
    {"排序与多排", "候选的先后顺序与多排展开", "序", rgb(0x14B8A6)},
    {"词频学习", "按你的选词习惯调整候选顺序", "学", rgb(0x22C55E)},
    {"词库", "内置词库与云端专业词库", "库", rgb(0x6366F1)},
    {"生僻字字体", "显示 CJK 扩展区的生僻字", "字", rgb(0xEF4444)},
    {"同步与备份", "多台电脑同步词频，导出导入备份", "云", rgb(0x0EA5E9)},
    {"预热", "启动后提前把常用数据读进内存", "速", rgb(0xF97316)},
    {"使用说明", "快捷键、输入模式与常见问题", "说", rgb(0xEC4899)},
    {"关于", "版本与更新", "岚", rgb(0x2563EB)},
}};

namespace {
// TAB_GROUPS keeps spans over these arrays, so they need static lifetime. Together the four list
// each Tab once: 3 + 2 + 5 + 2 = 12.
constexpr Tab INPUT_GROUP[] = {Tab::Scheme, Tab::Keys, Tab::Fuzzy};
constexpr Tab CANDIDATE_GROUP[] = {Tab::Appearance, Tab::Ranking};
constexpr Tab DATA_GROUP[] = {Tab::Frequency, Tab::Dict, Tab::Fonts, Tab::Sync, Tab::Preheat};
constexpr Tab HELP_GROUP[] = {Tab::Guide, Tab::About};

struct TabName {
    std::string_view name;
    Tab tab;
};
constexpr TabName TAB_NAMES[] = {
    {"scheme", Tab::Scheme},         {"basic", Tab::Scheme},        {"keys", Tab::Keys},
    {"input", Tab::Keys},            {"fuzzy", Tab::Fuzzy},         {"advanced", Tab::Fuzzy},
    {"appearance", Tab::Appearance}, {"ranking", Tab::Ranking},     {"frequency", Tab::Frequency},
    {"dict", Tab::Dict},             {"fonts", Tab::Fonts},         {"sync", Tab::Sync},
    {"preheat", Tab::Preheat},       {"help", Tab::Guide},          {"guide", Tab::Guide},
    {"about", Tab::About},
};
}  // namespace

const std::array<TabGroup, 4> TAB_GROUPS = {{
    {"输入", INPUT_GROUP},
    {"候选", CANDIDATE_GROUP},
    {"数据", DATA_GROUP},
    {"", HELP_GROUP},
}};

std::optional<Tab> tab_from_name(std::string_view name) {
    for (const auto& entry : TAB_NAMES) {
        if (entry.name == name) return entry.tab;
    }
    return std::nullopt;
}

Tab first_tab(std::span<const std::string> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--tab") continue;
        if (i + 1 >= args.size()) return Tab::Scheme;
        // The first "--tab" decides alone: with "--tab nosuch --tab about" the lookup fails and
        // Scheme opens.
        return tab_from_name(args[i + 1]).value_or(Tab::Scheme);
    }
    return Tab::Scheme;
}

}  // namespace zelm
