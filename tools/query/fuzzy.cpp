// zelm-query fuzzy: the fuzzy spellings of a syllable with the rule labels that led to them.
#include <string>
#include <vector>

#include "config/engine_config.h"
#include "pinyin/fuzzy.h"
#include "query.h"

namespace zelm::query {
namespace {

Result<void> prepare_fuzzy(Context& ctx) {
    if (const std::string* rules = ctx.option("rules")) {
        if (*rules != "default" && *rules != "all") return fail("--rules takes default or all");
    }
    return {};
}

std::vector<std::string> answer_fuzzy(Context& ctx, const std::string& syllable) {
    FuzzyRuleTable table = build_fuzzy_table();
    const std::string* rules = ctx.option("rules");
    // By default the pairs that a fresh configuration turns on; "all" keeps the table as
    // built (every pair but "ei↔ie").
    if (!rules || *rules == "default") set_enabled_fuzzy_rules(table, default_enabled_fuzzy_rules());
    std::vector<std::string> out;
    for (const auto& v : expand_fuzzy_input(table, syllable)) out.push_back(v.spelling + " " + v.rule_label);
    return out;
}

const bool registered = register_subcommand({
    .name = "fuzzy",
    .help = "each input a syllable: its fuzzy spellings, first level then second level, each as "
            "\"spelling label\" (label: the rule name, or two names joined by \", \"); --rules default "
            "(the pairs a default config.json enables, the default) or all (every built-in pair "
            "that is on when the table is built)",
    .options = {"rules"},
    .prepare = prepare_fuzzy,
    .answer = answer_fuzzy,
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
