// zelm-query compare-versions [--current V]: each input a version text: "newer" when it
// is newer than V (the running build's own version by default), else "not-newer".
#include "query.h"
#include "sync/release_manifest.h"

namespace zelm::query {
namespace {

std::vector<std::string> answer(Context& ctx, const std::string& input) {
    const std::string* current = ctx.option("current");
    const bool newer = compare_versions(input, current ? std::string_view(*current) : CURRENT_VERSION);
    return {newer ? "newer" : "not-newer"};
}

const bool registered = register_subcommand({
    .name = "compare-versions",
    .help = "each input a version: newer or not-newer against --current (this build's version by default)",
    .options = {"current"},
    .answer = answer,
});

}  // namespace
}  // namespace zelm::query
