#pragma once
// zelm-devserver's HTTP side: a cpp-httplib server on loopback (plain, or TLS with the
// files given) that hands each request to the route registered for its method and path,
// keeps a log of the requests, and plays the faults of faults.h on the replies. Each role
// (the sync service, the update server) registers its routes; the control routes under /_dev
// belong to the server itself:
//   POST /_dev/fault     a fault as a JSON object (faults.h)
//   POST /_dev/reset     forget every fault
//   GET  /_dev/requests  the log: a JSON array of {method, path, query, headers, body}
// Control requests are neither logged nor hit by faults. The log as /_dev/requests shows
// it hides passwords and tokens (request bodies, queries and the Authorization header).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "faults.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zelm::devserver {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct DevRequest {
    std::string method;
    std::string path;
    std::string query;  // raw, without the "?"
    HeaderList headers;
    std::multimap<std::string, std::string> params;  // the query, decoded
    std::string body;
    std::string own_address;  // scheme://host:port followed by the request target

    std::optional<std::string> header(std::string_view name) const;  // case-insensitive
    std::optional<std::string> param(const std::string& name) const;
};

struct DevReply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    HeaderList headers;

    static DevReply json(int status, const nlohmann::json& body);
};

// `fault` is the fault that hits this reply, if any (for knobs a route plays itself).
using RouteHandler = std::function<DevReply(const DevRequest&, const Fault* fault)>;

struct LoggedRequest {
    std::string method;
    std::string path;
    std::string query;
    HeaderList headers;
    std::string body;
};

struct TlsFiles {
    std::filesystem::path certificate;  // PEM, may hold the chain
    std::filesystem::path private_key;  // PEM
};

class DevServer {
public:
    explicit DevServer(std::optional<TlsFiles> tls = std::nullopt);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Registers a route for an exact path; set them before start.
    void route(const std::string& method, const std::string& path, RouteHandler handler);
    // A route for every path that starts with `prefix` and has no exact route; the longest
    // prefix wins.
    void prefix_route(const std::string& method, const std::string& prefix, RouteHandler handler);
    // A control route under /_dev (not logged, no faults).
    void control_route(const std::string& method, const std::string& path, RouteHandler handler);

    // Binds host:port (0: a free port) and serves on a thread of its own.
    bool start(const std::string& host = "127.0.0.1", int port = 0, std::string* error = nullptr);
    // Serves on the calling thread until stop() (the program's main loop).
    bool bind(const std::string& host, int port, std::string* error);
    void serve();
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" (https with TLS).
    std::string base_url() const;

    FaultTable& faults() { return faults_; }
    void add_fault(Fault f) { faults_.add(std::move(f)); }
    std::vector<LoggedRequest> requests() const;
    void clear_requests();

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    DevReply dispatch(const DevRequest& req, const std::optional<Fault>& fault);

    struct PrefixRoute {
        std::string method;
        std::string prefix;
        RouteHandler handler;
    };
    const PrefixRoute* prefix_route_for(const DevRequest& req) const;

    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    std::string host_ = "127.0.0.1";
    int port_ = 0;
    std::thread thread_;
    FaultTable faults_;
    std::map<std::pair<std::string, std::string>, RouteHandler> routes_;
    std::vector<PrefixRoute> prefix_routes_;
    std::map<std::pair<std::string, std::string>, RouteHandler> control_routes_;
    mutable std::mutex log_mutex_;
    std::vector<LoggedRequest> log_;
};

// The log as the program shows it.
nlohmann::json requests_to_json(const std::vector<LoggedRequest>& log);

}  // namespace zelm::devserver
