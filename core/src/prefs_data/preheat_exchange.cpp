#include "prefs_data/preheat_exchange.h"

#include "platform/files.h"
#include "prefs_data/text_file.h"
#include "util/text.h"

namespace zelm {

void write_preheat_request(const std::filesystem::path& data_dir, bool repreheat) {
    const auto path = data_dir / PREHEAT_REQUEST_FILE;
    if (!repreheat) {
        // The server has not taken a request to preheat again yet: a report comes with it.
        auto pending = read_utf8_file(path);
        if (pending && trim(*pending) == PREHEAT_REQUEST_REPREHEAT) return;
    }
    (void)platform::replace_file(path, repreheat ? PREHEAT_REQUEST_REPREHEAT : PREHEAT_REQUEST_STATUS);
}

std::optional<PreheatSnapshot> read_preheat_status(const std::filesystem::path& data_dir) {
    auto bytes = platform::read_file(data_dir / PREHEAT_STATUS_FILE);
    if (!bytes) return std::nullopt;
    auto snapshot = read_preheat_snapshot(*bytes);
    if (!snapshot) return std::nullopt;
    return *snapshot;
}

}  // namespace zelm
