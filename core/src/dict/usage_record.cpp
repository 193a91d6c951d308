#include "dict/usage_record.h"

#include <array>

#include "dict/record_json.h"
#include "json/writer.h"

namespace zelm {
namespace {
constexpr std::array<std::string_view, 2> FREQUENCY_FIELDS = {"use_count", "last_used"};
constexpr std::array<std::string_view, 2> TOMBSTONE_FIELDS = {"deleted_at", "pushed"};
}  // namespace

std::string serialize_frequency_record(const FrequencyRecord& r) {
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    w.key("use_count").unsigned_integer(r.use_count);
    w.key("last_used").unsigned_integer(r.last_used);
    w.end_object();
    return w.take();
}

Result<FrequencyRecord> frequency_record_from_json(const json::Value& v) {
    auto f = record_json::fields(v, "FrequencyRecord", FREQUENCY_FIELDS);
    if (!f) return fail(f.error());
    auto use_count = json::get_u32(*(*f)[0], "use_count");
    if (!use_count) return fail(use_count.error());
    auto last_used = json::get_u64(*(*f)[1], "last_used");
    if (!last_used) return fail(last_used.error());
    return FrequencyRecord{*use_count, *last_used};
}

Result<FrequencyRecord> read_frequency_record(std::string_view bytes) {
    auto v = record_json::parse(bytes, "FrequencyRecord");
    if (!v) return fail(v.error());
    return frequency_record_from_json(*v);
}

std::string serialize_usage_tombstone(const UsageTombstone& t) {
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    w.key("deleted_at").unsigned_integer(t.deleted_at);
    w.key("pushed").boolean(t.pushed);
    w.end_object();
    return w.take();
}

Result<UsageTombstone> usage_tombstone_from_json(const json::Value& v) {
    auto f = record_json::fields(v, "UsageTombstone", TOMBSTONE_FIELDS);
    if (!f) return fail(f.error());
    auto deleted_at = json::get_u64(*(*f)[0], "deleted_at");
    if (!deleted_at) return fail(deleted_at.error());
    auto pushed = json::get_bool(*(*f)[1], "pushed");
    if (!pushed) return fail(pushed.error());
    return UsageTombstone{*deleted_at, *pushed};
}

Result<UsageTombstone> read_usage_tombstone(std::string_view bytes) {
    auto v = record_json::parse(bytes, "UsageTombstone");
    if (!v) return fail(v.error());
    return usage_tombstone_from_json(*v);
}

}  // namespace zelm
