#include "candidate_window_link.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "config/accessors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "util/log.h"
#include "window_message.h"
#include "window_style.h"

namespace zelm {

// What a start of the window program needs. The link and every relaunch thread share it;
// the threads never touch the link itself.
struct CandidateWindowLink::Launcher {
    std::string pipe_name;
    std::filesystem::path program;
    std::function<void(std::string_view)> log;
    // The window program started last: the only server of the pipe the link writes to.
    std::atomic<long> window_pid{-1};
    // A start is under way: the new program may serve the pipe before its id is known.
    std::atomic<bool> launching{false};
};

namespace {

using platform::PipeFailure;

// Wrapping addition, as the window expects it at the edge of the 32-bit range.
std::int32_t offset(std::int32_t v, std::int32_t by) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + static_cast<std::uint32_t>(by));
}

void relaunch_helper_thread(std::shared_ptr<CandidateWindowLink::Launcher> launcher) {
    launch_candidate_helper(*launcher);
}

}  // namespace

void launch_candidate_helper(CandidateWindowLink::Launcher& launcher) {
    // Under way until this returns, whichever way it ends (a relaunch sets it already when
    // it is ordered).
    launcher.launching.store(true);
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false); }
    } done{launcher.launching};
    const std::filesystem::path& program = launcher.program;
    if (!platform::is_regular_file(program)) {
        launcher.log("候选窗 helper 缺失: " + program.string());
        return;
    }
    // Stale windows of an earlier server hold on to their own pipes; only copies of this
    // very file that run as this user are ended, never a program of the same name
    // elsewhere or another user's.
    (void)platform::end_processes_by_path(program);
    auto pid = platform::spawn_detached(program, {launcher.pipe_name});
    if (pid) launcher.window_pid.store(pid->value);
    if (!pid) {
        launcher.log("候选窗 helper 启动失败: " + pid.error());
        return;
    }
    launcher.log("候选窗 helper 已启动 pipe=" + launcher.pipe_name);
}

std::unique_ptr<CandidateWindowLink> CandidateWindowLink::start(WindowLinkOptions options) {
    auto launcher = std::make_shared<Launcher>();
    launcher->pipe_name = options.pipe_name.empty()
                              ? "zelm-candidate-" + std::to_string(platform::current_process_id())
                              : std::move(options.pipe_name);
    launcher->program = options.program.empty() ? platform::program_file("zelm-candidate") : std::move(options.program);
    launcher->log = options.log ? std::move(options.log)
                                : [](std::string_view text) { log_line("[zelm-server] ", text); };
    auto position = options.position ? std::move(options.position) : [] { return WindowPoint{}; };
    std::unique_ptr<CandidateWindowLink> link(new CandidateWindowLink(launcher, std::move(position)));
    launch_candidate_helper(*launcher);
    return link;
}

CandidateWindowLink::CandidateWindowLink(std::shared_ptr<Launcher> launcher, std::function<WindowPoint()> position)
    : launcher_(std::move(launcher)), position_(std::move(position)), last_relaunch_(platform::monotonic_now()) {}

CandidateWindowLink::~CandidateWindowLink() = default;

const std::string& CandidateWindowLink::pipe_name() const { return launcher_->pipe_name; }

long CandidateWindowLink::window_pid() const { return launcher_->window_pid.load(); }

bool CandidateWindowLink::connect() {
    // Non-blocking: a window whose queue of waiting clients is full fails at once.
    auto channel = platform::connect_pipe(launcher_->pipe_name, platform::ConnectOptions{.timeout_ms = 0, .nonblocking = true});
    if (!channel) {
        connect_failed(channel.error().text);
        return false;
    }
    // The platform has already turned away another user's server. A process of our own
    // user that is not the window we started (it took the name first, or an old window
    // still holds it) would read every composition: it gets nothing.
    const long peer = channel->peer().pid;
    const bool launching = launcher_->launching.load();
    const long ours = launcher_->window_pid.load();
    if (peer != ours) {
        channel->close();
        if (launching) {
            // Most likely the window just started, its id not yet noted: try again later.
            connect_failed("候选窗程序正在启动");
            return false;
        }
        std::string why = "管道的服务端 (pid " + std::to_string(peer) + ") 不是本服务启动的候选窗 (pid " +
                          std::to_string(ours) + ")";
        if (!stranger_logged_) {
            stranger_logged_ = true;
            launcher_->log("候选窗管道拒绝连接: " + why);
        }
        connect_failed(why);
        return false;
    }
    connection_ = std::move(*channel);
    launcher_->log("候选窗管道已连接 " + launcher_->pipe_name);
    helper_seen_ = true;
    ever_connected_ = true;
    // A new window shows nothing yet: the next update is always written.
    last_sent_.reset();
    return true;
}

