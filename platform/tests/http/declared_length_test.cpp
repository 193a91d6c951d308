// The end of a reply's body, against a raw server that writes each reply byte for byte:
// the client reads Content-Length itself, stops at a declared length even when the server
// keeps the connection open, reads a reply without a usable length to the connection's
// end, and never reports a body cut short as a whole one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/http.h"
#include "support/raw_http_server.h"

namespace zelm::testing {
namespace {

using platform::http::FailureKind;
using namespace std::chrono_literals;

// Bytes that no two offsets share by accident.
std::string body_of(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
    return s;
}

std::string reply(const std::string& length_line, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + length_line + "\r\n" + body;
}

platform::http::HttpResult<platform::http::Response> get(const RawHttpServer& server) {
    platform::http::Request r;
    r.url = server.url("/file");
    r.timeouts.connect = 5s;
    r.timeouts.no_progress = 20s;
    return platform::http::send(r);
}

TEST(DeclaredLength, EndsTheBodyOrFindsItCutShort) {
    const std::string whole = body_of(120);
    struct Case {
        const char* name;
        std::string answer;
        bool keep_open;
        bool whole;      // success with the 120 bytes
        bool cut_short;  // else a body failure that says it was cut short
    };
    const Case cases[] = {
        {"declared and sent, the server then closes", reply("Content-Length: 120\r\n", whole), false, true, false},
        {"declared and sent, the connection kept open", reply("Content-Length: 120\r\n", whole), true, true, false},
        {"a leading plus", reply("Content-Length: +120\r\n", whole), true, true, false},
        {"more bytes than declared", reply("Content-Length: 120\r\n", whole + "trailing"), true, true, false},
        {"no length: the connection's end", reply("", whole), false, true, false},
        {"fewer bytes than declared", reply("Content-Length: 200\r\n", whole), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server(c.answer, c.keep_open);
        ASSERT_NE(server.port(), 0);
        const auto started = std::chrono::steady_clock::now();
        auto r = get(server);
        // A kept connection never holds the reply back until a time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        if (c.whole) {
            ASSERT_TRUE(r) << r.error().text;
            EXPECT_EQ(r->body, whole);
        } else {
            ASSERT_FALSE(r) << "reported whole: " << r->body.size() << " bytes";
            EXPECT_EQ(r.error().kind, FailureKind::Body);
            EXPECT_EQ(r.error().cut_short, c.cut_short) << r.error().text;
        }
    }
}

TEST(DeclaredLength, AnEmptyBodyKeptOpenEndsAtOnce) {
    RawHttpServer server(reply("Content-Length: 0\r\n", ""), true);
    const auto started = std::chrono::steady_clock::now();
    auto r = get(server);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->body, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(DeclaredLength, AMalformedLengthNeverPassesABodyCutShortForAWholeOne) {
    const std::string whole = body_of(120);
    for (const char* value : {"12a", "-120", "1 2", "12, 12", "0x78", ""}) {
        SCOPED_TRACE(value);
        RawHttpServer server(reply(std::string("Content-Length: ") + value + "\r\n", whole));
        auto r = get(server);
        // Read to the connection's end; where the system's own client ends the body at a
        // number it reads out of such a value, the request fails instead.
        if (r) {
            EXPECT_EQ(r->body, whole);
        } else {
            EXPECT_EQ(r.error().kind, FailureKind::Body) << r.error().text;
        }
    }
}

}  // namespace
}  // namespace zelm::testing
