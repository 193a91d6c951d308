// The HTTP client against a real server on loopback: what is sent, what counts as
// success, redirects, the address rule, limits and time-outs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "http_test_server.h"
#include "platform/http.h"

namespace zelm::testing {
namespace {

using platform::http::FailureKind;
using platform::http::Method;
using platform::http::Request;
using platform::http::send;

// Leaves every field but the address at the client's defaults, so a test that changes a limit, a
// time-out or a header shows the effect of that one setting.
Request get(const std::string& url) {
    Request r;
    r.url = url;
    return r;
}

// The encoding is that of HTML forms, not of RFC 3986: a space becomes "+" and "~" is escaped. It
// works on bytes, so 你 (E4 BD A0 in UTF-8) gives three escapes, with upper-case hex digits.
TEST(FormEncode, KeepsOnlyTheUnreservedFewAndEncodesEveryOtherByte) {
    // Both sides are std::string because the last case holds a NUL. Built with its length of 2 it
    // keeps both bytes, where a plain C string would end at the first one.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"aZ09*-._", "aZ09*-._"},
        {"a b", "a+b"},
        {"wq:你", "wq%3A%E4%BD%A0"},
        {"~!+&=%/?#", "%7E%21%2B%26%3D%25%2F%3F%23"},
        {std::string("\x00\xff", 2), "%00%FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::http::form_encode(c.in), c.out) << c.in;
}

TEST(AddressRule, OnlyHttpsOrLoopbackHttp) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://sync.example.com/api", true},
        {"https://203.0.113.7:8443/", true},
        {"http://127.0.0.1:1/api", true},
        {"http://127.255.0.9/", true},
        {"http://localhost:8080/", true},
        {"http://LOCALHOST/", true},
        {"http://example.com/", false},
        {"http://10.0.0.1/", false},
        {"http://0.0.0.0/", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://127.0.0.1@example.com/", false},
        {"file:///etc/passwd", false},
        {"ftp://127.0.0.1/", false},
        {"gopher://127.0.0.1/", false},
        {"127.0.0.1:80/api", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::http::check_address(c.url).has_value(), c.allowed) << c.url;
    // This question is about the host and is separate from the rule above: https to localhost is
    // loopback, https to example.com is allowed but not loopback, and a file address has no
    // loopback host at all.
    EXPECT_TRUE(platform::http::is_loopback_address("https://localhost/x"));
    EXPECT_FALSE(platform::http::is_loopback_address("https://example.com/x"));
    EXPECT_FALSE(platform::http::is_loopback_address("file:///tmp/x"));
}

// IPv6 literal addresses: the loopback address is this machine, an IPv4 address mapped
// into IPv6 is not taken for one.
TEST(AddressRule, Ipv6LiteralAddresses) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://[::1]:9/", true},
        {"http://[::1]/api", true},
        {"http://[::ffff:127.0.0.1]/", false},
        {"http://[::2]/", false},
        {"https://[2001:db8::1]:8443/", true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::http::check_address(c.url).has_value(), c.allowed) << c.url;
    EXPECT_TRUE(platform::http::is_loopback_address("http://[::1]:9/"));
}

using HttpClientTest = HttpServerTest;

// The assertion on the result has to stay fatal and come first: the lines after it read through r,
// which holds no response when the send failed.
TEST_F(HttpClientTest, GetReadsStatusHeadersAndBody) {
    auto r = send(get(url("/hello")));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "你好");
    EXPECT_EQ(r->header("x-zelm-test"), "yes");
    // 你好 is two characters of three UTF-8 bytes each, so the declared length is 6, not 2.
    EXPECT_EQ(r->header("Content-Length"), "6");
    // Without a redirect the address reported with the response is the one asked for; the redirect
    // tests below rely on the same field to tell where a reply came from.
    EXPECT_EQ(r->url, url("/hello"));
    EXPECT_FALSE(r->header("X-Missing"));
}

TEST_F(HttpClientTest, PostSendsBodyHeadersAndEncodedQuery) {
    Request r;
    r.method = Method::Post;
    r.url = url("/echo");
    // The parameters are given unencoded and apart from the address; encoding and joining them is
    // the client's work.
    r.query = {{"since", "-5"}, {"since_key", "a b:中"}, {"limit", "5000"}};
    r.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}};
    r.body = R"({"k":"值"})";
    auto reply = send(r);
    ASSERT_TRUE(reply) << reply.error().text;
    EXPECT_EQ(reply->body, r.body);
    auto log = server_.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/echo");
    // The log holds the query as it travelled: order kept, space as "+", ":" as %3A and 中 as its
    // three bytes E4 B8 AD, the same encoding as in the FormEncode test.
    EXPECT_EQ(log[0].query, "since=-5&since_key=a+b%3A%E4%B8%AD&limit=5000");
    EXPECT_EQ(log[0].body, r.body);
    // Looking a name up in this map with [] yields an empty string when the header is absent, so a
    // header that was not sent shows as a failed comparison.
    std::map<std::string, std::string> headers(log[0].headers.begin(), log[0].headers.end());
    EXPECT_EQ(headers["Content-Type"], "application/json");
    EXPECT_EQ(headers["Authorization"], "Bearer t");
}

