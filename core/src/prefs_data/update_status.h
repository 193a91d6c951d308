#pragma once
// update\status.json in the program folder, as the about page reads it: how far a run of
// the updater service has come. What the phases mean is the writer's and the page's
// business; the reader passes the texts through.
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"
#include "json/writer.h"
#include "util/result.h"

namespace zelm::updater {

struct Status {
    std::string phase;
    std::string message;
    std::string version;
    std::uint64_t done = 0;   // 0 when absent
    std::uint64_t total = 0;  // 0 when absent
    std::uint64_t updated_at = 0;

    bool operator==(const Status&) const = default;
};

// Members in any order, done and total optional; or the array of the six values in this
// order. A caller treats an error as no news.
Result<Status> status_from_json(const json::Value& v);
Result<Status> read_status(std::string_view bytes);
// The six members in the order above.
void write_status(const Status& s, json::Writer& writer);

}  // namespace zelm::updater
