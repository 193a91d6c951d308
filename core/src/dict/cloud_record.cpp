/*
 * Turns dictionary descriptions and word entries into compact JSON and back. Reading gets the
 * field values from record_json in the order of a name table, then converts them by position with
 * typed getters; the first field that fails ends the read with its error. The functions that take
 * stored bytes parse them and hand the values to the ones that take a json::Value.
 */
#include "dict/cloud_record.h"

#include <array>

#include "dict/record_json.h"
#include "json/writer.h"

namespace zelm {
namespace {

// The order matters: cloud_dict_meta_from_json takes the values by index, 0 to 4 as strings, 5 as
// entries, 6 as enabled and 7 as imported_at. A name moved here must move there too.
constexpr std::array<std::string_view, 8> META_FIELDS = {"id",      "category", "subcategory", "name",
                                                         "version", "entries",  "enabled",     "imported_at"};
// Read by index in cloud_entry_from_json, so the order here and there must agree.
constexpr std::array<std::string_view, 3> ENTRY_FIELDS = {"word", "freq", "dict_id"};

// Shared by the single entry and the list, so an entry has the same form in both, such as
// {"word":"ab","freq":5,"dict_id":"x"}.
void write_entry(json::Writer& w, const CloudEntry& e) {
    w.begin_object();
    w.key("word").string(e.word);
    w.key("freq").unsigned_integer(e.freq);
    w.key("dict_id").string(e.dict_id);
    w.end_object();
}

}  // namespace

std::string serialize_cloud_dict_meta(const CloudDictMeta& m) {
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    w.key("id").string(m.id);
    w.key("category").string(m.category);
    w.key("subcategory").string(m.subcategory);
    w.key("name").string(m.name);
    w.key("version").string(m.version);
    w.key("entries").unsigned_integer(m.entries);
    w.key("enabled").boolean(m.enabled);
    w.key("imported_at").string(m.imported_at);
    w.end_object();
    return w.take();
}

Result<CloudDictMeta> cloud_dict_meta_from_json(const json::Value& v) {
    auto f = record_json::fields(v, "CloudDictMeta", META_FIELDS);
    if (!f) return fail(f.error());
    CloudDictMeta m;
    // Pairs the first five names of META_FIELDS with their members; the loop bound and this order
    // must follow that table.
    std::string* texts[] = {&m.id, &m.category, &m.subcategory, &m.name, &m.version};
    for (std::size_t i = 0; i < 5; ++i) {
        auto s = json::get_string(*(*f)[i], META_FIELDS[i]);
        if (!s) return fail(s.error());
        *texts[i] = std::move(*s);
    }
    auto entries = json::get_u32(*(*f)[5], "entries");
    if (!entries) return fail(entries.error());
    m.entries = *entries;
    auto enabled = json::get_bool(*(*f)[6], "enabled");
    if (!enabled) return fail(enabled.error());
    m.enabled = *enabled;
    auto imported_at = json::get_string(*(*f)[7], "imported_at");
    if (!imported_at) return fail(imported_at.error());
    m.imported_at = std::move(*imported_at);
    return m;
}

Result<CloudDictMeta> read_cloud_dict_meta(std::string_view bytes) {
    auto v = record_json::parse(bytes, "CloudDictMeta");
    if (!v) return fail(v.error());
    return cloud_dict_meta_from_json(*v);
}

std::string serialize_cloud_entry(const CloudEntry& e) {
    json::Writer w(json::Layout::Compact);
    write_entry(w, e);
    return w.take();
}

// An empty vector gives []. The word operations in cloud_dict.cpp do not store that: installing
// writes only a list that grew, and removal deletes the key instead.
std::string write_cloud_entry_list(const std::vector<CloudEntry>& entries) {
    json::Writer w(json::Layout::Compact);
    w.begin_array();
    for (const CloudEntry& e : entries) write_entry(w, e);
    w.end_array();
    return w.take();
}

Result<CloudEntry> cloud_entry_from_json(const json::Value& v) {
    auto f = record_json::fields(v, "CloudEntry", ENTRY_FIELDS);
    if (!f) return fail(f.error());
    auto word = json::get_string(*(*f)[0], "word");
    if (!word) return fail(word.error());
    // Read as 16 bits, so a freq lies between 0 and 65535.
    auto freq = json::get_u16(*(*f)[1], "freq");
    if (!freq) return fail(freq.error());
    auto dict_id = json::get_string(*(*f)[2], "dict_id");
    if (!dict_id) return fail(dict_id.error());
    return CloudEntry{std::move(*word), *freq, std::move(*dict_id)};
}

Result<std::vector<CloudEntry>> read_cloud_entry_list(std::string_view bytes) {
    return record_json::read_list<CloudEntry>(bytes, "CloudEntry", cloud_entry_from_json);
}

}  // namespace zelm
