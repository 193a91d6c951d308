// zelm-query config-default: the text of the default config.json, byte for byte.
#include <cstdio>

#include "config/config_json.h"
#include "config/engine_config.h"
#include "query.h"

namespace zelm::query {
namespace {

int run_config_default(Context&) {
    const std::string text = engine_config_pretty_text(default_engine_config());
    // The file has no final line end, and neither has this output.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

const bool registered = register_subcommand({
    .name = "config-default",
    .help = "no input: prints the default config.json exactly as it is written (pretty JSON, "
            "no final line end)",
    .options = {},
    .prepare = nullptr,
    .answer = nullptr,
    .run = run_config_default,
});

}  // namespace
}  // namespace zelm::query
