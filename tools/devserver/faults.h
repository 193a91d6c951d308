#pragma once
// Faults that zelm-devserver plays on its next replies to one path, for tests of how the
// clients cope: a status (with its Location), a delay, a body cut short, an unknown
// member padding a JSON reply, a body replaced, a gzip-encoded body, a body without a
// declared length, a body that trickles in, a page size, an endless pull.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelm::devserver {

// The piece of a trickled body sent after each pause.
inline constexpr std::size_t TRICKLE_BYTES = 1024;

struct Fault {
    std::string path;  // the request path it hits, e.g. "/api/sync/pull"
    int times = 1;     // how many replies it hits; 0: every one until reset
    int status = 0;    // 0: the normal status
    std::string location;  // with a 3xx status; empty: the request's own address
    int delay_ms = 0;      // before the reply starts
    std::optional<std::size_t> cut_after;  // close after this many body bytes, Content-Length kept
    std::size_t pad_bytes = 0;             // an unknown member of this length in a JSON object reply
    std::optional<std::string> body;       // this text instead of the reply body
    bool gzip = false;                     // the body gzip-encoded, with its Content-Encoding
    bool no_length = false;                // the body sent in chunks, with no Content-Length
    int trickle_ms = 0;                    // a pause before each piece of TRICKLE_BYTES of the body
    std::optional<std::size_t> page_size;  // pulls: at most this many records a page
    bool endless = false;                  // pulls: a page that never ends, the cursor moving on
};

// Reads a fault from its JSON object form (the members named as above); unknown members
// and wrong types are refused, so a mistyped knob never passes silently.
std::optional<Fault> fault_from_json(const nlohmann::json& v, std::string* error);

class FaultTable {
public:
    void add(Fault fault);
    // The first fault still in force for `path`, counted as used.
    std::optional<Fault> take(const std::string& path);
    void clear();

private:
    std::mutex mutex_;
    std::vector<Fault> faults_;
};

}  // namespace zelm::devserver
