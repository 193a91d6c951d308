/*
 * Loads the configuration, then gives the shell a factory for the window object, which builds the
 * application once the toolkit context exists. A configuration failure is logged and the window
 * still opens; a shell failure ends with status 1.
 */
#include "prefs_main.h"

#include <cstdlib>
#include <optional>

#include "config/manager.h"
#include "imgui.h"
#include "prefs_app.h"
#include "prefs_data/store_frame.h"
#include "shell/window_shell.h"
#include "ui/context.h"
#include "ui/probe.h"
#include "util/log.h"

namespace zelm {

namespace {

// The application in the shell: its own state beside the toolkit's, and PrefsApp.
class PrefsWindow final : public ShellApp {
public:
    explicit PrefsWindow(std::span<const std::string> args) {
        // Attached first because prefs_app_new needs it. The probe is also enabled before any page
        // state is built; an unset or empty variable leaves it off.
        ui::attach_context(context_);
        if (const char* probe = std::getenv("ZELM_PREFS_PROBE"); probe != nullptr && *probe != '\0') {
            ui::enable_probe(std::filesystem::path(probe));
        }
        app_ = prefs_app_new(args);
    }
    void update(ShellFrame& frame) override { prefs_app_update(*app_, frame); }

private:
    // Declared before app_, so it is destroyed after it.
    ui::Context context_;
    std::unique_ptr<PrefsApp> app_;
};

}  // namespace

int prefs_main(std::span<const std::string> args) {
    const std::filesystem::path data_dir = get_data_dir();
    if (auto initialised = config::init(data_dir); !initialised) {
        log_line("[zelm-prefs] ", "配置初始化失败: " + initialised.error());
    }
    WindowOptions options;
    options.app_name = "zelm-prefs";
    options.title = "泽岚输入法 - 偏好设置";
    auto run = run_window_shell(options, [&] { return std::make_unique<PrefsWindow>(args); });
    if (!run) {
        log_line("[zelm-prefs] ", "无法打开窗口: " + run.error());
        return 1;
    }
    return 0;
}

}  // namespace zelm
