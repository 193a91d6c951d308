// zelm-query shuangpin [--scheme N]: each input typed double-pinyin keys; answers their
// full-pinyin expansions in the engine's order. N is the stored scheme number 0 to 7
// (default 3, 小鹤); numbers out of range select 小鹤 as the engine does.
#include <charconv>

#include "pinyin/shuangpin.h"
#include "query.h"

namespace zelm::query {
namespace {

ShuangpinScheme& scheme() {
    static ShuangpinScheme s = build_shuangpin_tables(ShuangpinSchemeKind::Xiaohe);
    return s;
}

Result<void> prepare(Context& ctx) {
    std::int32_t index = static_cast<std::int32_t>(ShuangpinSchemeKind::Xiaohe);
    if (const std::string* v = ctx.option("scheme")) {
        auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), index);
        if (ec != std::errc{} || end != v->data() + v->size()) return fail("--scheme needs a number, got " + *v);
    }
    switch_shuangpin_scheme(scheme(), shuangpin_kind_from_index(index));
    return {};
}

const bool registered = register_subcommand({
    .name = "shuangpin",
    .help = "each input typed double-pinyin keys: their full-pinyin expansions (--scheme 0-7, default 3)",
    .options = {"scheme"},
    .prepare = prepare,
    .answer = [](Context&, const std::string& input) { return expand_shuangpin(scheme(), input); },
});

}  // namespace
}  // namespace zelm::query
