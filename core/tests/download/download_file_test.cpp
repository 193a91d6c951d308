// download_file against zelm-devserver started in the test: what is saved and when, what
// counts as a download, the declared length, the byte limit, the checksum, cancelling
// from another thread, and what a failure leaves behind (never a ".part" file, never a
// changed destination).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "dev_server.h"
#include "download/download_file.h"
#include "gzip.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "download_fixture.h"
#include "raw_http_server.h"
#include "support/test_folder.h"
#include "test_tls.h"

namespace zelm::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(DownloadFileTest, SavesTheBodyIntoNewFoldersAndCountsIt) {
    // Neither "fonts" nor "deep" exists yet, so the download has to make more than one level of
    // folders.
    const fs::path dest = folder_ / "fonts" / "deep" / "a.ttf";
    auto out = get("/file", dest);
    ASSERT_TRUE(out) << out.error().full();
    EXPECT_EQ(out->path, dest);
    EXPECT_EQ(out->bytes, body_.size());
    // No checksum was passed. The file is saved all the same, but the result must not claim that
    // it was verified.
    EXPECT_FALSE(out->checksum_verified);
    EXPECT_EQ(read_all(dest), body_);
    EXPECT_FALSE(fs::exists(part_of(dest)));
    EXPECT_EQ(downloader_.status, DownloadStatus::Completed);
    EXPECT_EQ(downloader_.progress->downloaded.load(), body_.size());
    EXPECT_EQ(downloader_.progress->total.load(), body_.size());

    // The same downloader runs the next download from a fresh count; an empty body is a file too.
    set_body("");
    const fs::path empty = folder_ / "empty.bin";
    auto none = get("/file", empty, platform::sha256_hex(""));
    ASSERT_TRUE(none) << none.error().full();
    EXPECT_EQ(none->bytes, 0u);
    EXPECT_TRUE(none->checksum_verified);
    EXPECT_TRUE(fs::exists(empty));
    EXPECT_EQ(fs::file_size(empty), 0u);
    EXPECT_EQ(downloader_.progress->downloaded.load(), 0u);
}

// Being in the 2xx range is not enough: 204 and 205 bring no content and 206 brings only a range
// of the file, so all three fail like a 404, while 201 and 203 are saved like a plain 200.
TEST_F(DownloadFileTest, OnlyATwoHundredWithContentIsADownload) {
    const fs::path dest = folder_ / "sub" / "x.bin";
    for (int status : {204, 205, 206, 304, 404, 500}) {
        // The reply carries a body on purpose, so code that overlooked the status would have
        // something to save.
        server_.add_fault({.path = "/file", .status = status, .body = "an error page"});
        auto out = get("/file", dest);
        ASSERT_FALSE(out) << status;
        EXPECT_EQ(out.error().text, "HTTP 请求失败") << status;
        // The text is the same for every status; the number is found only in the cause.
        EXPECT_NE(out.error().cause.find(std::to_string(status)), std::string::npos) << out.error().cause;
        expect_nothing_left(dest, std::nullopt);
        // Not even the folder: nothing is made for a reply that brings no file.
        EXPECT_FALSE(fs::exists(dest.parent_path())) << status;
    }
    for (int status : {201, 203}) {
        server_.add_fault({.path = "/file", .status = status, .body = "page"});
        auto out = get("/file", dest);
        ASSERT_TRUE(out) << status << " " << out.error().full();
        EXPECT_EQ(read_all(dest), "page");
    }
}

// A length of compressed bytes could not be compared with the decoded bytes that are counted, so a
// gzip reply leaves the total at 0, as a chunked one does. A total of 0 means unknown here, while
// the downloaded count still reaches the full body size.
TEST_F(DownloadFileTest, WithoutADeclaredLengthTheTotalStaysZero) {
    struct Case {
        const char* name;
        devserver::Fault fault;
        const char* path;
    } cases[] = {
        {"gzip", {}, "/gzipped"},
        {"chunked", {.path = "/file", .no_length = true}, "/file"},
    };
    for (const auto& c : cases) {
        // An empty fault path marks a case that needs no fault, here the gzip one, which has its
        // own route.
        if (!c.fault.path.empty()) server_.add_fault(c.fault);
        const fs::path dest = folder_ / (std::string(c.name) + ".bin");
        // The digest is that of the plain body, so for the gzip case the check must run on the
        // decoded bytes.
        auto out = get(c.path, dest, platform::sha256_hex(body_));
        ASSERT_TRUE(out) << c.name << " " << out.error().full();
        EXPECT_TRUE(out->checksum_verified);
        EXPECT_EQ(out->bytes, body_.size()) << c.name;
        EXPECT_EQ(read_all(dest), body_) << c.name;
        EXPECT_EQ(downloader_.progress->total.load(), 0u) << c.name;
        EXPECT_EQ(downloader_.progress->downloaded.load(), body_.size()) << c.name;
    }
}