// 300, 304 and 305 lie in the redirect range but are expected to fail with their own status,
// unlike 301, 302, 303, 307 and 308, which other tests here use as redirects.
TEST_F(HttpClientTest, OnlyTwoHundredsSucceedAndFailuresKeepTheirStatus) {
    struct Case {
        int status;
        bool ok;
    } cases[] = {{200, true}, {204, true}, {299, true}, {300, false}, {304, false}, {305, false},
                 {400, false}, {401, false}, {404, false}, {500, false}, {503, false}};
    for (const auto& c : cases) {
        // The fault replaces the normal answer of /hello with the status under test. Each round
        // sends one request and expects the status it has just queued, so a fault must not outlast
        // its round.
        server_.add_fault({.path = "/hello", .status = c.status});
        auto r = send(get(url("/hello")));
        EXPECT_EQ(r.has_value(), c.ok) << c.status;
        if (r) {
            EXPECT_EQ(r->status, c.status);
        } else {
            EXPECT_EQ(r.error().kind, FailureKind::Status) << c.status;
            EXPECT_EQ(r.error().status, c.status);
            // The message has to name the status as a number, since the text may be what a reader
            // gets to see of the failure.
            EXPECT_NE(r.error().text.find(std::to_string(c.status)), std::string::npos) << r.error().text;
        }
    }
}

TEST_F(HttpClientTest, FollowsFiveRedirectsWithinTheOriginAndNoMore) {
    // A 3xx without a location of its own points back at the request's address.
    server_.add_fault({.path = "/hello", .times = 5, .status = 302});
    // With the default limit, five redirect replies and then the real answer make six requests.
    auto five = send(get(url("/hello")));
    ASSERT_TRUE(five) << five.error().text;
    EXPECT_EQ(five->body, "你好");
    EXPECT_EQ(server_.requests().size(), 6u);

    // The log adds up over the test, so it is emptied here to let the second count start from
    // zero.
    server_.clear_requests();
    server_.add_fault({.path = "/hello", .times = 6, .status = 307});
    auto six = send(get(url("/hello")));
    ASSERT_FALSE(six);
    EXPECT_EQ(six.error().kind, FailureKind::Status);
    EXPECT_EQ(six.error().status, 307);
    // Again six requests, but now the sixth reply is a redirect too. It is returned as the
    // failure, with its status 307, and no seventh request goes out.
    EXPECT_EQ(server_.requests().size(), 6u);
}

