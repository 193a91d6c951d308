// zelm-query config-check: reads a config.json as the configuration manager does and shows
// the configuration it holds, written back in the file's own pretty form.
#include <string>
#include <vector>

#include "config/config_json.h"
#include "platform/files.h"
#include "answer_text.h"
#include "query.h"

namespace zelm::query {
namespace {

std::vector<std::string> answer_config_check(Context&, const std::string& path) {
    auto bytes = platform::read_file(path);
    if (!bytes) return {error_line(bytes.error())};
    std::string_view text = *bytes;
    // As at load: a UTF-8 byte-order mark in front is dropped.
    if (text.size() >= 3 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto config = deserialize_engine_config(text);
    if (!config) return {error_line(config.error())};
    return {one_line(engine_config_pretty_text(*config))};
}

const bool registered = register_subcommand({
    .name = "config-check",
    .help = "each input a path of a config.json: the configuration it holds, written back in the "
            "pretty form of the file with every line end shown as the two characters \\n (so each "
            "answer stays on one line), or \"error: ...\" when the file cannot be read or parsed",
    .options = {},
    .prepare = nullptr,
    .answer = answer_config_check,
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
