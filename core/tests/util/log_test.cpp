/*
 * Captures stderr around log_line calls and checks that each call yields exactly one line, the tag
 * followed by the message, for odd message content and for many threads writing at once.
 */
#include "util/log.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zelm {
namespace {

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(Log, OneTaggedLinePerCall) {
    ::testing::internal::CaptureStderr();
    log_line("[CONFIG] ", "配置已保存");
    log_line("[dict] ", "");
    log_line("[JIANPIN] ", "two\nlines\r\nhere");
    std::string got = ::testing::internal::GetCapturedStderr();
    // Line breaks inside a message come out as the visible characters \n and \r; raw ones would
    // split a call over several lines.
    EXPECT_EQ(got, "[CONFIG] 配置已保存\n[dict] \n[JIANPIN] two\\nlines\\r\\nhere\n");
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
    // Each call is one write, so concurrent lines stay whole even when they are long.
    constexpr int THREADS = 8, PER_THREAD = 200;
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t] {
            std::string body(3000, static_cast<char>('a' + t));
            for (int i = 0; i < PER_THREAD; ++i) log_line("[T" + std::to_string(t) + "] ", body);
        });
    }
    // Joining before the capture is read ensures that all 1600 lines have been written.
    for (auto& th : threads) th.join();
    auto lines = lines_of(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(THREADS * PER_THREAD));
    for (const auto& line : lines) {
        // A bare tag such as "[T0] " has 5 characters, so this guards line[2], which holds the
        // whole thread number only while THREADS is at most 10.
        ASSERT_GE(line.size(), 5u);
        int t = line[2] - '0';
        EXPECT_EQ(line, "[T" + std::to_string(t) + "] " + std::string(3000, static_cast<char>('a' + t)));
    }
}

}  // namespace
}  // namespace zelm