// An origin is scheme, host and port together, and the first three targets each change just one of
// them. The last two leave loopback or http altogether.
TEST_F(HttpClientTest, RefusesARedirectToAnotherOriginWithoutContactingIt) {
    const std::string port = std::to_string(server_.port());
    const std::string elsewhere[] = {
        "http://localhost:" + port + "/hello",  // same machine, another host name
        "https://127.0.0.1:" + port + "/hello",  // another scheme
        "http://127.0.0.1:1/hello",              // another port
        "http://example.com/hello",
        "file:///etc/passwd",
    };
    for (const auto& target : elsewhere) {
        server_.clear_requests();
        server_.add_fault({.path = "/hello", .status = 301, .location = target});
        auto r = send(get(url("/hello")));
        ASSERT_FALSE(r) << target;
        EXPECT_EQ(r.error().kind, FailureKind::Status) << target;
        EXPECT_EQ(r.error().status, 301);
        // One request means that the redirect reply was the end of it. The localhost target names
        // this server's own port, so following it could show up here as a second request.
        EXPECT_EQ(server_.requests().size(), 1u) << target;
    }
}

TEST_F(HttpClientTest, TheRedirectLimitCountsRedirectsFollowed) {
    // The updater's limit: four redirects followed, a fifth redirect reply fails.
    struct Case {
        int redirects;
        bool ok;
    } cases[] = {{0, true}, {4, true}, {5, false}};
    // The log and the queued faults are both reset in each round, so neither an earlier count nor
    // a leftover redirect can reach the next case.
    for (const auto& c : cases) {
        server_.clear_requests();
        server_.faults().clear();
        if (c.redirects > 0) server_.add_fault({.path = "/hello", .times = c.redirects, .status = 302});
        Request r = get(url("/hello"));
        r.max_redirects = 4;
        auto reply = send(r);
        EXPECT_EQ(reply.has_value(), c.ok) << c.redirects;
        // Redirects followed plus the first request: none gives 1, four give 5, and five also give
        // min(5, 4) + 1 = 5, because the fifth redirect reply is received but not followed.
        EXPECT_EQ(server_.requests().size(), static_cast<std::size_t>(std::min(c.redirects, 4) + 1)) << c.redirects;
        if (!reply) {
            EXPECT_EQ(reply.error().status, 302);
            // The count in the error is of redirects followed, so it stays at 4 although five
            // redirect replies came in.
            EXPECT_EQ(reply.error().redirects, 4);
            EXPECT_EQ(reply.error().url, url("/hello"));
        }
    }
}

TEST_F(HttpClientTest, AFailureNamesTheAddressThatGaveItAndTheRedirectsBefore) {
    // A route that answers 404 by itself lets the failure come from another address than the one
    // first asked for.
    server_.route("GET", "/gone", [](const devserver::DevRequest&, const devserver::Fault*) {
        return devserver::DevReply::json(404, {{"gone", true}});
    });
    // The faults are used in the order they were added. The first two replies lead to
    // /hello?again, given as a relative location, and the third leads to /gone by its full
    // address: three redirects, then the 404. The query does not keep a fault on /hello from
    // matching.
    server_.add_fault({.path = "/hello", .times = 2, .status = 302, .location = "/hello?again"});
    server_.add_fault({.path = "/hello", .status = 307, .location = url("/gone")});
    auto reply = send(get(url("/hello")));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, FailureKind::Status);
    EXPECT_EQ(reply.error().status, 404);
    EXPECT_EQ(reply.error().url, url("/gone"));
    EXPECT_EQ(reply.error().redirects, 3);

    // Asked directly, the same address reports no redirects, so the count belongs to one send and
    // does not carry over.
    auto direct = send(get(url("/gone")));
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().url, url("/gone"));
    EXPECT_EQ(direct.error().redirects, 0);
}

