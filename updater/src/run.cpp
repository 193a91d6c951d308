#include "run.h"

#include <optional>
#include <thread>

#include "manifest.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/private_folder.h"
#include "platform/process.h"
#include "platform/program_file.h"
#include "platform/sha256.h"
#include "platform/signature_checker.h"
#include "signature.h"
#include "status_file.h"
#include "sync/release_manifest.h"
#include "sync/server_address.h"
#include "util/utf8.h"

namespace zelm::updater {
namespace {

namespace http = platform::http;

// The maker's signer: its company name, its country and its registration number, each one
// of the parts of the installer's signer subject.
const std::vector<std::string> SIGNER_SUBJECT_PARTS = {"CN=Zelm Input Method Technology Ltd", "C=CN",
                                                       "SERIALNUMBER=911101085A"};

// An HTTP failure as the run's messages give it: a refused status names the address that
// answered it (and the one first asked when redirects led there); any other failure is the
// client's own description.
std::string http_failure_text(const http::Failure& f, const std::string& first_url) {
    if (f.kind == http::FailureKind::Status && f.status >= 400) {
        std::string text = f.url + ": status code " + std::to_string(f.status);
        if (f.redirects > 0) text += " (redirected from " + first_url + ")";
        return text;
    }
    return f.text;
}

http::Request request_for(const std::string& url, const http::Timeouts& timeouts, int max_redirects) {
    http::Request r;
    r.url = url;
    r.timeouts = timeouts;
    r.max_redirects = max_redirects;  // the client asks for gzip and decodes it by itself
    return r;
}

// The run's steps from the manifest to the choice of the release; the installer item and
// the release's version, or success without anything to do.
struct Offer {
    std::string version;
    Item item;
};

Result<std::optional<Offer>> check(UpdateContext& ctx, const RunSettings& settings) {
    write_status(ctx, phase_text(UpdatePhase::Checking), phase_message(UpdatePhase::Checking), 0, 0);

    const std::string url = settings.manifest_url + "?t=" + std::to_string(platform::unix_now_secs());
    http::Request request = request_for(url, settings.manifest_timeouts, settings.max_redirects);
    request.max_body_bytes = settings.max_manifest_bytes;
    auto response = http::send(request);
    if (!response) return fail("读取更新清单失败：" + http_failure_text(response.error(), url));

    auto manifest = read_manifest(utf8::to_valid_by_sequence(response->body));
    if (!manifest) return fail("更新清单格式不对");
    const Release& release = choose_release(*manifest);
    if (!release.downloads.exe) return fail("更新清单里没有 Windows 安装包");
    Item item = *release.downloads.exe;
    item.checksum = std::string(strip_checksum_prefix(item.checksum));
    if (!is_valid_version_text(release.version)) return fail("更新清单格式不对");
    if (!is_valid_installer_address(item.url, settings.download_prefix)) return fail("下载地址不是官方地址");
    if (!is_valid_checksum_text(item.checksum)) return fail("更新清单缺少校验和");

    if (version_order(release.version, CURRENT_VERSION) <= 0) {
        ctx.version = std::string(CURRENT_VERSION);
        write_status(ctx, phase_text(UpdatePhase::UpToDate), phase_message(UpdatePhase::UpToDate), 0, 0);
        return std::nullopt;
    }
    return Offer{release.version, std::move(item)};
}

// Downloads the installer into a fresh file, then seals it: from here on it is only read,
// and started, through the one read-only descriptor.
Result<platform::ProgramFile> download(UpdateContext& ctx, const RunSettings& settings, const Offer& offer,
                                       const std::filesystem::path& installer) {
    const std::uint64_t total = offer.item.size;
    write_status(ctx, phase_text(UpdatePhase::Downloading), phase_message(UpdatePhase::Downloading), 0, total);

    http::Request request = request_for(offer.item.url, settings.download_timeouts, settings.max_redirects);
    request.max_body_bytes = UINT64_MAX;  // an installer's size is not limited
    // Only the manifest's address is held to the official prefix; the download server may
    // send the request on to a mirror. Nothing of ours travels with it, and a redirect from
    // https to http is still refused.
    request.allow_cross_origin_redirects = true;

    std::optional<platform::ProgramFile> file;
    std::string save_error;
    std::uint64_t received = 0;
    auto last_progress = platform::monotonic_now();
    auto on_head = [&](const http::ResponseHead&) {
        auto created = platform::ProgramFile::create(installer);
        if (!created) {
            save_error = created.error();
            return false;
        }
        file.emplace(std::move(*created));
        return true;
    };
    auto on_body = [&](std::string_view bytes) {
        if (auto written = file->write(bytes); !written) {
            save_error = written.error();
            return false;
        }
        received += bytes.size();
        const auto now = platform::monotonic_now();
        if (now - last_progress >= settings.progress_interval) {
            last_progress = now;
            write_status(ctx, phase_text(UpdatePhase::Downloading), phase_message(UpdatePhase::Downloading), received,
                         total);
        }
        return true;
    };
    auto head = http::send_streaming(request, on_head, on_body);
    if (!save_error.empty()) return fail("保存安装包失败：" + save_error);
    if (!head) return fail("下载失败：" + http_failure_text(head.error(), offer.item.url));
    if (!file) return fail("保存安装包失败：没有收到安装包");
    if (auto sealed = file->seal(); !sealed) return fail("保存安装包失败：" + sealed.error());
    return std::move(*file);
}

// The digest and the signature, both read through the sealed descriptor: what passes here
// is exactly what is started.
Result<void> verify(UpdateContext& ctx, const RunSettings& settings, const Offer& offer,
                    const platform::ProgramFile& file) {
    write_status(ctx, phase_text(UpdatePhase::Verifying), phase_message(UpdatePhase::Verifying), 0, 0);

    platform::Sha256 digest;
    if (auto read = file.read_all([&](std::string_view bytes) { digest.update(bytes); }); !read) {
        return fail("保存安装包失败：" + read.error());
    }
    if (digest.finish_hex() != offer.item.checksum) return fail("安装包校验和不对");

    platform::SpawnOptions options;
    options.standard_input = platform::ChildStandardInput::Null;
    options.standard_error = platform::ChildStandardError::Null;
    options.environment.push_back({"ZELM_SETUP", file.path_for_children()});
    options.no_console_window = true;
    auto checked = platform::run_capturing_output(settings.checker_program, settings.checker_args, options);
    if (!checked) return fail("无法校验安装包签名：" + checked.error());
    // Its exit code is not looked at: the line says everything.
    return judge_signature_output(checked->standard_output, settings.signer_parts, offer.version);
}

Result<void> install(UpdateContext& ctx, const RunSettings& settings, const platform::ProgramFile& file,
                     const std::filesystem::path& temp_folder) {
    write_status(ctx, phase_text(UpdatePhase::Installing), phase_message(UpdatePhase::Installing), 0, 0);
    // The installer's own temporary folder, as private as the folder it lies in.
    if (auto made = platform::create_private_folder(temp_folder); !made) return fail("安装失败：" + made.error());

    platform::SpawnOptions options;
    const std::string temp = platform::path_to_utf8(temp_folder);
    options.environment = {{"TMP", temp}, {"TEMP", temp}};
    // The silent installer reads the rest of its command line after "/D=" as the folder,
    // spaces and all, and takes a quoted one for another folder: it goes last, unquoted.
    options.raw_last_argument = "/D=" + platform::path_to_utf8(ctx.install_dir);
    auto started = file.spawn({"/S"}, options);
    if (!started) return fail("无法运行安装程序：" + started.error());

    const auto deadline = platform::monotonic_now() + settings.installer_timeout;
    for (;;) {
        auto ended = platform::poll_process(*started);
        if (!ended) return fail("安装失败：" + ended.error());
        if (*ended) {
            if (**ended != 0) return fail("安装失败（返回 " + std::to_string(**ended) + "）");
            return {};
        }
        if (platform::monotonic_now() >= deadline) {
            // Ended at once; what it started itself is left alone, and it is not waited for.
            (void)platform::kill_process(*started);
            return fail("安装超时");
        }
        std::this_thread::sleep_for(settings.installer_poll);
    }
}

}  // namespace

Result<RunSettings> production_settings() {
    auto checker = platform::signature_checker_command(SIGNATURE_SCRIPT);
    if (!checker) return fail(checker.error());
    RunSettings s;
    // The built-in addresses, never one from the environment: a service must not be told
    // where to fetch the programs it runs.
    s.manifest_url = built_in_update_base_url() + "/releases/manifest.json";
    s.download_prefix = official_download_prefix();
    s.signer_parts = SIGNER_SUBJECT_PARTS;
    s.checker_program = std::move(checker->program);
    s.checker_args = std::move(checker->args);
    return s;
}

Result<void> run_update(UpdateContext& ctx, const RunSettings& settings) {
    // The download is started as the service's own user: a folder someone else may write
    // in could swap it between the checks and the start.
    if (auto ours = platform::check_private_folder(ctx.update_dir); !ours) return fail("更新文件夹不安全：" + ours.error());

    auto offer = check(ctx, settings);
    if (!offer) return fail(offer.error());
    if (!*offer) return {};

    ctx.version = (*offer)->version;
    const auto installer = ctx.update_dir / INSTALLER_FILE;
    const auto temp_folder = ctx.update_dir / INSTALLER_TEMP_FOLDER;
    Result<void> outcome = [&]() -> Result<void> {
        auto file = download(ctx, settings, **offer, installer);
        if (!file) return fail(file.error());
        if (auto verified = verify(ctx, settings, **offer, *file); !verified) return verified;
        if (auto installed = install(ctx, settings, *file, temp_folder); !installed) return installed;
        write_status(ctx, phase_text(UpdatePhase::Done), phase_message(UpdatePhase::Done), 0, 0);
        return {};
    }();
    // Every way out from the download on leaves update/ as it was found.
    (void)platform::remove_all(installer);
    (void)platform::remove_all(temp_folder);
    return outcome;
}

}  // namespace zelm::updater
