/*
 * Converts the updater's status record between JSON and Status. Reading parses the bytes, lets
 * record_json::fields line the members up in FIELDS order, then copies three texts and three
 * numbers by index. The order of FIELDS, of the two pointer arrays and of write_status must
 * therefore stay the same.
 */
#include "prefs_data/update_status.h"

#include "dict/record_json.h"

namespace zelm::updater {

Result<Status> status_from_json(const json::Value& v) {
    static constexpr record_json::FieldName FIELDS[] = {
        {"phase"}, {"message"}, {"version"}, {"done", true}, {"total", true}, {"updated_at"}};
    auto f = record_json::fields(v, "Status", FIELDS);
    if (!f) return fail(f.error());
    const auto& at = *f;
    Status s;
    std::string* texts[] = {&s.phase, &s.message, &s.version};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        auto text = json::get_string(*at[i], FIELDS[i].name);
        if (!text) return fail(text.error());
        *texts[i] = std::move(*text);
    }
    std::uint64_t* numbers[] = {&s.done, &s.total, &s.updated_at};
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        // The numbers follow the three texts in FIELDS, so i = 1 reads at[4], which is total. Only
        // done and total are marked optional there.
        const json::Value* n = at[3 + i];
        if (n == nullptr) continue;  // left out: 0
        auto value = json::get_u64(*n, FIELDS[3 + i].name);
        if (!value) return fail(value.error());
        *numbers[i] = *value;
    }
    return s;
}

Result<Status> read_status(std::string_view bytes) {
    auto v = record_json::parse(bytes, "Status");
    if (!v) return fail(v.error());
    return status_from_json(*v);
}

void write_status(const Status& s, json::Writer& writer) {
    writer.begin_object();
    writer.key("phase").string(s.phase);
    writer.key("message").string(s.message);
    writer.key("version").string(s.version);
    writer.key("done").unsigned_integer(s.done);
    writer.key("total").unsigned_integer(s.total);
    writer.key("updated_at").unsigned_integer(s.updated_at);
    writer.end_object();
}

}  // namespace zelm::updater
