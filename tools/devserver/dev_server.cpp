/*
 * Catch-all handlers on the cpp-httplib server send requests to handle(), which copies them into a
 * DevRequest. Paths under /_dev/ go straight to the control table; the others are logged, take a
 * fault if one waits for the path, and get their reply from dispatch(). Fault knobs are split by
 * layer: dispatch() changes the status, body and headers, while write_reply() changes how the
 * bytes leave. Handlers run on the library's worker threads, so the log and the fault table have
 * their own locks; the route tables have none and must be filled before serving starts.
 */
#include "dev_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "gzip.h"
#include "platform/http.h"

namespace zelm::devserver {
namespace {

void pause_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Picks one of three ways to send the body: chunked for no_length, a sized provider for a body
// that is cut, trickled or already encoded, and set_content() for the rest.
void write_reply(httplib::Response& res, const DevReply& reply, const std::optional<Fault>& fault) {
    res.status = reply.status;
    bool encoded = false;
    for (const auto& [name, value] : reply.headers) {
        res.set_header(name, value);
        encoded = encoded || platform::http::same_header_name(name, "Content-Encoding");
    }
    const std::size_t size = reply.body.size();
    // A cut at or past the end is no cut: cut_after 500 on a 200-byte body gives cut = 200 and
    // cut_short = false.
    const std::size_t cut = fault && fault->cut_after ? std::min(*fault->cut_after, size) : size;
    const bool cut_short = cut < size;
    const int trickle_ms = fault ? fault->trickle_ms : 0;
    // A trickled body goes out one small piece after each pause.
    const std::size_t most = trickle_ms > 0 ? TRICKLE_BYTES : size;
    // cpp-httplib calls the providers after the handler has returned and `reply` is gone, so they
    // share ownership of a copy.
    auto body = std::make_shared<std::string>(reply.body);
    if (fault && fault->no_length) {
        // Chunked: the end of the body is the last chunk; a body cut short never sends it.
        res.set_chunked_content_provider(
            reply.content_type, [body, cut, cut_short, most, trickle_ms](std::size_t offset, httplib::DataSink& sink) {
                // The offset counts the bytes written so far. With trickling, an uncut body of
                // 2500 bytes goes out as 1024, 1024 and 452, and the call at offset 2500 ends it.
                if (offset >= cut) {
                    if (cut_short) return false;
                    sink.done();
                    return true;
                }
                pause_ms(trickle_ms);
                return sink.write(body->data() + offset, std::min(most, cut - offset));
            });
        return;
    }
    if (cut_short || trickle_ms > 0 || (encoded && !reply.body.empty())) {
        // The full length is declared, then the connection closes after `cut` bytes. A body
        // given by a provider is also one that cpp-httplib never compresses a second time.
        res.set_content_provider(
            size, reply.content_type,
            [body, cut, most, trickle_ms](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Reached only for a cut body, since the library stops asking at the declared
                // length. With size 1000 and cut_after 300, one call writes 300 bytes and the next
                // returns false.
                if (offset >= cut) return false;
                pause_ms(trickle_ms);
                return sink.write(body->data() + offset, std::min({length, cut - offset, most}));
            });
        return;
    }
    res.set_content(reply.body, reply.content_type);
}

}  // namespace

std::optional<std::string> DevRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (platform::http::same_header_name(n, name)) return v;
    }
    return std::nullopt;
}

std::optional<std::string> DevRequest::param(const std::string& name) const {
    auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

DevReply DevReply::json(int status, const nlohmann::json& body) {
    DevReply r;
    r.status = status;
    r.body = body.dump();
    return r;
}

DevServer::DevServer(std::optional<TlsFiles> tls) {
    if (tls) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
        // Unusable files do not throw here; bind() finds out through is_valid().
        server_ = std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->private_key.c_str());
        tls_ = true;
#else
        // cpp-httplib was built without OpenSSL here (the Windows build): no TLS server;
        // tests ask tls_available() first.
        server_ = std::make_unique<httplib::Server>();
#endif
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);

    control_route("POST", "/_dev/fault", [this](const DevRequest& req, const Fault*) {
        // Bad text gives a discarded value instead of an exception; that is not an object, so
        // fault_from_json() refuses it and the reply is a 400.
        auto v = nlohmann::json::parse(req.body, nullptr, false);
        std::string error;
        auto fault = fault_from_json(v, &error);
        if (!fault) return DevReply::json(400, {{"error", error}});
        faults_.add(std::move(*fault));
        return DevReply::json(200, {{"ok", true}});
    });
    control_route("POST", "/_dev/reset", [this](const DevRequest&, const Fault*) {
        // Only the faults go; the log stays until clear_requests().
        faults_.clear();
        return DevReply::json(200, {{"ok", true}});
    });
    control_route("GET", "/_dev/requests", [this](const DevRequest&, const Fault*) {
        return DevReply::json(200, requests_to_json(requests()));
    });
}

// The serving thread must be joined before the members its handlers use are destroyed.
DevServer::~DevServer() { stop(); }

void DevServer::route(const std::string& method, const std::string& path, RouteHandler handler) {
    // Registering the same method and path again replaces the earlier handler.
    routes_[{method, path}] = std::move(handler);
}

