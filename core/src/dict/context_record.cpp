/*
 * Turns next-word lists into compact JSON and back; reading passes context_entry_from_json to the
 * shared list reader as the parser of a single entry, so the keys written here must stay the ones
 * it looks up.
 */
#include "dict/context_record.h"

#include <array>

#include "dict/record_json.h"
#include "json/writer.h"

namespace zelm {
namespace {
// The order is binding: context_entry_from_json takes position 0 as the word and position 1 as the
// count.
constexpr std::array<std::string_view, 2> CONTEXT_FIELDS = {"word", "count"};
}  // namespace

std::string write_context_list(const std::vector<ContextEntry>& entries) {
    json::Writer w(json::Layout::Compact);
    w.begin_array();
    for (const ContextEntry& e : entries) {
        w.begin_object();
        w.key("word").string(e.word);
        w.key("count").unsigned_integer(e.count);
        w.end_object();
    }
    w.end_array();
    return w.take();
}

Result<ContextEntry> context_entry_from_json(const json::Value& v) {
    auto f = record_json::fields(v, "ContextEntry", CONTEXT_FIELDS);
    if (!f) return fail(f.error());
    auto word = json::get_string(*(*f)[0], "word");
    if (!word) return fail(word.error());
    auto count = json::get_u32(*(*f)[1], "count");
    if (!count) return fail(count.error());
    return ContextEntry{std::move(*word), *count};
}

Result<std::vector<ContextEntry>> read_context_list(std::string_view bytes) {
    return record_json::read_list<ContextEntry>(bytes, "ContextEntry", context_entry_from_json);
}

}  // namespace zelm
