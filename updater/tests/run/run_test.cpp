// Whole update runs: the records and log of a success, the installer's exact start, each
// failure with its text, and what every run leaves in update/.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "run_fixture.h"
#include "support/system_texts.h"

namespace zelm::testing {
namespace {

std::vector<std::string> record_lines(const fs::path& record) {
    std::vector<std::string> lines;
    const std::string text = signing::read_bytes(record);
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    return lines;
}

TEST_F(UpdateRunTest, ANewerReleaseIsDownloadedCheckedAndInstalledSilently) {
    const std::string installer = keys_->signed_installer("1.0.10");
    publish("1.0.10", installer);
    const auto before = platform::unix_now_secs();
    auto outcome = run();
    ASSERT_TRUE(outcome) << outcome.error();

    const auto last = status();
    // updated_at is compared with itself, since its value can't be known beforehand; the next
    // check bounds it from below instead.
    EXPECT_EQ(last, (updater::Status{"done", "已升级", "1.0.10", 0, 0, last.updated_at}));
    EXPECT_GE(last.updated_at, before);
    // The first line ends in a space because the version is still empty while the manifest is
    // being read. log_lines cuts only up to the first space, which removes the time and keeps the
    // rest.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"checking 正在检查新版本 ", "downloading 正在下载 1.0.10",
                                                     "verifying 正在校验 1.0.10", "installing 正在安装 1.0.10",
                                                     "done 已升级 1.0.10"}));
    // "/D=<folder>" last and whole, the space in the folder's name included; its own
    // temporary folder in TMP and TEMP.
    const auto lines = record_lines(record());
    ASSERT_EQ(lines.size(), 5u) << signing::read_bytes(record());
    EXPECT_EQ(lines[1], "arg /S");
    EXPECT_EQ(lines[2], "arg /D=" + ctx_.install_dir.string());
    EXPECT_EQ(lines[3], "TMP " + (ctx_.update_dir / "tmp").string());
    EXPECT_EQ(lines[4], "TEMP " + (ctx_.update_dir / "tmp").string());
    EXPECT_TRUE(left_in_update().empty());

    // The manifest is asked for afresh each time ("?t=" and the time).
    const auto log = server_->requests();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].path, "/releases/manifest.json");
    EXPECT_TRUE(log[0].query.starts_with("t=")) << log[0].query;
    // The search starts at index 2, just past "t=", so anything but digits in the rest of the
    // query fails.
    EXPECT_EQ(log[0].query.find_first_not_of("0123456789", 2), std::string::npos) << log[0].query;
    EXPECT_EQ(log[1].path, "/download/ZelmIME-Setup-1.0.10.exe");
}

TEST_F(UpdateRunTest, NoNewerReleaseIsUpToDateAndNothingIsDownloaded) {
    const std::string twenty_nines(20, '9');
    // The same version, an older one, a last group with a leading zero, and a first group of
    // twenty nines, which is more than 64 bits can hold (the largest is 18446744073709551615).
    // None of them may count as newer.
    for (const std::string& version : std::vector<std::string>{"1.0.9", "1.0.8", "1.0.09", twenty_nines + ".0.0"}) {
        // The unsigned installer will do here, as the run must stop before any download or
        // signature check.
        publish(version, keys_->installer);
        server_->clear_requests();
        ctx_ = updater::new_update_context(ctx_.install_dir);
        auto outcome = run();
        ASSERT_TRUE(outcome) << version << ": " << outcome.error();
        const auto last = status();
        EXPECT_EQ(last.phase, "uptodate") << version;
        EXPECT_EQ(last.message, "已是最新版本");
        // The record names the installed version, not the one offered: it stays 1.0.9 even when
        // the manifest says 1.0.8.
        EXPECT_EQ(last.version, "1.0.9");
        EXPECT_EQ(requests_for("/download/"), 0u) << version;
        EXPECT_FALSE(fs::exists(record())) << version;
    }
}