void DevServer::prefix_route(const std::string& method, const std::string& prefix, RouteHandler handler) {
    prefix_routes_.push_back(PrefixRoute{method, prefix, std::move(handler)});
}

void DevServer::control_route(const std::string& method, const std::string& path, RouteHandler handler) {
    // handle() looks here only for paths that start with "/_dev/", so a control route registered
    // elsewhere is not reached.
    control_routes_[{method, path}] = std::move(handler);
}

// Once this succeeds port_ holds the real port, so base_url() can be announced before serve() is
// called.
bool DevServer::bind(const std::string& host, int port, std::string* error) {
    if (!server_->is_valid()) {
        if (error) *error = "the TLS certificate or key cannot be used";
        return false;
    }
    host_ = host;
    if (port == 0) {
        port_ = server_->bind_to_any_port(host);
    } else {
        // Both branches report failure as -1, which the check below turns into the error text.
        port_ = server_->bind_to_port(host, port) ? port : -1;
    }
    if (port_ <= 0) {
        if (error) *error = "cannot listen on " + host + ":" + std::to_string(port);
        return false;
    }
    return true;
}

void DevServer::serve() { server_->listen_after_bind(); }

bool DevServer::start(const std::string& host, int port, std::string* error) {
    if (!bind(host, port, error)) return false;
    thread_ = std::thread([this] { serve(); });
    // Gives the new thread up to 5000 naps of 1 ms to reach its listening loop, so that the caller
    // normally finds the server running.
    for (int waited = 0; !server_->is_running() && waited < 5000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void DevServer::stop() {
    // stop() has to come before join(): serve() returns only once the server is stopped. A second
    // call finds no joinable thread, so the destructor may follow an explicit stop().
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string DevServer::base_url() const {
    return std::string(tls_ ? "https://" : "http://") + host_ + ":" + std::to_string(port_);
}

std::vector<LoggedRequest> DevServer::requests() const {
    std::lock_guard lock(log_mutex_);
    // Returns a copy made under the lock, so callers can walk or mask it while new requests are
    // being logged.
    return log_;
}

void DevServer::clear_requests() {
    std::lock_guard lock(log_mutex_);
    log_.clear();
}

void DevServer::handle(const httplib::Request& r, httplib::Response& res) {
    DevRequest req;
    req.method = r.method;
    req.path = r.path;
    // Taken from the raw target so that the log keeps the query's encoding; params holds the
    // decoded form.
    if (auto q = r.target.find('?'); q != std::string::npos) req.query = r.target.substr(q + 1);
    for (const auto& [name, value] : r.headers) req.headers.emplace_back(name, value);
    for (const auto& [name, value] : r.params) req.params.emplace(name, value);
    req.body = r.body;
    // Prefers the name the client itself used, so that a redirect to own_address leads back to the
    // same place.
    std::string host = r.get_header_value("Host");
    if (host.empty()) host = host_ + ":" + std::to_string(port_);
    req.own_address = std::string(tls_ ? "https://" : "http://") + host + r.target;

    // Checked before logging and faults, so a reset gets through whatever faults are waiting.
    if (req.path.starts_with("/_dev/")) {
        auto it = control_routes_.find({req.method, req.path});
        DevReply reply = it == control_routes_.end() ? DevReply::json(404, {{"error", "not found"}}) : it->second(req, nullptr);
        write_reply(res, reply, std::nullopt);
        return;
    }

    {
        // The request is logged before its fault plays, so delayed and cut replies show up too.
        // The lock ends with this block and is not held during the delay.
        std::lock_guard lock(log_mutex_);
        log_.push_back(LoggedRequest{req.method, req.path, req.query, req.headers, req.body});
    }
    // The match is on the path without its query, whatever the method, and it uses up one of the
    // fault's times even if no route answers.
    const std::optional<Fault> fault = faults_.take(req.path);
    if (fault && fault->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
    DevReply reply = dispatch(req, fault);
    write_reply(res, reply, fault);
}

DevReply DevServer::dispatch(const DevRequest& req, const std::optional<Fault>& fault) {
    // A status fault answers in place of the route, so the handler has no side effects, and
    // padding and gzip are skipped. The delay, cut and trickle still apply, as they are played
    // outside this method.
    if (fault && fault->status != 0) {
        DevReply reply;
        reply.status = fault->status;
        reply.body = fault->body.value_or("");
        if (fault->status >= 300 && fault->status < 400) {
            // Without a location the client is sent back to the address it asked for: a loop while
            // the fault lasts, or with times = 1 a single detour.
            reply.headers.emplace_back("Location", fault->location.empty() ? req.own_address : fault->location);
        }
        return reply;
    }
    // Points into the caller's fault, so a handler must not keep it after returning.
    const Fault* hit = fault ? &*fault : nullptr;
    DevReply reply = DevReply::json(404, {{"error", "not found"}});
    // An exact route wins over any prefix. If neither matches, the 404 stays and the body knobs
    // below still work on it.
    if (auto it = routes_.find({req.method, req.path}); it != routes_.end()) {
        reply = it->second(req, hit);
    } else if (const PrefixRoute* p = prefix_route_for(req)) {
        reply = p->handler(req, hit);
    }
    if (!fault) return reply;
    // The route has already run, so its effects on the service stand although the client sees
    // another body. A replaced body is not padded.
    if (fault->body) {
        reply.body = *fault->body;
    } else if (fault->pad_bytes > 0) {
        // Spliced into the text rather than parsed and written again: the padding may be
        // tens of megabytes.
        const auto close = reply.body.find_last_of('}');
        if (reply.body.starts_with("{") && close != std::string::npos) {
            // Decides on the comma: with pad_bytes 3, {"a":1} becomes {"a":1,"zz_padding":"xxx"},
            // while { } gets the member without a leading comma.
            const bool empty = reply.body.find_first_not_of(" \t\r\n", 1) == close;
            std::string member = std::string(empty ? "" : ",") + "\"zz_padding\":\"" + std::string(fault->pad_bytes, 'x') + "\"";
            reply.body.insert(close, member);
        }
    }
    // Comes last so that the replaced or padded text is what gets compressed; cut_after therefore
    // counts compressed bytes.
    if (fault->gzip) {
        reply.body = gzip_bytes(reply.body);
        reply.headers.emplace_back("Content-Encoding", "gzip");
    }
    return reply;
}

const DevServer::PrefixRoute* DevServer::prefix_route_for(const DevRequest& req) const {
    const PrefixRoute* best = nullptr;
    for (const auto& p : prefix_routes_) {
        // The strict comparison keeps the earlier registration when two prefixes are equal. For
        // "/api/x", "/api" beats "/" in either order.
        if (p.method == req.method && req.path.starts_with(p.prefix) && (!best || p.prefix.size() > best->prefix.size())) {
            best = &p;
        }
    }
    return best;
}

namespace {

constexpr std::string_view SECRET_SHOWN = "***";

// Names of JSON members and query fields whose values are passwords or tokens.
bool secret_name(std::string_view name) {
    // Whole names are compared without regard to case: "Token" is hidden, "token_id" is not.
    for (std::string_view secret : {"password", "access_token", "refresh_token", "token"}) {
        if (platform::http::same_header_name(name, secret)) return true;
    }
    return false;
}

// An Authorization value with its credentials hidden: the scheme stays ("Bearer ***").
std::string shown_authorization(std::string_view value) {
    const auto space = value.find(' ');
    // With no scheme in front, the whole value may be the credential, so nothing of it is kept.
    if (space == std::string_view::npos) return std::string(SECRET_SHOWN);
    return std::string(value.substr(0, space + 1)) + std::string(SECRET_SHOWN);
}

// True when it hid something.
bool hide_secret_members(nlohmann::json& v) {
    bool hid = false;
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (secret_name(it.key())) {
                // Replaces the value whatever its type, so an object or array under a secret name
                // vanishes whole.
                it.value() = SECRET_SHOWN;
                hid = true;
            } else {
                // The recursive call stands left of || on purpose: the other way round, it would
                // be skipped once something had been hidden, and later secrets would show.
                hid = hide_secret_members(it.value()) || hid;
            }
        }
    } else if (v.is_array()) {
        for (auto& item : v) hid = hide_secret_members(item) || hid;
    }
    return hid;
}

// A JSON body with every secret member's value shown as "***"; any other body as it came.
std::string shown_body(const std::string& body) {
    auto v = nlohmann::json::parse(body, nullptr, false);
    // When nothing was hidden the original text is returned, so its spacing and member order
    // survive.
    if (v.is_discarded() || !hide_secret_members(v)) return body;
    return v.dump();
}

std::string shown_query(std::string_view query) {
    std::string out;
    std::size_t at = 0;
    // The bound is <= so that a trailing empty field is kept: "a=1&" comes out unchanged.
    // "since=5&token=abc" becomes "since=5&token=***".
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view pair = query.substr(at, end - at);
        const std::size_t eq = pair.find('=');
        if (at > 0) out.push_back('&');
        if (eq != std::string_view::npos && secret_name(pair.substr(0, eq))) {
            out.append(pair.substr(0, eq + 1)).append(SECRET_SHOWN);
        } else {
            out.append(pair);
        }
        at = end + 1;
    }
    return out;
}

}  // namespace

// The log as anyone on this machine may read it: passwords and tokens never show.
nlohmann::json requests_to_json(const std::vector<LoggedRequest>& log) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& r : log) {
        nlohmann::json headers = nlohmann::json::object();
        for (const auto& [name, value] : r.headers) {
            const std::string shown =
                platform::http::same_header_name(name, "Authorization") ? shown_authorization(value) : value;
            auto& slot = headers[name];
            // A repeated header is joined with ", "; a new slot is null, so the first value is
            // stored alone. Each value is masked before it is joined.
            slot = slot.is_string() ? slot.get<std::string>() + ", " + shown : shown;
        }
        out.push_back({{"method", r.method},
                       {"path", r.path},
                       {"query", shown_query(r.query)},
                       {"headers", headers},
                       {"body", shown_body(r.body)}});
    }
    return out;
}

}  // namespace zelm::devserver
