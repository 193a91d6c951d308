/*
 * Starts an X server for window tests, runs helper programs under a time limit, and reads or
 * clicks what a window under test shows. The server's display number reaches the constructor
 * through a log file that it polls, and the destructor ends the process that the constructor
 * started. The click helper makes two timed runs of xdotool, one to find the window and one to
 * click, passing the window's id between them through a file.
 */
#include "virtual_display.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/files.h"

namespace zelm::testing {

using namespace std::chrono_literals;

VirtualDisplay::VirtualDisplay(const std::filesystem::path& folder, int width, int height) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path log = folder / "xvfb.log";
    platform::SpawnOptions options;
    options.standard_error = platform::ChildStandardError::File;
    options.standard_error_file = log;
    // -displayfd 2: the server picks a free display and writes its number, on a line of its
    // own, to its standard error, which is the log file here.
    auto pid = platform::spawn_process(
        "/usr/bin/Xvfb",
        {"-displayfd", "2", "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
         "tcp", "-noreset"},
        options);
    // From here on a failure fills error_ and leaves display_ empty, which is what ok() tests.
    if (!pid) {
        error_ = "Xvfb 无法启动: " + pid.error();
        return;
    }
    pid_ = *pid;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = platform::read_file(log).value_or("");
        std::size_t start = 0;
        while (start < text.size()) {
            const auto end = text.find('\n', start);
            // A last line without its newline may be half written: "1" could still become "12". It
            // is left for the next round, which reads the whole log again.
            if (end == std::string::npos) break;
            const std::string line = text.substr(start, end - start);
            // Other server messages land in the same log, so only a line made up entirely of
            // digits counts: "99" gives ":99".
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                display_ = ":" + line;
                env_.set("DISPLAY", display_);
                return;
            }
            start = end + 1;
        }
        // A server that has ended will write no number, so the wait stops early and the log goes
        // into the error.
        if (!platform::process_running(pid_)) break;
        std::this_thread::sleep_for(20ms);
    }
    error_ = "Xvfb 没有报告显示号: " + platform::read_file(log).value_or("");
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_.value <= 0) return;
    if (platform::stop_process(pid_)) (void)platform::wait_process(pid_);
}

// None also stands for a program that could not be started or whose exit code could not be had.
std::optional<int> run_with_timeout(const std::filesystem::path& program, const std::vector<std::string>& args,
                                    const platform::SpawnOptions& options, double seconds) {
    auto pid = platform::spawn_process(program, args, options);
    if (!pid) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (platform::process_running(*pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    // Asked again because the loop also ends at the deadline; a program that finished just then
    // still gives its code.
    if (platform::process_running(*pid)) {
        (void)platform::kill_process(*pid);
        (void)platform::wait_process(*pid);
        return std::nullopt;
    }
    auto code = platform::wait_process(*pid);
    return code ? std::optional<int>(*code) : std::nullopt;
}

std::vector<ui::ProbeItem> read_probe(const std::filesystem::path& file) {
    std::vector<ui::ProbeItem> items;
    const std::string text = platform::read_file(file).value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) break;
        if (auto item = ui::ProbeItem::parse(std::string_view(text).substr(start, end - start))) items.push_back(*item);
        start = end + 1;
    }
    return items;
}

std::string click_through_x(const std::string& window_class, float x, float y, const std::filesystem::path& scratch,
                            const platform::SpawnOptions& options) {
    const std::filesystem::path xdotool = "/usr/bin/xdotool";
    const auto window_list = scratch / "windows.txt";
    // The shell is there for the redirection; exec puts xdotool in its process, so ending the run
    // at the timeout ends xdotool itself. With --sync the search waits for a window to appear.
    const auto searched = run_with_timeout(
        "/bin/sh", {"-c", "exec " + xdotool.string() + " search --sync --class " + window_class + " > '" + window_list.string() + "'"},
        options, 20);
    // An empty optional also compares unequal to 0, so a timeout takes this path too.
    if (searched != 0) return "xdotool found no window of class " + window_class;
    std::string window = platform::read_file(window_list).value_or("");
    window = window.substr(0, window.find('\n'));
    if (window.empty()) return "xdotool named no window of class " + window_class;
    const auto clicked = run_with_timeout(
        xdotool, {"mousemove", "--window", window, std::to_string(std::lround(x)), std::to_string(std::lround(y)), "click", "1"},
        options, 20);
    if (clicked != 0) return "xdotool could not click in window " + window;
    return {};
}

}  // namespace zelm::testing
