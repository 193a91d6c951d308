#pragma once
// An HTTP server on 127.0.0.1 that answers every request with bytes the test writes out
// whole, head included: for the faults a real server library would not send (a
// Content-Length of "12a" or "-120", a body shorter than declared) and for replies that keep
// the connection open after their body. It reads each request's head, writes the answer,
// then closes the connection, or keeps it open until the test ends.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelm::testing {

class RawHttpServer {
public:
    // `keep_open`: the connection stays open after the answer, as a server that keeps
    // connections alive does.
    RawHttpServer(std::string answer, bool keep_open = false) : answer_(std::move(answer)), keep_open_(keep_open) {
#ifdef _WIN32
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;
    ~RawHttpServer() {
        stopping_ = true;
        // Ends the accept under way (closing alone does not, here).
#ifdef _WIN32
        ::shutdown(listener_, SD_BOTH);
#else
        ::shutdown(listener_, SHUT_RDWR);
#endif
        close_socket(listener_);
        if (thread_.joinable()) thread_.join();
        std::lock_guard lock(mutex_);
        for (auto s : held_) close_socket(s);
#ifdef _WIN32
        ::WSACleanup();
#endif
    }

    // 0 when the server could not start.
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests() const { return requests_.load(); }

private:
#ifdef _WIN32
    using Socket = SOCKET;
    static void close_socket(Socket s) { ::closesocket(s); }
    static constexpr int SEND_FLAGS = 0;
#else
    using Socket = int;
    static void close_socket(Socket s) { ::close(s); }
    // A client that stops reading early must not end the test with SIGPIPE.
    static constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#endif

    void serve() {
        while (!stopping_) {
            Socket client = ::accept(listener_, nullptr, nullptr);
#ifdef _WIN32
            if (client == INVALID_SOCKET) return;
#else
            if (client < 0) return;
#endif
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const int n = static_cast<int>(::recv(client, buffer, sizeof buffer, 0));
                if (n <= 0) break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            ++requests_;
            std::size_t sent = 0;
            while (sent < answer_.size()) {
                const int n = static_cast<int>(
                    ::send(client, answer_.data() + sent, static_cast<int>(answer_.size() - sent), SEND_FLAGS));
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            if (keep_open_) {
                std::lock_guard lock(mutex_);
                held_.push_back(client);
            } else {
#ifdef _WIN32
                ::shutdown(client, SD_SEND);
#else
                ::shutdown(client, SHUT_WR);
#endif
                close_socket(client);
            }
        }
    }

    std::string answer_;
    bool keep_open_ = false;
    Socket listener_{};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::vector<Socket> held_;
    std::thread thread_;
};

}  // namespace zelm::testing
