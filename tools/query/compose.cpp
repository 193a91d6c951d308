// zelm-query --store DIR compose: each input a pinyin text; answers the sentence that the
// composition makes of it (nothing when it makes none). With --pieces yes the pieces
// follow the sentence, one result each: word, code and syllable range as
// "word code start-end" ("a" marks a result found by reading the letters as initials);
// an input with apostrophes lists its words and then "parts:" with the parts as typed.
#include <memory>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "dict/reading_frequency.h"
#include "dict/storage.h"
#include "pinyin/reading.h"
#include "query.h"

namespace zelm::query {
namespace {

std::shared_ptr<DictStorage>& opened() {
    static std::shared_ptr<DictStorage> store;
    return store;
}

Result<void> open(Context& ctx) {
    if (!ctx.store) return fail("needs --store DIR");
    if (const std::string* p = ctx.option("pieces"); p && *p != "yes" && *p != "no")
        return fail("--pieces takes yes or no");
    auto store = open_storage(*ctx.store);
    if (!store) return fail(store.error());
    opened() = std::make_shared<DictStorage>(std::move(*store));
    // As the candidate engine does: single characters take their frequencies from the store.
    set_char_frequency_store(opened());
    return {};
}

std::vector<std::string> compose(Context& ctx, const std::string& input) {
    // A fresh cache per input, as the engine starts one per typed input.
    GridCache cache;
    auto results = compose_pinyin(input, *opened(), 20, cache);
    if (results.empty()) return {};
    const ComposeResult& r = results.front();
    std::vector<std::string> out{r.text};
    const std::string* pieces = ctx.option("pieces");
    if (pieces && *pieces == "yes") {
        if (r.ranges.empty()) {
            // Composed part by part at the apostrophes: the words, then the parts as typed
            // (a part that gave nothing has no word).
            for (const auto& w : r.words) out.push_back(w);
            std::string parts = "parts:";
            for (const auto& c : r.codes) parts += " [" + c + "]";
            out.push_back(std::move(parts));
        } else {
            for (std::size_t i = 0; i < r.words.size() && i < r.codes.size() && i < r.ranges.size(); ++i) {
                std::string piece = r.words[i] + ' ' + r.codes[i] + ' ' + std::to_string(r.ranges[i].first) +
                                    '-' + std::to_string(r.ranges[i].second);
                if (r.single_letters) piece += " a";
                out.push_back(std::move(piece));
            }
        }
    }
    return out;
}

const bool registered = register_subcommand({
    .name = "compose",
    .help = "each input a pinyin text: the composed sentence (--pieces yes adds word, code, range)",
    .options = {"pieces"},
    .prepare = open,
    .answer = compose,
});

}  // namespace
}  // namespace zelm::query
