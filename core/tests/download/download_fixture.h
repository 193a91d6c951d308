#pragma once
// download_file against zelm-devserver started in the test: a fresh folder, a server whose
// "/file" gives a patterned body (and "/gzipped" the same, compressed), and what every
// failure must leave behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "dev_server.h"
#include "download/download_file.h"
#include "gzip.h"
#include "support/test_folder.h"

namespace zelm::testing {

namespace fs = std::filesystem;

inline std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_all(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

inline fs::path part_of(const fs::path& dest) {
    fs::path p = dest;
    p += ".part";
    return p;
}

// Bytes that no two offsets share by accident, so a piece in the wrong place shows.
inline std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return s;
}

class DownloadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fresh_test_folder("zelm-download");
        fs::create_directories(folder_);
        auto file_route = [this](const devserver::DevRequest&, const devserver::Fault*) {
            // A copy: the test may drop its hook while a late request still runs it.
            if (const auto hook = on_request()) hook();
            devserver::DevReply r;
            r.content_type = "application/octet-stream";  // never compressed by the server itself
            r.body = body();
            return r;
        };
        server_.route("GET", "/file", file_route);
        server_.route("GET", "/gzipped", [this](const devserver::DevRequest&, const devserver::Fault*) {
            devserver::DevReply r;
            r.content_type = "application/octet-stream";
            r.body = devserver::gzip_bytes(body());
            r.headers.emplace_back("Content-Encoding", "gzip");
            return r;
        });
        ASSERT_TRUE(server_.start());
    }
    void TearDown() override {
        server_.stop();
        fs::remove_all(folder_);
    }

    std::string url(const std::string& path) const { return server_.base_url() + path; }

    Fallible<DownloadOutcome> get(const std::string& path, const fs::path& dest,
                                  std::optional<std::string_view> checksum = std::nullopt,
                                  std::uint64_t max_bytes = DEFAULT_MAX_DOWNLOAD_BYTES) {
        return download_file(downloader_, url(path), dest, checksum, max_bytes);
    }

    // What every failure leaves: no temporary file, the destination as it was, Failed.
    void expect_nothing_left(const fs::path& dest, const std::optional<std::string>& before,
                             DownloadStatus status = DownloadStatus::Failed) {
        EXPECT_FALSE(fs::exists(part_of(dest))) << dest;
        if (before) {
            EXPECT_EQ(read_all(dest), *before) << dest;
        } else {
            EXPECT_FALSE(fs::exists(dest)) << dest;
        }
        EXPECT_EQ(downloader_.status, status);
    }

    fs::path folder_;
    devserver::DevServer server_;
    // What /file serves. The server's threads read it under the lock; a test changes it
    // only through set_body, so a request still being served never sees it change.
    std::string body() {
        const std::lock_guard lock(body_mutex_);
        return body_;
    }
    void set_body(std::string body) {
        const std::lock_guard lock(body_mutex_);
        body_ = std::move(body);
    }
    std::mutex body_mutex_;
    std::string body_ = pattern(100'000);
    // Set by a test while the server's threads read it.
    void set_on_request(std::function<void()> hook) {
        const std::lock_guard lock(on_request_mutex_);
        on_request_ = std::move(hook);
    }
    std::function<void()> on_request() {
        const std::lock_guard lock(on_request_mutex_);
        return on_request_;
    }
    std::mutex on_request_mutex_;
    std::function<void()> on_request_;
    // Generous: the machine is shared; the time-out tests shorten it.
    Downloader downloader_ = new_downloader(DownloadSettings{"", 20});
};

}  // namespace zelm::testing
