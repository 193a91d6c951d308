// zelm-query usage-set --count N --last-used T: each input a usage key (code ":" word)
// whose learned record in the store (--store DIR) becomes exactly that count and last use:
// "ok", or "error: TEXT" when the key cannot be stored or was deleted at or after T (the
// store never keeps a use older than the word's deletion).
#include <charconv>
#include <optional>

#include "dict/encoding.h"
#include "dict/usage.h"
#include "dict/usage_record.h"
#include "sync_support.h"

namespace zelm::query {
namespace {

struct Values {
    std::uint32_t count = 0;
    std::uint64_t last_used = 0;
};

Values& values() {
    static Values v;
    return v;
}

template <class T>
Result<T> number_option(const Context& ctx, const char* name) {
    const std::string* text = ctx.option(name);
    if (!text) return fail(std::string("needs --") + name);
    T value{};
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return fail(std::string("--") + name + " takes a whole number");
    return value;
}

Result<void> prepare(Context& ctx) {
    auto count = number_option<std::uint32_t>(ctx, "count");
    if (!count) return fail(count.error());
    auto last_used = number_option<std::uint64_t>(ctx, "last-used");
    if (!last_used) return fail(last_used.error());
    values() = Values{*count, *last_used};
    return open_usage_store(ctx);
}

std::optional<std::uint64_t> tombstone_of(const std::string& key, std::string* error) {
    auto all = list_usage_tombstones(usage_store());
    if (!all) {
        *error = all.error();
        return std::nullopt;
    }
    for (const auto& t : *all) {
        if (t.key == key) return t.deleted_at;
    }
    return std::nullopt;
}

std::vector<std::string> answer(Context&, const std::string& input) {
    auto key = split_usage_key(input);
    if (!key) return {"error: 不是用法键（编码:词）"};
    DictStorage& store = usage_store();
    if (!store.env.can_store_key(input)) return {"error: 键太长，存不进词库"};
    std::string error;
    const auto deleted_at = tombstone_of(input, &error);
    if (!error.empty()) return {"error: " + printable_field(error)};
    if (deleted_at && *deleted_at >= values().last_used) {
        return {"error: 删除时间 " + std::to_string(*deleted_at) + " 不早于这次使用的时间"};
    }
    auto txn = store.env.begin_write();
    if (!txn) return {"error: " + printable_field(txn.error())};
    const std::string record = serialize_frequency_record(FrequencyRecord{values().count, values().last_used});
    if (auto put = txn->put(store.user_frequency, input, record); !put) return {"error: " + printable_field(put.error())};
    if (auto committed = txn->commit(); !committed) return {"error: " + printable_field(committed.error())};
    return {"ok"};
}

const bool registered = register_subcommand({
    .name = "usage-set",
    .help = "each input a usage key code:word: sets its learned count and last use (--store DIR)",
    .options = {"count", "last-used"},
    .prepare = prepare,
    .answer = answer,
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
