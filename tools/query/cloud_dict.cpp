// The cloud-dictionary commands, each on zelm.lmdb in the data folder found by the APPDATA
// rule, as the dictionary page runs them:
//   cloud-dict-install --id ID   each input a dictionary file: the number of words added
//   cloud-dict-remove            each input a dictionary id: the number of words removed
//   cloud-dict-enable --on yes|no  each input a dictionary id: "ok"
//   cloud-entries                each input a pinyin: the stored value, or "none"
// Failures as "error: TEXT".
#include "answer_text.h"
#include "dict/cloud_dict.h"
#include "prefs_data/cloud_dict_file.h"
#include "prefs_data/store_frame.h"
#include "prefs_data/text_file.h"
#include "query.h"

namespace zelm::query {
namespace {

std::vector<std::string> shown(const StoreOutcome& outcome) {
    if (!outcome) return {error_line(outcome.error())};
    return {one_field(*outcome)};
}

Result<std::string> count_text(const Result<std::uint32_t>& n) {
    if (!n) return fail(n.error());
    return std::to_string(*n);
}

Result<void> prepare_install(Context& ctx) {
    if (ctx.option("id") == nullptr || ctx.option("id")->empty()) return fail("needs --id ID");
    return {};
}

std::vector<std::string> answer_install(Context& ctx, const std::string& input) {
    auto text = read_utf8_file(input);
    if (!text) return {error_line(text.error())};
    CloudDictMeta meta;
    meta.id = *ctx.option("id");
    return shown(run_on_user_store(
        [&](const DictStorage& store) { return count_text(install_cloud_dict_text(store, *text, meta)); }));
}

std::vector<std::string> answer_remove(Context&, const std::string& input) {
    return shown(run_on_user_store([&](const DictStorage& store) { return count_text(remove_cloud_dict(store, input)); }));
}

Result<void> prepare_enable(Context& ctx) {
    const std::string* on = ctx.option("on");
    if (on == nullptr || (*on != "yes" && *on != "no")) return fail("--on takes yes or no");
    return {};
}

std::vector<std::string> answer_enable(Context& ctx, const std::string& input) {
    const bool on = *ctx.option("on") == "yes";
    return shown(run_on_user_store([&](const DictStorage& store) -> Result<std::string> {
        if (auto set = set_cloud_dict_enabled(store, input, on); !set) return fail(set.error());
        return std::string("ok");
    }));
}

std::vector<std::string> answer_entries(Context&, const std::string& input) {
    return shown(run_on_user_store([&](const DictStorage& store) -> Result<std::string> {
        auto txn = store.env.begin_read();
        if (!txn) return fail(txn.error());
        auto value = txn->get(store.cloud_pinyin, input);
        if (!value) return fail(value.error());
        return *value ? std::string(**value) : std::string("none");
    }));
}

const bool install_registered = register_subcommand({
    .name = "cloud-dict-install",
    .help = "each input a dictionary file, installed as --id ID: the number of words added, or error: why",
    .options = {"id"},
    .prepare = prepare_install,
    .answer = answer_install,
});

const bool remove_registered = register_subcommand({
    .name = "cloud-dict-remove",
    .help = "each input a dictionary id: its words and description removed, the number of words, or error: why",
    .answer = answer_remove,
});

const bool enable_registered = register_subcommand({
    .name = "cloud-dict-enable",
    .help = "each input a dictionary id, switched --on yes|no: ok, or error: why",
    .options = {"on"},
    .prepare = prepare_enable,
    .answer = answer_enable,
});

const bool entries_registered = register_subcommand({
    .name = "cloud-entries",
    .help = "each input a pinyin: the value stored under it in cloud_pinyin, none, or error: why",
    .answer = answer_entries,
});

}  // namespace
}  // namespace zelm::query