TEST_F(DownloadFileTest, ABodyCutShortSaysHowMuchArrived) {
    const fs::path dest = folder_ / "cut.bin";
    write_all(dest, "earlier");
    set_body(pattern(5000));
    server_.add_fault({.path = "/file", .cut_after = 1000});
    auto out = get("/file", dest);
    ASSERT_FALSE(out);
    // No checksum was given, so the count alone reveals the cut: 5000 declared against 1000
    // received. The message holds both numbers and the cause stays empty.
    EXPECT_EQ(out.error().text, "下载不完整：声明 5000 字节，实收 1000 字节");
    EXPECT_EQ(out.error().cause, "");
    EXPECT_EQ(downloader_.progress->total.load(), 5000u);
    expect_nothing_left(dest, "earlier");
}

// Two outcomes are accepted because the platform's HTTP client may interpret the header itself. A
// client that stops at the first non-digit reads "12a" as 12 and ends the body after 12 of its 120
// bytes; that has to come out as an error, not as a 12-byte file.
TEST_F(DownloadFileTest, AMalformedDeclaredLengthNeverSavesAPartAsTheWhole) {
    // From a server that writes its reply byte for byte: 120 bytes under a length that is
    // not a number. Read as absent, the body is what comes until the connection ends.
    const std::string whole = pattern(120);
    for (const char* value : {"12a", "-120"}) {
        SCOPED_TRACE(value);
        RawHttpServer raw("HTTP/1.1 200 OK\r\nContent-Length: " + std::string(value) + "\r\n\r\n" + whole);
        ASSERT_NE(raw.port(), 0);
        const fs::path dest = folder_ / (std::string("raw-") + value + ".bin");
        // Calls download_file directly because the URL belongs to the raw server, not to the
        // fixture's own.
        auto out = download_file(downloader_, raw.url("/file"), dest, std::nullopt);
        if (out) {
            EXPECT_EQ(out->bytes, whole.size());
            EXPECT_EQ(read_all(dest), whole);
            EXPECT_EQ(downloader_.progress->total.load(), 0u) << "an unreadable length declares nothing";
        } else {
            // Where the system's own client ends the body at a number it reads out of the
            // value, the download fails instead: never a part saved as the whole.
            EXPECT_EQ(out.error().text, "读取数据失败") << out.error().full();
            expect_nothing_left(dest, std::nullopt);
        }
    }
}

TEST_F(DownloadFileTest, SilenceLongerThanTheTimeOutFails) {
    // The pauses below last 3000 ms, well past this limit of one second.
    downloader_.settings.timeout_secs = 1;
    const fs::path dest = folder_ / "slow.bin";

    // Before the reply's head: the request itself failed.
    server_.add_fault({.path = "/file", .delay_ms = 3000});
    auto before_head = get("/file", dest);
    ASSERT_FALSE(before_head);
    EXPECT_EQ(before_head.error().text, "HTTP 请求失败");
    expect_nothing_left(dest, std::nullopt);

    // Inside the body: a read failure, not a short body, though less than declared came.
    server_.add_fault({.path = "/file", .trickle_ms = 3000});
    auto in_body = get("/file", dest);
    ASSERT_FALSE(in_body);
    // Differs from the message for a body cut short, which is kept for a connection that ended
    // early. Here it went silent, and the cause must say something too.
    EXPECT_EQ(in_body.error().text, "读取数据失败");
    EXPECT_FALSE(in_body.error().cause.empty());
    expect_nothing_left(dest, std::nullopt);
}

