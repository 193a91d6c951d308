// zelm-query preheat-request: the request that zelm-prefs writes for the server's preheat,
// in the data folder as zelm-prefs finds it.
#include <string>
#include <vector>

#include "answer_text.h"
#include "platform/files.h"
#include "prefs_data/preheat_exchange.h"
#include "prefs_data/store_frame.h"
#include "query.h"

namespace zelm::query {
namespace {

std::vector<std::string> answer_preheat_request(Context&, const std::string& input) {
    // The match is exact and comes before any write, so a rejected input leaves the request file
    // as it was.
    if (input != PREHEAT_REQUEST_REPREHEAT && input != PREHEAT_REQUEST_STATUS) {
        return {error_line("请求须为 repreheat 或 status")};
    }
    // Resolved once, so the write and the read-back below use the same folder.
    const auto dir = get_data_dir();
    // After the check above, false can only mean status: repreheat passes true, status passes
    // false.
    write_preheat_request(dir, input == PREHEAT_REQUEST_REPREHEAT);
    auto content = platform::read_file(dir / PREHEAT_REQUEST_FILE);
    if (!content) return {error_line(content.error())};
    return {one_line(*content)};
}

// The initialisers must stay in the member order of Subcommand; finish is left out and so stays
// empty.
const bool registered = register_subcommand({
    .name = "preheat-request",
    .help = "each input repreheat or status, written as the preheat request in the data folder found by "
            "the APPDATA rule: the request file's content afterwards, each line end shown as \\n",
    .options = {},
    .prepare = nullptr,
    .answer = answer_preheat_request,
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
