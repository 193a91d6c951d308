// zelm-query json-check: each input is a file path; answers the file's JSON read by the
// strict reader and written back compact, or "error: " and why it was refused.
#include "answer_text.h"
#include "json/reader.h"
#include "json/tree.h"
#include "platform/files.h"
#include "query.h"

namespace zelm::query {
namespace {

std::vector<std::string> check(Context&, const std::string& input) {
    auto bytes = platform::read_file(input);
    if (!bytes) return {error_line(bytes.error())};
    std::string_view text = *bytes;
    // Files in the data folder may carry a byte-order mark from a text editor; every
    // reader of such a file takes it off before the strict reader sees the text.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto value = json::parse_strict(text);
    if (!value) return {error_line(value.error())};
    return {json::to_text(*value, json::Layout::Compact)};
}

const bool registered = register_subcommand({
    .name = "json-check",
    .help = "each input a file path: its JSON written back compact, or error: why it is refused",
    .answer = check,
});

}  // namespace
}  // namespace zelm::query