TEST_F(HttpClientTest, ARequestMayLetARedirectLeadToAnotherOriginWithoutItsCredentials) {
    // A second server on the same machine is another origin because its port differs.
    devserver::DevServer mirror;
    mirror.route("GET", "/copy", [](const devserver::DevRequest&, const devserver::Fault*) {
        devserver::DevReply r;
        r.content_type = "application/octet-stream";
        r.body = "mirrored";
        return r;
    });
    std::string error;
    // Port 0 lets the system pick a free port, so the address has to be read from the server after
    // it has started.
    ASSERT_TRUE(mirror.start("127.0.0.1", 0, &error)) << error;
    const std::string target = mirror.base_url() + "/copy";

    Request r = get(url("/hello"));
    // Two headers that carry credentials and one that does not: the first two must be dropped at
    // the change of origin, the third must still arrive.
    r.headers = {{"Authorization", "Bearer secret"}, {"Cookie", "id=1"}, {"X-Zelm-Kept", "yes"}};
    server_.add_fault({.path = "/hello", .status = 302, .location = target});
    // Leaving the origin has to be asked for: with the field at its default the send fails with
    // the redirect's status, and the mirror's log stays empty.
    auto refused = send(r);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::Status);
    EXPECT_TRUE(mirror.requests().empty());

    r.allow_cross_origin_redirects = true;
    server_.add_fault({.path = "/hello", .status = 302, .location = target});
    auto followed = send(r);
    ASSERT_TRUE(followed) << followed.error().text;
    EXPECT_EQ(followed->body, "mirrored");
    EXPECT_EQ(followed->url, target);
    const auto seen = mirror.requests();
    ASSERT_EQ(seen.size(), 1u);
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : seen[0].headers) headers[name] = value;
    // Counted rather than read with [], which would insert the name and could not tell a missing
    // header from an empty one.
    EXPECT_EQ(headers.count("Authorization"), 0u);
    EXPECT_EQ(headers.count("Cookie"), 0u);
    EXPECT_EQ(headers["X-Zelm-Kept"], "yes");
    // The origin asked first got them.
    const auto first = server_.requests();
    // Guards the back() below, which is undefined on an empty log. The last entry is the request
    // that was then redirected to the mirror.
    ASSERT_FALSE(first.empty());
    bool had_token = false;
    for (const auto& [name, value] : first.back().headers) had_token |= name == "Authorization" && value == "Bearer secret";
    EXPECT_TRUE(had_token);

    // The address rule holds for every hop all the same.
    server_.add_fault({.path = "/hello", .status = 302, .location = "http://example.com/copy"});
    // r still allows other origins here, so the refusal comes from the address rule: plain http to
    // a host that is not loopback. It is reported as a Status failure, as for the other redirects
    // that are not followed.
    auto outside = send(r);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().kind, FailureKind::Status);
    mirror.stop();
}

TEST_F(HttpClientTest, RedirectsKeepThePostExceptSeeOther) {
    // The landing address answers GET, which is the method a 303 turns the POST into.
    server_.route("GET", "/landing", [](const devserver::DevRequest&, const devserver::Fault*) {
        return devserver::DevReply::json(200, {{"landed", true}});
    });
    struct Case {
        int status;
        const char* method_after;
        const char* body_after;
    } cases[] = {{307, "POST", "abc"}, {308, "POST", "abc"}, {302, "POST", "abc"}, {303, "GET", ""}};
    for (const auto& c : cases) {
        server_.clear_requests();
        // The 303 leads to the GET route, the others back to /echo, which takes the repeated POST.
        server_.add_fault({.path = "/echo", .status = c.status, .location = c.status == 303 ? "/landing" : "/echo"});
        Request r;
        r.method = Method::Post;
        r.url = url("/echo");
        r.body = "abc";
        auto reply = send(r);
        ASSERT_TRUE(reply) << c.status << " " << reply.error().text;
        auto log = server_.requests();
        ASSERT_EQ(log.size(), 2u);
        // Entry 0 is the original POST and entry 1 the request after the redirect. A 302 keeps
        // method and body here, though many clients turn it into a GET.
        EXPECT_EQ(log[1].method, c.method_after) << c.status;
        EXPECT_EQ(log[1].body, c.body_after) << c.status;
    }
}

TEST_F(HttpClientTest, RefusedAddressesFailBeforeAnythingIsSent) {
    // 0.0.0.0 reaches this machine's listeners on Linux, so a send would show in the log.
    for (const std::string& target : {"http://0.0.0.0:" + std::to_string(server_.port()) + "/hello",
                                      std::string("file:///etc/hostname")}) {
        // The refusal is of kind Transport and not Status, as there is no reply to take a status
        // from.
        auto r = send(get(target));
        ASSERT_FALSE(r) << target;
        EXPECT_EQ(r.error().kind, FailureKind::Transport);
    }
    EXPECT_TRUE(server_.requests().empty());
}

