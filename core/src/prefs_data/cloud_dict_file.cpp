/*
 * Reads a downloaded cloud dictionary and installs it in the store, or removes an installed one.
 * Installing parses the whole text into entries, pairs each with the dictionary's id, writes the
 * words and then stores the description with the resulting count. The same id later selects what
 * remove_cloud_dict deletes, so it ties words and description together.
 */
#include "prefs_data/cloud_dict_file.h"

#include <array>

#include "dict/record_json.h"
#include "prefs_data/entry_list.h"

namespace zelm {
namespace {

// The order matters: the numbers passed to the record reader below are positions in this list, and
// the array form of an entry follows it too. `true` marks a field that may be absent.
constexpr std::array<record_json::FieldName, 3> ENTRY_FIELDS = {{{"pinyin"}, {"word"}, {"freq", true}}};
constexpr std::string_view RECORD = "CloudEntryIn";

Result<CloudEntryIn> read_one(const json::Value& v) { return cloud_entry_in_from_json(v); }

}  // namespace

Result<CloudEntryIn> cloud_entry_in_from_json(const json::Value& v) {
    record_json::Record r(v, "", RECORD, ENTRY_FIELDS);
    CloudEntryIn e;
    r.text(0, e.pinyin);
    r.text(1, e.word);
    r.u16(2, e.freq);
    // The three reads above are not checked singly; this one test covers them all, so it must come
    // before `e` is handed out.
    if (!r.ok()) return fail(r.error());
    return e;
}

Result<std::vector<CloudEntryIn>> read_cloud_dict_array(std::string_view text) {
    auto v = json::parse_strict(text);
    if (!v) return fail(v.error());
    return read_entry_array<CloudEntryIn>(*v, RECORD, read_one);
}

Result<std::vector<CloudEntryIn>> read_cloud_dict_wrapper(std::string_view text) {
    auto v = json::parse_strict(text);
    if (!v) return fail(v.error());
    static constexpr std::string_view WRAPPER_FIELDS[] = {"entries"};
    auto f = record_json::fields(*v, "Wrapper", WRAPPER_FIELDS);
    if (!f) return fail(f.error());
    // `entries` is a required field, so its pointer is followed without a null test once `fields`
    // has succeeded.
    return read_entry_array<CloudEntryIn>(*(*f)[0], RECORD, read_one);
}

Result<std::vector<CloudEntryIn>> read_cloud_dict_file(std::string_view text) {
    return read_entry_list<CloudEntryIn>(text, RECORD, read_one);
}

std::vector<CloudInstallPair> cloud_install_pairs(std::span<const CloudEntryIn> entries, std::string_view dict_id) {
    std::vector<CloudInstallPair> pairs;
    pairs.reserve(entries.size());
    for (const CloudEntryIn& e : entries) {
        pairs.push_back(CloudInstallPair{e.pinyin, CloudEntry{e.word, e.freq, std::string(dict_id)}});
    }
    return pairs;
}

Result<std::uint32_t> install_cloud_dict_text(const DictStorage& store, std::string_view text, CloudDictMeta meta) {
    auto entries = read_cloud_dict_file(text);
    if (!entries) return fail(entries.error());
    const auto pairs = cloud_install_pairs(*entries, meta.id);
    // The words go in before the description because its `entries` is the number the store reports
    // as added, not the length of the file. `meta` is this function's own copy, so the caller's
    // stays unchanged.
    auto added = install_cloud_dict(store, pairs);
    if (!added) return fail(added.error());
    meta.entries = *added;
    meta.enabled = true;
    if (auto put = put_cloud_dict_meta(store, meta); !put) return fail(put.error());
    return *added;
}

Result<std::uint32_t> remove_cloud_dict(const DictStorage& store, std::string_view dict_id) {
    // Words first: if their removal fails, the description is left in place and the removal can be
    // run again with the same id.
    auto removed = delete_cloud_dict_words(store, dict_id);
    if (!removed) return fail(removed.error());
    if (auto deleted = delete_cloud_dict_meta(store, dict_id); !deleted) return fail(deleted.error());
    return *removed;
}

}  // namespace zelm
