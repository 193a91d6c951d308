#include "status_file.h"

#include "json/writer.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace zelm::updater {

UpdateContext new_update_context(const std::filesystem::path& install_dir) {
    UpdateContext ctx;
    ctx.install_dir = install_dir;
    ctx.update_dir = install_dir / "update";
    return ctx;
}

std::string_view phase_text(UpdatePhase phase) {
    switch (phase) {
        case UpdatePhase::Checking: return "checking";
        case UpdatePhase::UpToDate: return "uptodate";
        case UpdatePhase::Downloading: return "downloading";
        case UpdatePhase::Verifying: return "verifying";
        case UpdatePhase::Installing: return "installing";
        case UpdatePhase::Done: return "done";
        case UpdatePhase::Failed: return "failed";
    }
    return "";
}

std::string_view phase_message(UpdatePhase phase) {
    switch (phase) {
        case UpdatePhase::Checking: return "正在检查新版本";
        case UpdatePhase::UpToDate: return "已是最新版本";
        case UpdatePhase::Downloading: return "正在下载";
        case UpdatePhase::Verifying: return "正在校验";
        case UpdatePhase::Installing: return "正在安装";
        case UpdatePhase::Done: return "已升级";
        case UpdatePhase::Failed: return "";
    }
    return "";
}

std::string encode_status(const Status& status) {
    json::Writer writer(json::Layout::Compact);
    write_status(status, writer);
    return writer.take();
}

std::string log_line(const Status& status) {
    std::string line = std::to_string(status.updated_at);
    for (std::string_view part : {std::string_view(status.phase), std::string_view(status.message),
                                  std::string_view(status.version)}) {
        line += ' ';
        line += part;
    }
    line += '\n';
    return line;
}

void write_status(UpdateContext& ctx, std::string_view phase, std::string_view message, std::uint64_t done,
                  std::uint64_t total) {
    // One reading of the clock for the record and its log line.
    const Status status{std::string(phase), std::string(message), ctx.version, done, total, platform::unix_now_secs()};
    // The platform's replace writes a temporary file of its own beside status.json, created
    // afresh (never through a link planted there), flushed, then renamed over it; when that
    // fails, status.json keeps the previous record.
    (void)platform::replace_file(ctx.update_dir / STATUS_FILE, encode_status(status));

    if (phase == ctx.last_logged_phase) return;
    // Stored before the line is tried: a line that cannot be written is not tried again
    // for the same phase.
    ctx.last_logged_phase = std::string(phase);
    const auto log = ctx.update_dir / LOG_FILE;
    if (auto size = platform::file_size(log); size && *size > LOG_ROTATE_BYTES) {
        (void)platform::rename_replace(log, ctx.update_dir / OLD_LOG_FILE);
    }
    (void)platform::append_to_file(log, log_line(status));
}

}  // namespace zelm::updater
