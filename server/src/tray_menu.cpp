/*
 * Builds the menu text line by line from a MenuState and starts the preferences program.
 * TRAY_MODES decides both the order of the mode items and which modes can appear, while the
 * enabled list only filters it. Mode names are worked out at each call, since two of them depend
 * on the configuration.
 */
#include "tray_menu.h"

#include <algorithm>

#include "config/accessors.h"
#include "pinyin/shuangpin.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "util/log.h"

namespace zelm {
namespace {

// Full width switched on gives "menu.item=41001||● 全角". Nothing is escaped, so a text must not
// contain a line break.
void add_item(std::string& out, std::uint32_t number, std::string_view flag, std::string_view text) {
    out += "menu.item=";
    out += std::to_string(number);
    out += '|';
    out += flag;
    out += '|';
    out += text;
    out += '\n';
}

void add_separator(std::string& out) { add_item(out, 0, "-", ""); }

}  // namespace

// The view points into the constant table, so it stays valid after the call.
std::optional<std::string_view> tray_mode_key(std::int32_t mode) {
    for (const TrayMode& m : TRAY_MODES) {
        if (m.mode == mode) return m.key;
    }
    return std::nullopt;
}

std::string mode_display_name(std::int32_t mode) {
    switch (mode) {
    case 0: return "五笔86";
    case 1: return "五笔98";
    case 2: return "五笔86+98";
    case 3: return "拼音";
    case 4:
        return "双拼(" + std::string(shuangpin_scheme_name(shuangpin_kind_from_index(get_shuangpin_scheme()))) + ")";
    case 5: return get_mixed_mode_primary() == MixedModePrimary::Pinyin ? "拼音五笔混合" : "五笔拼音混合";
    // A number outside 0 to 5 gives an empty name, not an error.
    default: return {};
    }
}

std::string menu_text(const MenuState& s) {
    std::string out = "action=menu\n";
    // The text shows the present mode, while the number asks for the other one.
    if (s.ascii_mode) {
        add_item(out, TRAY_ENGLISH_TO_CHINESE, "", "○ 英文");
    } else {
        add_item(out, TRAY_CHINESE_TO_ENGLISH, "", "● 中文");
    }
    add_item(out, TRAY_FULL_WIDTH, "", s.full_width ? "● 全角" : "○ 半角");
    add_item(out, TRAY_NAME_MODE, "", s.name_mode ? "● 人名模式" : "○ 人名模式");
    add_item(out, TRAY_OUTPUT_SCRIPT, "", s.output_traditional ? "● 繁体输出" : "○ 简体输出");
    add_separator(out);
    for (const TrayMode& m : TRAY_MODES) {
        if (std::find(s.enabled_modes.begin(), s.enabled_modes.end(), m.key) == s.enabled_modes.end()) continue;
        // Mode 3 gets number 41103. With input mode 2 in force no item carries "c", because that
        // mode is not in the table.
        add_item(out, TRAY_MODE_BASE + static_cast<std::uint32_t>(m.mode), m.mode == s.input_mode ? "c" : "",
                 mode_display_name(m.mode));
    }
    add_separator(out);
    add_item(out, TRAY_DICTIONARIES, "", "词库管理...");
    add_item(out, TRAY_PREFERENCES, "", "偏好设置...");
    add_separator(out);
    add_item(out, 0, "g", "泽岚 v" + std::string(PROGRAM_VERSION));
    out += ".\n";
    return out;
}

void open_prefs(const std::vector<std::string>& args) {
    // The file is not looked for first: a missing program fails to start and is logged.
    const auto program = platform::program_file("zelm-prefs");
    // Only a failed start is seen here; what the program does afterwards is not followed.
    if (auto pid = platform::spawn_detached(program, args); !pid) {
        log_line("[zelm-server] ", "zelm-prefs 拉起失败: " + pid.error());
        return;
    }
    log_line("[zelm-server] ", "拉起 " + program.string());
}

}  // namespace zelm
