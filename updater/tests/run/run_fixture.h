#pragma once
// One update run against release servers on loopback (zelm-devserver over TLS with its
// test authority where the test servers have TLS, plain HTTP on loopback where they do
// not, serving a folder the test fills), installers signed in the test and checked by the
// real checker of the tests (support/release_signing.h), and zelm-test-installer as the
// installer, which writes down how it was started.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dev_server.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/private_folder.h"
#include "platform/sha256.h"
#include "run.h"
#include "scratch_folder.h"
#include "status_file.h"
#include "support/release_signing.h"
#include "test_tls.h"
#include "update_routes.h"

namespace zelm::testing {

namespace fs = std::filesystem;

inline const fs::path TEST_INSTALLER =
    fs::path(ZELM_BINARY_DIR) / "tools" / "test_installer" / ("zelm-test-installer" ZELM_EXE_SUFFIX);

// The keys and programs every run test shares, made once.
struct RunKeys {
    fs::path folder;
    std::optional<devserver::TestCertificates> tls;  // none where the test servers have no TLS
    signing::Authority authority;
    signing::Signer release;    // the maker's subject, under the trusted authority
    signing::Signer stranger;   // the same subject, under another authority
    signing::Signer unnamed;    // the trusted authority, without the registration number
    std::string installer;      // zelm-test-installer's bytes
    std::map<std::string, std::string> signed_installers;  // by version

    const std::string& signed_installer(const std::string& version) {
        auto it = signed_installers.find(version);
        if (it == signed_installers.end()) {
            it = signed_installers.emplace(version, signing::signed_installer(folder, release, installer, version)).first;
        }
        return it->second;
    }
};

class UpdateRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new ScratchFolder("run keys");
        keys_ = new RunKeys;
        keys_->folder = scratch_->path();
        if (devserver::tls_available()) {
            std::string error;
            keys_->tls = devserver::make_test_certificates(ZELM_OPENSSL_PROGRAM, keys_->folder / "tls", &error);
            ASSERT_TRUE(keys_->tls) << error;
        }
        keys_->authority = signing::make_authority(keys_->folder, "Zelm Test Code Signing");
        const auto other = signing::make_authority(keys_->folder, "Someone Else");
        keys_->release = signing::make_signer(keys_->folder, keys_->authority, signing::SIGNER_SUBJECT_ARG, "release");
        keys_->stranger = signing::make_signer(keys_->folder, other, signing::SIGNER_SUBJECT_ARG, "stranger");
        keys_->unnamed = signing::make_signer(keys_->folder, keys_->authority,
                                              "/C=CN/CN=Zelm Input Method Technology Ltd", "unnamed");
        auto bytes = platform::read_file(TEST_INSTALLER);
        ASSERT_TRUE(bytes) << bytes.error();
        keys_->installer = *bytes;
    }
    static void TearDownTestSuite() {
        delete keys_;
        delete scratch_;
        keys_ = nullptr;
        scratch_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(keys_, nullptr);
        root_ = folder_.path() / "site";
        fs::create_directories(root_ / "releases");
        fs::create_directories(root_ / "download");
        server_ = std::make_unique<devserver::DevServer>(server_tls());
        devserver::mount_update_server(*server_, root_);
        std::string error;
        ASSERT_TRUE(server_->start("127.0.0.1", 0, &error)) << error;
        if (keys_->tls) platform::http::set_trusted_ca_file_for_tests(keys_->tls->ca);
        // The program folder, with a space in its name as under "Program Files".
        ctx_ = updater::new_update_context(folder_.path() / "Program Files" / "Zelm");
        ASSERT_TRUE(platform::create_private_folder(ctx_.update_dir));
        folder_.env().set("ZELM_TEST_INSTALLER_RECORD", ScratchFolder::utf8(record()));
        folder_.env().set("ZELM_TEST_INSTALLER_EXIT", std::nullopt);
        folder_.env().set("ZELM_TEST_INSTALLER_SLEEP", std::nullopt);
    }
    void TearDown() override {
        server_->stop();
        platform::http::set_trusted_ca_file_for_tests(std::nullopt);
    }

    static std::optional<devserver::TlsFiles> server_tls() {
        if (!keys_->tls) return std::nullopt;
        return keys_->tls->server;
    }
    std::string base() const { return server_->base_url(); }
    fs::path record() const { return folder_.path() / "installer-record.txt"; }

    updater::RunSettings settings() const {
        updater::RunSettings s;
        s.manifest_url = base() + "/releases/manifest.json";
        s.download_prefix = base() + "/download/";
        s.signer_parts = signing::SIGNER_PARTS;
        s.checker_program = signing::checker_program();
        s.checker_args = signing::checker_args(keys_->authority);
        return s;
    }

    static std::string manifest_text(const std::string& version, const std::string& url, const std::string& checksum,
                                     std::optional<std::uint64_t> size) {
        std::string item = R"({"url":")" + url + R"(","checksum":")" + checksum + "\"";
        if (size) item += ",\"size\":" + std::to_string(*size);
        item += "}";
        return R"({"version":")" + version + R"(","latest":{"version":")" + version +
               R"(","build":1,"release_date":"2025-06-01","min_os_version":"10","release_notes":"notes",)" +
               R"("downloads":{"exe":)" + item + "}},\"history\":[]}";
    }

    // Puts `installer` on the server as this version's download and a manifest offering it
    // with its true checksum (or the one given).
    std::string publish(const std::string& version, const std::string& installer,
                        std::optional<std::string> checksum = std::nullopt) {
        const std::string name = "ZelmIME-Setup-" + version + ".exe";
        signing::write_bytes(root_ / "download" / name, installer);
        const std::string url = base() + "/download/" + name;
        write_manifest(manifest_text(version, url, checksum.value_or("sha256:" + platform::sha256_hex(installer)),
                                     installer.size()));
        return url;
    }

    void write_manifest(const std::string& text) { signing::write_bytes(root_ / "releases" / "manifest.json", text); }

    // The last record in status.json.
    updater::Status status() const {
        auto s = updater::read_status(signing::read_bytes(ctx_.update_dir / "status.json"));
        EXPECT_TRUE(s) << (s ? "" : s.error());
        return s ? *s : updater::Status{};
    }

    // The log's lines without their times.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        const std::string text = signing::read_bytes(ctx_.update_dir / "updater.log");
        std::size_t start = 0;
        for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
            const std::string line = text.substr(start, nl - start);
            lines.push_back(line.substr(line.find(' ') + 1));
        }
        return lines;
    }

    // What update/ holds besides the status file and the log.
    std::vector<std::string> left_in_update() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(ctx_.update_dir)) {
            const std::string name = e.path().filename().string();
            if (name != "status.json" && name != "updater.log") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The run as the service entry makes it: a failure becomes the "failed" record.
    Result<void> run(const updater::RunSettings& s) {
        auto outcome = updater::run_update(ctx_, s);
        if (!outcome) updater::write_status(ctx_, "failed", outcome.error(), 0, 0);
        return outcome;
    }
    Result<void> run() { return run(settings()); }

    std::size_t requests_for(const std::string& path_start) const {
        std::size_t n = 0;
        for (const auto& r : server_->requests()) n += r.path.starts_with(path_start) ? 1 : 0;
        return n;
    }

    static inline ScratchFolder* scratch_ = nullptr;
    static inline RunKeys* keys_ = nullptr;
    ScratchFolder folder_{"run"};
    fs::path root_;
    std::unique_ptr<devserver::DevServer> server_;
    updater::UpdateContext ctx_;
};

}  // namespace zelm::testing
