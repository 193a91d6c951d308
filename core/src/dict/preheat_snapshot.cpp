/*
 * Turns a snapshot into JSON and back. Reading first gathers the ten values in the order of
 * FIELDS, then takes each by its index and checks its type. The first value that fails ends the
 * reading with its error, so a partly filled snapshot is never returned. Raw bytes are parsed and
 * then take the same path.
 */
#include "dict/preheat_snapshot.h"

#include "dict/record_json.h"

namespace zelm {

Result<PreheatSnapshot> preheat_snapshot_from_json(const json::Value& v) {
    // A name's position here is its index in `at`: 0 to 2, then 3 to 7 for the counts, then 8 and
    // 9. Moving or adding a name means changing those numbers too.
    static constexpr std::string_view FIELDS[] = {
        "enabled",           "status_text",          "is_preheating", "user_freq_count", "static_freq_count",
        "wubi_hot_code_count", "wubi_hot_entry_count", "total_count",   "memory_mb",       "updated_at"};
    auto f = record_json::fields(v, "PreheatSnapshot", FIELDS);
    if (!f) return fail(f.error());
    const auto& at = *f;
    PreheatSnapshot s;
    auto enabled = json::get_bool(*at[0], FIELDS[0]);
    if (!enabled) return fail(enabled.error());
    s.enabled = *enabled;
    auto status_text = json::get_string(*at[1], FIELDS[1]);
    if (!status_text) return fail(status_text.error());
    s.status_text = std::move(*status_text);
    auto is_preheating = json::get_bool(*at[2], FIELDS[2]);
    if (!is_preheating) return fail(is_preheating.error());
    s.is_preheating = *is_preheating;
    // Must keep the order of FIELDS[3] to FIELDS[7]: i = 2 reads FIELDS[5], "wubi_hot_code_count".
    // All five have the same type, so the compiler would not notice a swap.
    std::uint64_t* counts[] = {&s.user_freq_count, &s.static_freq_count, &s.wubi_hot_code_count,
                               &s.wubi_hot_entry_count, &s.total_count};
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        auto n = json::get_u64(*at[3 + i], FIELDS[3 + i]);
        if (!n) return fail(n.error());
        *counts[i] = *n;
    }
    auto memory_mb = json::get_f64(*at[8], FIELDS[8]);
    if (!memory_mb) return fail(memory_mb.error());
    s.memory_mb = *memory_mb;
    auto updated_at = json::get_u64(*at[9], FIELDS[9]);
    if (!updated_at) return fail(updated_at.error());
    s.updated_at = *updated_at;
    return s;
}

Result<PreheatSnapshot> read_preheat_snapshot(std::string_view bytes) {
    auto v = record_json::parse(bytes, "PreheatSnapshot");
    if (!v) return fail(v.error());
    return preheat_snapshot_from_json(*v);
}

// The names are spelled out again here and must match FIELDS, or a written snapshot could not be
// read back.
void write_preheat_snapshot(const PreheatSnapshot& s, json::Writer& writer) {
    writer.begin_object();
    writer.key("enabled").boolean(s.enabled);
    writer.key("status_text").string(s.status_text);
    writer.key("is_preheating").boolean(s.is_preheating);
    writer.key("user_freq_count").unsigned_integer(s.user_freq_count);
    writer.key("static_freq_count").unsigned_integer(s.static_freq_count);
    writer.key("wubi_hot_code_count").unsigned_integer(s.wubi_hot_code_count);
    writer.key("wubi_hot_entry_count").unsigned_integer(s.wubi_hot_entry_count);
    writer.key("total_count").unsigned_integer(s.total_count);
    writer.key("memory_mb").number(s.memory_mb);
    writer.key("updated_at").unsigned_integer(s.updated_at);
    writer.end_object();
}

}  // namespace zelm