TEST_F(UpdateRunTest, EachFailureHasItsTextAndNoInstallerRuns) {
    const std::string good = keys_->signed_installer("1.0.10");
    const std::string sum = platform::sha256_hex(good);
    std::string changed_program = good;
    // One bit is flipped after signing. publish() takes the checksum of the changed bytes, so the
    // checksum check passes and it is the signature check that has to notice.
    changed_program[100] ^= 0x01;
    // For each case arrange sets up the server and the update folder, then adjust changes a fresh
    // copy of the settings; most cases need only the first.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string text;  // the failed record's message; a trailing "…" matches its start
        std::function<void(updater::RunSettings&)> adjust = [](updater::RunSettings&) {};
    };
    const auto download_url = [&] { return base() + "/download/ZelmIME-Setup-1.0.10.exe"; };
    Case cases[] = {
        {"no manifest", [&] { fs::remove(root_ / "releases" / "manifest.json"); },
         "读取更新清单失败：" + base() + "/releases/manifest.json?t=…"},
        {"a manifest that is no JSON", [&] { write_manifest("<html>"); }, "更新清单格式不对"},
        {"a manifest without latest", [&] { write_manifest(R"({"windows":null})"); }, "更新清单格式不对"},
        {"windows without an installer, latest with one",
         [&] {
             // latest offers a complete installer while windows offers none. The expected text
             // shows that a windows section is used when present, with no falling back to latest.
             write_manifest(R"({"latest":{"version":"1.0.10","downloads":{"exe":{"url":")" + download_url() +
                            R"(","checksum":")" + sum + R"("}}},"windows":{"version":"1.0.10","downloads":{}}})");
         },
         "更新清单里没有 Windows 安装包"},
        {"a version of two groups", [&] { write_manifest(manifest_text("1.1", download_url(), sum, 1)); },
         "更新清单格式不对"},
        {"an address outside the prefix, even for an older version",
         [&] { write_manifest(manifest_text("1.0.8", "https://elsewhere.invalid/download/x.exe", sum, 1)); },
         "下载地址不是官方地址"},
        {"a checksum in upper case, even for the same version",
         [&] {
             // Version 1.0.9 would end as up to date if versions were compared first, so this case
             // also fixes the order: the checksum's form is checked before the version.
             std::string upper = sum;
             for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             write_manifest(manifest_text("1.0.9", download_url(), "sha256:" + upper, 1));
         },
         "更新清单缺少校验和"},
        {"no installer at the address",
         [&] { write_manifest(manifest_text("1.0.10", download_url(), sum, good.size())); },
         "下载失败：" + download_url() + ": status code 404"},
        {"a checksum that is not the installer's", [&] { publish("1.0.10", good, std::string(64, '0')); },
         "安装包校验和不对"},
        {"an installer file that cannot be made",
         [&] {
             // A folder with something inside takes the installer file's name, so the file can't
             // be created there. The check at the end of the loop still expects update/ to be
             // empty, so the run has to clear even this.
             publish("1.0.10", good);
             fs::create_directories(ctx_.update_dir / "ZelmIME-Setup.exe" / "in the way");
         },
         "保存安装包失败：" + system_texts::folder_in_the_way()},
        {"a checker that cannot be started", [&] { publish("1.0.10", good); },
         "无法校验安装包签名：…",
         [](updater::RunSettings& s) { s.checker_program = fs::path(ZELM_BINARY_DIR) / "no-such-checker"; }},
        {"a checker that prints nothing", [&] { publish("1.0.10", good); }, "无法校验安装包签名",
         // zelm-sigcheck without its authority: only its usage, on standard error.
         [](updater::RunSettings& s) { s.checker_args = {}; }},
        {"an unsigned installer", [&] { publish("1.0.10", keys_->installer); }, "安装包签名无效（NotSigned）"},
        {"a program changed after signing", [&] { publish("1.0.10", changed_program); },
         "安装包签名无效（HashMismatch）"},
        {"signed under another authority",
         [&] { publish("1.0.10", signing::signed_installer(keys_->folder, keys_->stranger, keys_->installer, "1.0.10")); },
         "安装包签名无效（NotTrusted）"},
        {"a signer without the registration number",
         [&] { publish("1.0.10", signing::signed_installer(keys_->folder, keys_->unnamed, keys_->installer, "1.0.10")); },
         "安装包不是泽岚的签名"},
        {"a signed version of four parts", [&] { publish("1.2.3", keys_->signed_installer("1.2.3.0")); },
         "安装包版本与更新清单不符"},
        {"a signed program that cannot run",
         [&] { publish("1.0.10", signing::signed_installer(keys_->folder, keys_->release, std::string(5000, '\x01'), "1.0.10")); },
         "无法运行安装程序：" + system_texts::not_a_program()},
        {"an installer that fails",
         [&] {
             // This installer passes all the checks and is started; its exit code 3 must show up
             // in the message. It is the one case that leaves an installer record.
             publish("1.0.10", good);
             folder_.env().set("ZELM_TEST_INSTALLER_EXIT", "3");
         },
         "安装失败（返回 3）"},
        {"a temporary folder that cannot be made",
         [&] {
             // A plain file stands where the run wants its temporary folder. The loop removes it
             // afterwards.
             publish("1.0.10", good);
             signing::write_bytes(ctx_.update_dir / "tmp", "in the way");
         },
         "安装失败：…"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server folder, so installers of earlier cases are cleared away; the
        // 404 case depends on its file being absent.
        fs::remove_all(root_ / "download");
        fs::create_directories(root_ / "download");
        fs::remove(record());
        // Without this reset, an exit code set by an earlier case would reach the installers of
        // later ones.
        folder_.env().set("ZELM_TEST_INSTALLER_EXIT", std::nullopt);
        ctx_ = updater::new_update_context(ctx_.install_dir);
        c.arrange();
        auto s = settings();
        c.adjust(s);
        auto outcome = run(s);
        ASSERT_FALSE(outcome);
        const auto last = status();
        EXPECT_EQ(last.phase, "failed");
        if (c.text.ends_with("…")) {
            // The mark is three bytes long in UTF-8, so its size is taken from a string instead of
            // being counted as one character.
            const std::string start = c.text.substr(0, c.text.size() - std::string("…").size());
            EXPECT_TRUE(last.message.starts_with(start)) << last.message;
        } else {
            EXPECT_EQ(last.message, c.text);
        }
        EXPECT_EQ(outcome.error(), last.message);
        // When a run fails before it has a version, last.version is empty and the expected line
        // ends in a space.
        EXPECT_EQ(log_lines().back(), "failed " + last.message + " " + last.version);
        // Only an installer that passed every check was ever started.
        const bool started = c.text.starts_with("安装失败（返回");
        // The record was removed before the run, so its presence means this case started the
        // installer.
        EXPECT_EQ(fs::exists(record()), started);
        // A file left in the way is the test's own; nothing of the run's stays.
        fs::remove(ctx_.update_dir / "tmp");
        EXPECT_TRUE(left_in_update().empty());
    }
}

// The installer is told to sleep far beyond the two seconds it is allowed. Returning in under 50
// seconds shows that the run did not wait for it to finish by itself.
TEST_F(UpdateRunTest, AnInstallerStillRunningAtTheDeadlineIsEnded) {
    publish("1.0.10", keys_->signed_installer("1.0.10"));
    folder_.env().set("ZELM_TEST_INSTALLER_SLEEP", "60");
    auto s = settings();
    s.installer_timeout = std::chrono::seconds(2);
    const auto started = std::chrono::steady_clock::now();
    auto outcome = run(s);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "安装超时");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50));
    const auto lines = record_lines(record());
    ASSERT_FALSE(lines.empty());
    // The first line is a four-character label followed by the process id, hence substr(4). The
    // installer writes it before sleeping, so it is there even though the process was ended.
    const platform::ProcessId pid{std::stol(lines[0].substr(4))};
    // The process may take a moment to disappear after the run returns, so it is polled for up to
    // 30 seconds instead of being checked once.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (platform::process_running(pid) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(platform::process_running(pid));
    (void)platform::wait_process(pid);
    EXPECT_TRUE(left_in_update().empty());
}

}  // namespace
}  // namespace zelm::testing