void CandidateWindowLink::connect_failed(const std::string& why) {
    if (!connect_failure_logged_) {
        connect_failure_logged_ = true;
        launcher_->log("候选窗管道连接失败 " + why);
    }
    // At most one start per RELAUNCH_INTERVAL. A program that was connected since the last
    // start has gone: it is started again. One started since then that never came up is
    // started again only once it has ended (it failed to start, or died at once) and only
    // when a window of this link was ever connected: a start still under way, or a program
    // still coming up, is never ended by the next key, and a window that never worked (the
    // wrong file in the program folder) is not started over and over.
    const auto now = platform::monotonic_now();
    if (now - last_relaunch_ <= RELAUNCH_INTERVAL) return;
    if (!helper_seen_) {
        const long pid = launcher_->window_pid.load();
        const bool still_starting =
            launcher_->launching.load() || (pid > 0 && platform::process_running(platform::ProcessId{pid}));
        if (!ever_connected_ || still_starting) return;
    }
    launcher_->log("候选窗 helper 似已退出，重新拉起");
    last_relaunch_ = now;
    helper_seen_ = false;
    // Under way from now on, before the thread runs: the next failed send must not order
    // another start meanwhile.
    launcher_->launching.store(true);
    try {
        std::thread(relaunch_helper_thread, launcher_).detach();
    } catch (const std::system_error& e) {
        launcher_->launching.store(false);
        launcher_->log(std::string("无法启动候选窗重启线程: ") + e.what());
    }
}

bool CandidateWindowLink::send(std::string_view bytes) {
    if (!connection_.is_open() && !connect()) return false;
    if (connection_.send(bytes)) return true;
    // Gone, or not reading (its pipe is full): the message is dropped and the link let go;
    // the next send connects again.
    connection_.close();
    return false;
}

void CandidateWindowLink::update(std::string_view input, const std::vector<DisplayRow>& rows,
                                 std::uint64_t active_row, bool rare_font_hint, const std::optional<std::string>& hint) {
    last_update_ = LastUpdate{std::string(input), rows, active_row, rare_font_hint, hint};
    render(*last_update_);
}

std::string encode_update(const LastUpdate& u, WindowPoint at) {
    UpdateMessage m;
    m.rows.reserve(u.rows.size());
    const std::int32_t candidate_count = get_candidate_count();
    for (std::size_t j = 0; j < u.rows.size(); ++j) {
        m.rows.push_back(WindowRow{u.rows[j].candidates, u.rows[j].label,
                                   row_tabs(u.rows.size(), candidate_count, u.active_row, j)});
    }
    m.input = u.input;
    m.x = at.x;
    m.y = at.y;
    m.style = make_window_style(current_style_settings());
    m.active_row = u.active_row;
    m.rare_font_hint = u.rare_font_hint;
    m.hint = u.hint;
    return encode_window_message(m);
}

void CandidateWindowLink::render(const LastUpdate& u) {
    std::string json = encode_update(u, position_());
    if (last_sent_ && *last_sent_ == json) return;
    if (send(json)) last_sent_ = std::move(json);
}

void CandidateWindowLink::hide() {
    last_update_.reset();
    if (!last_sent_) return;
    // A failed hide leaves the window counted as shown, so the next hide tries again.
    if (send(HIDE_JSON)) last_sent_.reset();
}

void CandidateWindowLink::move() {
    if (!last_sent_ || !last_update_) return;
    // Rendered anew: the current position and the current settings. Nothing changed,
    // nothing is written.
    render(*last_update_);
}

void CandidateWindowLink::show_status_hint(std::string_view text) {
    const WindowPoint at = position_();
    (void)send(encode_window_message(
        StatusMessage{std::string(text), offset(at.x, STATUS_HINT_DX), offset(at.y, STATUS_HINT_DY), STATUS_HINT_COLOR}));
}

}  // namespace zelm
