// zelm-query update-status: an updater status file as the about page of zelm-prefs reads it.
#include <string>
#include <vector>

#include "answer_text.h"
#include "platform/files.h"
#include "prefs_data/update_status.h"
#include "query.h"

namespace zelm::query {
namespace {

// Parses the bytes of a status file into a record and writes that record back as compact JSON, so
// the answer shows what the reader understood, not the file's own text. A failed read or parse
// ends in a single error line. No state is kept between inputs.
std::vector<std::string> answer_update_status(Context&, const std::string& path) {
    auto bytes = platform::read_file(path);
    if (!bytes) return {error_line(bytes.error())};
    auto status = updater::read_status(*bytes);
    if (!status) return {error_line(status.error())};
    json::Writer writer(json::Layout::Compact);
    updater::write_status(*status, writer);
    return {writer.take()};
}

const bool registered = register_subcommand({
    .name = "update-status",
    .help = "each input the path of an updater status.json: its record as compact JSON with the members "
            "in order (done and total 0 when left out), or \"error: ...\"",
    .options = {},
    .prepare = nullptr,
    .answer = answer_update_status,
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
