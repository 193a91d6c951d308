// zelm-query traditional: each input a text; answers it with every simplified character
// of the built-in table replaced by its traditional form.
#include "input/traditional.h"
#include "query.h"

namespace zelm::query {
namespace {

const bool registered = register_subcommand({
    .name = "traditional",
    .help = "each input a text: its traditional form",
    .answer = [](Context&, const std::string& input) { return std::vector<std::string>{to_traditional(input)}; },
});

}  // namespace
}  // namespace zelm::query
