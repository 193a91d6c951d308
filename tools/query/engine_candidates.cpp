// The engine session's actions for the candidate rows: the rows of the input now, name
// mode as the server switches it, and the learned words of a Wubi code.
#include "engine/learned_words.h"
#include "engine_session.h"

namespace zelm::query {
namespace {

Result<std::vector<std::string>> rows(EngineSession& s, std::string_view) {
    std::vector<std::string> out{s.engine->input};
    for (auto& field : format_rows(s, get_candidates(*s.engine))) out.push_back(std::move(field));
    return out;
}

// As the server's name-mode key: on only while the name_mode setting allows it.
Result<std::vector<std::string>> name(EngineSession& s, std::string_view args) {
    const auto words = split_words(args);
    if (words.size() != 1 || (words[0] != "on" && words[0] != "off")) return fail("expected on or off");
    s.engine->name_mode = words[0] == "on" && s.engine->name_mode_enabled;
    return std::vector<std::string>{yes_no(s.engine->name_mode)};
}

Result<std::vector<std::string>> learned(EngineSession& s, std::string_view args) {
    const auto words = split_words(args);
    if (words.size() != 2 || (words[1] != "86" && words[1] != "98")) return fail("expected CODE 86|98");
    const WubiVersion version = words[1] == "98" ? WubiVersion::Wubi98 : WubiVersion::Wubi86;
    return learned_words_for_code(*s.engine, words[0], version);
}

const bool registered = [] {
    register_engine_action({"rows", ": the input, then the rows for it now", rows});
    register_engine_action({"name", "on|off: switches name mode (on only while the setting allows it); yes or no",
                            name});
    register_engine_action({"learned", "CODE 86|98: the learned words offered under the Wubi code", learned});
    return true;
}();

}  // namespace
}  // namespace zelm::query