TEST_F(DownloadFileTest, FollowsFiveRedirectsButNotSix) {
    const fs::path dest = folder_ / "moved.bin";
    // The first five requests are redirected and the sixth gets the file, so five hops are
    // allowed.
    server_.add_fault({.path = "/file", .times = 5, .status = 302});
    auto five = get("/file", dest);
    ASSERT_TRUE(five) << five.error().full();
    EXPECT_EQ(read_all(dest), body_);

    fs::remove(dest);
    // The file would come only with the seventh request, which must not be made: the sixth
    // redirect ends the download as a failed request.
    server_.add_fault({.path = "/file", .times = 6, .status = 301});
    auto six = get("/file", dest);
    ASSERT_FALSE(six);
    EXPECT_EQ(six.error().text, "HTTP 请求失败");
    expect_nothing_left(dest, std::nullopt);
    // Drops whatever fault may be left over, so it cannot answer a later request.
    server_.faults().clear();
}

TEST_F(DownloadFileTest, NeverFollowsHttpsDownToHttp) {
    std::string error;
    if (!devserver::tls_available()) GTEST_SKIP() << "the test servers of this build have no TLS";
    auto certs = devserver::make_test_certificates(ZELM_OPENSSL_PROGRAM, folder_ / "tls", &error);
    ASSERT_TRUE(certs) << error;
    devserver::DevServer tls(certs->server);
    ASSERT_TRUE(tls.start("127.0.0.1", 0, &error)) << error;
    // The redirect points at the fixture's plain server, which does have the file, so following it
    // would succeed and show up in that server's requests.
    tls.add_fault({.path = "/font.ttf", .status = 302, .location = url("/file")});
    platform::http::set_trusted_ca_file_for_tests(certs->ca);
    const fs::path dest = folder_ / "font.ttf";
    auto out = download_file(downloader_, tls.base_url() + "/font.ttf", dest, std::nullopt);
    // Reset before the assertions: a failing ASSERT returns at once and would otherwise leave the
    // test CA set for later tests.
    platform::http::set_trusted_ca_file_for_tests(std::nullopt);
    tls.stop();
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text, "HTTP 请求失败");
    EXPECT_TRUE(server_.requests().empty()) << "the plain-http server was contacted";
    expect_nothing_left(dest, std::nullopt);
}

TEST_F(DownloadFileTest, TheChecksumIsTrimmedAndComparedWithoutCase) {
    set_body("汉字 bytes to digest");
    const std::string hex = platform::sha256_hex(body_);
    std::string upper = hex;
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Three bytes in UTF-8, so trimming has to recognise the whole character and not just single
    // ASCII blanks.
    const std::string ideographic_space = "\u3000";
    // The rows fix the order of steps: trim the ends, drop one lower-case "sha256:", then compare
    // without regard to case. Nothing is trimmed after the prefix goes, so "sha256: " plus the
    // digest leaves a leading space and fails, and a doubled prefix leaves one behind. A given but
    // blank value is a mismatch too, unlike nullopt, which skips the check.
    struct Case {
        std::string expected;
        bool matches;
        std::string shown;  // the expected value as the mismatch shows it
    } cases[] = {
        {hex, true, ""},
        {upper, true, ""},
        {"sha256:" + hex, true, ""},
        {" \t sha256:" + upper + "\r\n", true, ""},
        {ideographic_space + hex + ideographic_space, true, ""},
        {"SHA256:" + hex, false, "SHA256:" + hex},
        {"sha256: " + hex, false, " " + hex},
        {"sha256:sha256:" + hex, false, "sha256:" + hex},
        {hex.substr(0, 63), false, hex.substr(0, 63)},
        {hex + "0", false, hex + "0"},
        {platform::sha256_hex("other"), false, platform::sha256_hex("other")},
        {"", false, ""},
        {" \t" + ideographic_space, false, ""},
        {"sha256:", false, ""},
    };
    const fs::path dest = folder_ / "sum.bin";
    for (const auto& c : cases) {
        // A matching row leaves a file behind, which the next mismatching row would take for a
        // leftover of its own.
        fs::remove(dest);
        auto out = get("/file", dest, c.expected);
        ASSERT_EQ(out.has_value(), c.matches) << "[" << c.expected << "]";
        if (out) {
            EXPECT_TRUE(out->checksum_verified);
            EXPECT_EQ(read_all(dest), body_);
        } else {
            EXPECT_EQ(out.error().text, "校验和不匹配：期望 " + c.shown + "，实际 " + hex);
            expect_nothing_left(dest, std::nullopt);
        }
    }
}

