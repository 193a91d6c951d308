// zelm-query syllables: each input text with the pieces parse_pinyin cuts it into.
#include "pinyin/parser.h"
#include "query.h"

namespace zelm::query {
namespace {

const bool registered = register_subcommand({
    .name = "syllables",
    .help = "each input a text: its pinyin pieces, left to right",
    .options = {},
    .prepare = nullptr,
    .answer = [](Context&, const std::string& input) { return parse_pinyin(input); },
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
