// zelm-query preheat-status: the server's preheat report as zelm-prefs reads it from the
// data folder.
#include <cstdio>
#include <string>

#include "prefs_data/preheat_exchange.h"
#include "prefs_data/store_frame.h"
#include "query.h"

namespace zelm::query {
namespace {

// Returns 0 whether or not a report was read, so a caller has to tell the two cases apart by the
// printed text.
int run_preheat_status(Context&) {
    // Kept when the read yields no snapshot; otherwise replaced whole by the JSON.
    std::string line = "none";
    if (auto snapshot = read_preheat_status(get_data_dir())) {
        json::Writer writer(json::Layout::Compact);
        write_preheat_snapshot(*snapshot, writer);
        line = writer.take();
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 0;
}

// run does the whole job without inputs, so answer stays null.
const bool registered = register_subcommand({
    .name = "preheat-status",
    .help = "no input: preheat_status.json in the data folder found by the APPDATA rule as compact JSON "
            "with its members in order, or \"none\" when it is missing or unreadable",
    .options = {},
    .prepare = nullptr,
    .answer = nullptr,
    .run = run_preheat_status,
});

}  // namespace
}  // namespace zelm::query
