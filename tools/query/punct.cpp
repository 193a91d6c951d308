// zelm-query punct: each input one character; answers its Chinese punctuation text, or
// nothing for a character that is no punctuation key (or an input of other length).
#include "input/punctuation.h"
#include "query.h"
#include "util/utf8.h"

namespace zelm::query {
namespace {

std::vector<std::string> punct_of(Context&, const std::string& input) {
    const std::u32string chars = utf8::to_u32(input);
    if (chars.size() != 1) return {};
    auto text = chinese_punctuation_for(chars[0]);
    if (!text) return {};
    return {*text};
}

const bool registered = register_subcommand({
    .name = "punct",
    .help = "each input one character: its Chinese punctuation",
    .answer = punct_of,
});

}  // namespace
}  // namespace zelm::query
