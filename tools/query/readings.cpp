// zelm-query readings: each input a character; answers its Mandarin readings with tone
// marks, the default reading first, as the built-in readings table lists them. An input
// that is not exactly one character, or a character without readings, gets no results.
#include <unordered_map>

#include "data/builtin_tables.h"
#include "query.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm::query {
namespace {

std::unordered_map<char32_t, std::vector<std::string>>& table() {
    static std::unordered_map<char32_t, std::vector<std::string>> readings;
    return readings;
}

Result<void> load(Context&) {
    auto text = builtin_table_text(BuiltinTable::Readings);
    if (!text) return fail("读音表解不开: " + text.error());
    for (std::string_view line : split(*text, '\n')) {
        auto tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        std::u32string ch = utf8::to_u32(line.substr(0, tab));
        if (ch.size() != 1) continue;
        auto& list = table()[ch[0]];
        for (std::string_view r : split(line.substr(tab + 1), ','))
            if (!r.empty()) list.emplace_back(r);
    }
    return {};
}

std::vector<std::string> readings_of(Context&, const std::string& input) {
    std::u32string chars = utf8::to_u32(input);
    if (chars.size() != 1) return {};
    auto it = table().find(chars[0]);
    return it == table().end() ? std::vector<std::string>{} : it->second;
}

const bool registered = register_subcommand({
    .name = "readings",
    .help = "each input a character: its readings with tone marks, default first",
    .prepare = load,
    .answer = readings_of,
});

}  // namespace
}  // namespace zelm::query
