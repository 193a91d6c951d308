// zelm-query url: each input a text; answers its web-address or e-mail candidates in the
// engine's order (nothing when the text is no address).
#include "input/url_mode.h"
#include "query.h"

namespace zelm::query {
namespace {

std::vector<std::string> url_candidates(Context&, const std::string& input) {
    std::vector<std::string> out;
    for (const Candidate& c : detect_url_input(input)) out.push_back(c.text);
    return out;
}

const bool registered = register_subcommand({
    .name = "url",
    .help = "each input a text: its web-address or e-mail candidates",
    .answer = url_candidates,
});

}  // namespace
}  // namespace zelm::query