TEST_F(DownloadFileTest, AnEarlierCancelIsForgottenButOneBeforeTheFirstReadStops) {
    const fs::path dest = folder_ / "c.bin";
    // Set before the download starts, so it belongs to an earlier one: starting clears the flag
    // and the file arrives as usual.
    downloader_.progress->cancelled = true;
    auto earlier = get("/file", dest);
    ASSERT_TRUE(earlier) << earlier.error().full();
    EXPECT_FALSE(downloader_.progress->cancelled.load());

    // The server asks for the cancel while it answers, before any of the body is read.
    write_all(dest, "kept");
    // The callback holds its own reference to the progress, so it needs nothing else of the
    // fixture.
    set_on_request([progress = downloader_.progress] { progress->cancelled = true; });
    auto out = get("/file", dest);
    // Removed before the assertions, so an early return cannot leave a callback that cancels later
    // requests.
    set_on_request(nullptr);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text, "下载已取消");
    // The flag is looked at before the first read, so not one byte is counted.
    EXPECT_EQ(downloader_.progress->downloaded.load(), 0u);
    expect_nothing_left(dest, "kept", DownloadStatus::Cancelled);
}

TEST_F(DownloadFileTest, ACancelFromAnotherThreadStopsTheBodyMidway) {
    const fs::path dest = folder_ / "mid.bin";
    write_all(dest, "kept");
    // 200 pieces with pauses of 25 ms take about five seconds, while the watcher cancels after
    // three pieces, which leaves ample room to stop midway.
    set_body(pattern(200 * devserver::TRICKLE_BYTES));
    server_.add_fault({.path = "/file", .trickle_ms = 25});
    // A watcher holds its own reference to the progress, as a progress display does.
    std::shared_ptr<DownloadProgress> watched = downloader_.progress;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        // The done flag is the way out if the download ends before three pieces arrive; without it
        // the join below would wait forever.
        while (!done && watched->downloaded.load() < 3 * devserver::TRICKLE_BYTES) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        watched->cancelled = true;
    });
    auto out = get("/file", dest);
    // Must come before the join, and both before any ASSERT: returning with the thread still
    // joinable would end the program.
    done = true;
    watcher.join();
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text, "下载已取消");
    EXPECT_GE(watched->downloaded.load(), 3 * devserver::TRICKLE_BYTES);
    // Fewer bytes than the body has prove that the cancel took effect during the transfer and not
    // after it.
    EXPECT_LT(watched->downloaded.load(), body_.size());
    EXPECT_EQ(watched->total.load(), body_.size());
    expect_nothing_left(dest, "kept", DownloadStatus::Cancelled);
}