// A CR, LF or NUL in a header would end its line early and send the rest as header lines
// of its own (a token carrying "\r\nX-Admin: 1"): such a request is not sent at all.
TEST_F(HttpClientTest, HeadersThatWouldBreakTheirLineAreNeverSent) {
    // The strings with a NUL are built with their length, or they would end at it: "Bearer t" is 8
    // bytes, the NUL and the X make 10; "X-A", NUL and B make 5.
    const struct {
        const char* name;
        platform::http::Header header;
        // A broken value is reported by the header's name. A broken name cannot be quoted, so the
        // header is reported by its position counted from 1: it is the second, after Content-Type.
        const char* says;  // which header the refusal names
    } cases[] = {
        {"CR LF in the value", {"Authorization", "Bearer t\r\nX-Injected: 1"}, "请求头 Authorization"},
        {"LF alone in the value", {"Authorization", "Bearer t\nX-Injected: 1"}, "请求头 Authorization"},
        {"CR alone in the value", {"Authorization", "Bearer t\rX-Injected: 1"}, "请求头 Authorization"},
        {"NUL in the value", {"Authorization", std::string("Bearer t\0X", 10)}, "请求头 Authorization"},
        {"LF in the name", {"X-A\nX-Injected", "1"}, "第 2 个请求头"},
        {"NUL in the name", {std::string("X-A\0B", 5), "1"}, "第 2 个请求头"},
    };
    for (const auto& c : cases) {
        for (const Method method : {Method::Get, Method::Post}) {
            Request r;
            r.method = method;
            r.url = url(method == Method::Get ? "/hello" : "/echo");
            r.headers = {{"Content-Type", "application/json"}, c.header};
            r.body = "{}";
            auto reply = send(r);
            ASSERT_FALSE(reply) << c.name;
            EXPECT_EQ(reply.error().kind, FailureKind::Transport) << c.name;
            EXPECT_NE(reply.error().text.find(c.says), std::string::npos) << reply.error().text;
            // The refusal never repeats the value (it may be a token).
            EXPECT_EQ(reply.error().text.find("Bearer"), std::string::npos) << reply.error().text;
            // The streaming call is a separate way in and has to refuse the same headers. Both
            // callbacks agree to go on, so the failure cannot come from them.
            auto streamed = platform::http::send_streaming(r, [](const auto&) { return true; }, [](std::string_view) { return true; });
            ASSERT_FALSE(streamed) << c.name;
            EXPECT_EQ(streamed.error().kind, FailureKind::Transport) << c.name;
        }
    }
    // Checked after the loops: six cases, two methods and two calls make 24 sends, and none of
    // them may have reached the server.
    EXPECT_TRUE(server_.requests().empty());
    // Tabs and every other byte of a value go out as they are.
    Request fine = get(url("/hello"));
    fine.headers = {{"X-Fine", "a\tb 值"}};
    auto reply = send(fine);
    ASSERT_TRUE(reply) << reply.error().text;
    ASSERT_EQ(server_.requests().size(), 1u);
}

// The limit is inclusive: a body of 5000 bytes passes at 5000 and fails at 4999.
TEST_F(HttpClientTest, TheBodyLimitCountsDecodedBytes) {
    const std::string body(5000, 'b');
    struct Case {
        std::uint64_t limit;
        bool ok;
    } cases[] = {{5000, true}, {4999, false}};
    for (const auto& c : cases) {
        server_.add_fault({.path = "/hello", .body = body});
        auto r = get(url("/hello"));
        r.max_body_bytes = c.limit;
        auto reply = send(r);
        EXPECT_EQ(reply.has_value(), c.ok) << c.limit;
        if (!reply) {
            EXPECT_EQ(reply.error().kind, FailureKind::Body);
        }
    }

    // 100,000 bytes that travel as a few hundred: the limit holds against what they inflate to.
    auto small = get(url("/gzip"));
    auto whole = send(small);
    ASSERT_TRUE(whole) << whole.error().text;
    EXPECT_EQ(whole->body, gzip_plain_);
    EXPECT_FALSE(whole->header("Content-Length")) << "a decoded body has no declared length";
    // One byte below the inflated size. Held against the compressed bytes, this limit would never
    // be reached.
    small.max_body_bytes = 99999;
    auto over = send(small);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, FailureKind::Body);
}

