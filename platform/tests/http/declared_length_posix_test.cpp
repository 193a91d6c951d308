// A malformed Content-Length counts as none: the body is what comes until the connection
// ends. (The Windows client frames the body by its own reading of the header, which this
// client cannot turn off there: a value it reads as a number fails the request instead.)
#include <gtest/gtest.h>

#include <string>

#include "platform/http.h"
#include "support/raw_http_server.h"

namespace zelm::testing {
namespace {

TEST(DeclaredLength, AMalformedLengthCountsAsNone) {
    std::string whole(120, 'x');
    for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<char>('A' + i % 26);
    for (const char* value : {"12a", "-120", "1 2", "12, 12", "0x78", ""}) {
        SCOPED_TRACE(value);
        RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::string(value) + "\r\n\r\n" + whole);
        platform::http::Request request;
        request.url = server.url("/file");
        auto r = platform::http::send(request);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(r->body, whole);
        EXPECT_EQ(r->header("Content-Length"), value) << "the header is handed on as it came";
    }
}

}  // namespace
}  // namespace zelm::testing