TEST_F(DownloadFileTest, TheDestinationChangesOnlyOnSuccessAndAStalePartGoes) {
    const fs::path dest = folder_ / "font.ttf";
    write_all(dest, "old font");
    const std::string stale(300'000, 's');  // longer than the body: it must be cut, not overwritten in place

    // The failures strike at different points: at the status, after the whole body when the digest
    // is compared, and in the middle of the body.
    struct Failure {
        const char* name;
        devserver::Fault fault;
        std::optional<std::string> checksum;
    } failures[] = {
        {"404", {.path = "/file", .status = 404}, std::nullopt},
        {"checksum", {}, std::string(64, '0')},
        {"short", {.path = "/file", .cut_after = 10}, std::nullopt},
    };
    for (const auto& f : failures) {
        // Written anew in each round because the failure before it has removed the file. Even the
        // 404, which brings nothing to save, must clear it away.
        write_all(part_of(dest), stale);
        if (!f.fault.path.empty()) server_.add_fault(f.fault);
        auto out = get("/file", dest, f.checksum);
        ASSERT_FALSE(out) << f.name;
        expect_nothing_left(dest, "old font");
    }

    write_all(part_of(dest), stale);
    auto out = get("/file", dest, platform::sha256_hex(body_));
    ASSERT_TRUE(out) << out.error().full();
    EXPECT_EQ(read_all(dest), body_);
    // Had the stale file been overwritten in place, its 300,000 bytes would still set the size and
    // the old tail would follow the body.
    EXPECT_EQ(fs::file_size(dest), out->bytes);
    EXPECT_FALSE(fs::exists(part_of(dest)));
}

// The limit is inclusive: a body of exactly that size passes and one byte more fails. A declared
// length can be refused up front, but a chunked or gzip body has to be counted as it arrives, and
// for gzip it is the decoded size that counts.
TEST_F(DownloadFileTest, TheByteLimitHoldsForDeclaredAndReceivedBodies) {
    const std::uint64_t size = body_.size();
    struct Case {
        const char* name;
        const char* path;
        bool no_length;
        std::uint64_t limit;
        bool ok;
    } cases[] = {
        {"declared, at the limit", "/file", false, size, true},
        {"declared, one past", "/file", false, size - 1, false},
        {"chunked, at the limit", "/file", true, size, true},
        {"chunked, one past", "/file", true, size - 1, false},
        {"gzip, one past", "/gzipped", false, size - 1, false},
    };
    const fs::path dest = folder_ / "big.bin";
    for (const auto& c : cases) {
        fs::remove(dest);
        // Turns the reply into a chunked one for this request, so the limit cannot be applied from
        // the header.
        if (c.no_length) server_.add_fault({.path = "/file", .no_length = true});
        auto out = get(c.path, dest, std::nullopt, c.limit);
        ASSERT_EQ(out.has_value(), c.ok) << c.name;
        if (!out) {
            EXPECT_EQ(out.error().text, "文件过大") << c.name;
            EXPECT_NE(out.error().cause.find(std::to_string(c.limit)), std::string::npos) << out.error().cause;
            expect_nothing_left(dest, std::nullopt);
        }
    }
    // A declared length past the limit is refused before anything is made.
    const fs::path nested = folder_ / "never" / "made.bin";
    auto refused = get("/file", nested, std::nullopt, 10);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(fs::exists(nested.parent_path()));

    // The limit is the listed size plus 1 MiB of slack: 100 becomes 1,048,676.
    EXPECT_EQ(download_limit_for_size(100), 100u + 1024 * 1024);
    // The sum stops at the largest value instead of wrapping. Wrapped, it would be 1,048,570, a
    // tiny limit for a huge size.
    EXPECT_EQ(download_limit_for_size(std::numeric_limits<std::uint64_t>::max() - 5),
              std::numeric_limits<std::uint64_t>::max());
}

TEST_F(DownloadFileTest, LocalFailuresNameTheirStep) {
    // A file where the destination's folder should be.
    write_all(folder_ / "blocker", "x");
    auto folder = get("/file", folder_ / "blocker" / "a.bin");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().text, "创建目录失败");
    EXPECT_FALSE(folder.error().cause.empty());
    EXPECT_EQ(downloader_.status, DownloadStatus::Failed);

    // A folder where the temporary file should be: left alone, not deleted.
    const fs::path dest = folder_ / "b.bin";
    // The inner folder keeps the path from being empty, so clearing a stale temporary file must
    // not turn into deleting a folder tree.
    fs::create_directories(part_of(dest) / "inside");
    auto part = get("/file", dest);
    ASSERT_FALSE(part);
    EXPECT_EQ(part.error().text, "创建文件失败");
    EXPECT_TRUE(fs::exists(part_of(dest) / "inside"));
    EXPECT_FALSE(fs::exists(dest));

    // A folder with content where the destination should be: the rename cannot replace it.
    const fs::path taken = folder_ / "c.bin";
    fs::create_directories(taken / "inside");
    auto save = get("/file", taken);
    ASSERT_FALSE(save);
    EXPECT_EQ(save.error().text, "保存文件失败");
    // This failure comes last, when the body is already complete in the temporary file, so that
    // file has to be removed even though the rename failed.
    EXPECT_FALSE(fs::exists(part_of(taken)));
    EXPECT_TRUE(fs::exists(taken / "inside"));
    EXPECT_EQ(downloader_.status, DownloadStatus::Failed);
}

// Zero stands both for a declared 0 and for anything unreadable, so callers cannot tell the two
// apart. Overflow gives zero as well: 2^64-1 is still read, 2^64 is not. Twenty nines would wrap
// to 7766279631452241919, so that row shows that overflow is detected and not just wrapped. Blanks
// are not trimmed, one plus sign at most is accepted, and full-width digits do not count as
// digits.
TEST(ContentLength, DecimalWithAnOptionalPlusElseZero) {
    struct Case {
        const char* value;
        std::uint64_t declared;
    } cases[] = {
        {"120", 120},
        {"+120", 120},
        {"0", 0},
        {"000120", 120},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", 0},
        {"99999999999999999999", 0},
        {"-120", 0},
        {"12a", 0},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"++1", 0},
        {" 12", 0},
        {"12 ", 0},
        {"1,2", 0},
        {"１２", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_content_length(c.value), c.declared) << "[" << c.value << "]";
}

}  // namespace
}  // namespace zelm::testing