// Three of the ten bytes arrive before the connection is cut. The client must fail and not hand
// back "012" as a whole body.
TEST_F(HttpClientTest, ABodyCutShortIsABodyFailure) {
    server_.add_fault({.path = "/hello", .cut_after = 3, .body = "0123456789"});
    auto r = send(get(url("/hello")));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, FailureKind::Body);
}

TEST_F(HttpClientTest, TimeOutsEndASilentServer) {
    // The server stays silent for 2.5 seconds, well past both time-outs below, so the reply cannot
    // win the race against either.
    server_.add_fault({.path = "/hello", .delay_ms = 2500});
    auto quiet = get(url("/hello"));
    quiet.timeouts.no_progress = std::chrono::milliseconds(300);
    auto r = send(quiet);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, FailureKind::Transport);
    // The message carries the limit that ran out, so a change of its wording or unit has to be
    // made here too.
    EXPECT_NE(r.error().text.find("300 毫秒内没有收到数据"), std::string::npos) << r.error().text;

    server_.add_fault({.path = "/hello", .delay_ms = 2500});
    // Bounds the whole request instead of the gap between bytes; the limit on silence stays at its
    // default.
    auto bounded = get(url("/hello"));
    bounded.timeouts.overall = std::chrono::milliseconds(700);
    auto r2 = send(bounded);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error().kind, FailureKind::Transport);
    EXPECT_NE(r2.error().text.find("超时"), std::string::npos) << r2.error().text;
}

TEST_F(HttpClientTest, StreamingHandsOverTheBodyAndStopsWhenAsked) {
    // The chunks are views, so they are appended to a string of the test's own. Put together they
    // must equal the decompressed text, as with a plain send.
    std::string streamed;
    int heads = 0;
    auto head = platform::http::send_streaming(
        get(url("/gzip")),
        [&](const platform::http::ResponseHead& h) {
            ++heads;
            EXPECT_EQ(h.status, 200);
            return true;
        },
        [&](std::string_view chunk) {
            streamed.append(chunk);
            return true;
        });
    ASSERT_TRUE(head) << head.error().text;
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(streamed, gzip_plain_);

    // Returning false from the head callback ends the request, and the failure is Cancelled, so a
    // caller can tell its own stop from a network fault.
    auto refused = platform::http::send_streaming(
        get(url("/hello")), [](const platform::http::ResponseHead&) { return false; },
        [](std::string_view) { return true; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::Cancelled);

    // The request holds just a pointer to the flag, so the flag must outlive the send. It is set
    // beforehand, and the reply is held back two seconds so that it cannot arrive before the flag
    // is looked at.
    std::atomic<bool> cancel{true};
    auto r = get(url("/hello"));
    r.cancel = &cancel;
    server_.add_fault({.path = "/hello", .delay_ms = 2000});
    auto cancelled = send(r);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, FailureKind::Cancelled);
}

TEST_F(HttpClientTest, AFailedStatusNeverReachesTheBodySink) {
    server_.add_fault({.path = "/hello", .status = 500, .body = "server trouble"});
    bool body_seen = false;
    // The head callback returns true, so a refusal there cannot be the reason why the sink sees
    // nothing. An error page thus never mixes with the data a caller is collecting.
    auto r = platform::http::send_streaming(
        get(url("/hello")), [](const platform::http::ResponseHead&) { return true; },
        [&](std::string_view) {
            body_seen = true;
            return true;
        });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().status, 500);
    EXPECT_FALSE(body_seen);
}

}  // namespace
}  // namespace zelm::testing
