#pragma once
// A zelm-devserver started in the test on 127.0.0.1:0, with a few plain routes that the
// client tests ask for.
#include <gtest/gtest.h>

#include <string>

#include "dev_server.h"
#include "gzip.h"

namespace zelm::testing {

using devserver::gzip_bytes;

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.route("GET", "/hello", [](const devserver::DevRequest&, const devserver::Fault*) {
            devserver::DevReply r;
            // Not a type the server compresses on its own, so the declared length stays.
            r.content_type = "application/octet-stream";
            r.body = "你好";
            r.headers.emplace_back("X-Zelm-Test", "yes");
            return r;
        });
        server_.route("POST", "/echo", [](const devserver::DevRequest& req, const devserver::Fault*) {
            devserver::DevReply r;
            r.content_type = "text/plain";
            r.body = req.body;
            return r;
        });
        server_.route("GET", "/gzip", [this](const devserver::DevRequest&, const devserver::Fault*) {
            devserver::DevReply r;
            r.content_type = "application/octet-stream";
            r.body = gzip_bytes(gzip_plain_);
            r.headers.emplace_back("Content-Encoding", "gzip");
            return r;
        });
        std::string error;
        ASSERT_TRUE(server_.start("127.0.0.1", 0, &error)) << error;
    }

    std::string url(const std::string& path) const { return server_.base_url() + path; }

    devserver::DevServer server_;
    std::string gzip_plain_ = std::string(100000, 'z');
};

}  // namespace zelm::testing
