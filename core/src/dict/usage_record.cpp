/*
 * Converts usage records, tombstones and the change mark between structs and stored bytes. Reading
 * a JSON record first tries a matcher for the exact text its serializer writes, then falls back to
 * a parse and strict field reads, which also supply the error. A serializer and its matcher must
 * therefore change together: text the matcher refuses still reaches the fallback, but at the cost
 * of a value tree. The change mark has a fixed binary layout and no fallback.
 */
#include "dict/usage_record.h"

#include <array>
#include <charconv>
#include <optional>

#include "dict/record_json.h"
#include "json/writer.h"

namespace zelm {
namespace {
// frequency_record_from_json takes the values by position, 0 for use_count and 1 for last_used, so
// the order of these names matters.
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

namespace {

// A plain JSON unsigned integer at the front of `text` (no sign, no leading zero, in
// range), moving `text` past it.
template <class T>
std::optional<T> take_plain_unsigned(std::string_view& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // A lone 0 passes but 007 does not, since JSON allows no leading zeros; the strict reader then
    // rules on such text.
    if (digits == 0 || (digits > 1 && text[0] == '0')) return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + digits, value);
    // Digits that overflow T end here: 4294967296 for a 32-bit count gives none. The view has not
    // moved yet, so it still starts at the number.
    if (ec != std::errc{}) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

bool take(std::string_view& text, std::string_view expected) {
    if (!text.starts_with(expected)) return false;
    text.remove_prefix(expected.size());
    return true;
}

// The exact form serialize_frequency_record writes, read without building a value tree
// (the engine reads every record at start); none for anything else, which the strict
// reader then decides on.
std::optional<FrequencyRecord> read_written_form(std::string_view text) {
    if (!take(text, R"({"use_count":)")) return std::nullopt;
    auto use_count = take_plain_unsigned<std::uint32_t>(text);
    if (!use_count || !take(text, R"(,"last_used":)")) return std::nullopt;
    auto last_used = take_plain_unsigned<std::uint64_t>(text);
    // The rest must be exactly the closing brace, so a trailing space or a further field sends the
    // bytes to the strict reader.
    if (!last_used || text != "}") return std::nullopt;
    return FrequencyRecord{*use_count, *last_used};
}

}  // namespace

Result<FrequencyRecord> read_frequency_record(std::string_view bytes) {
    // The matcher consumes its own copy of the view, so `bytes` is still whole for the parse
    // below.
    if (auto written = read_written_form(bytes)) return *written;
    auto v = record_json::parse(bytes, "FrequencyRecord");
    if (!v) return fail(v.error());
    return frequency_record_from_json(*v);
}

std::string serialize_usage_change_mark(const UsageChangeMark& m) {
    std::string out(12, '\0');
    // Shifting fixes the byte order whatever the machine's own: version 258 is stored as 2, 1, 0,
    // 0.
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<char>((m.version >> (8 * i)) & 0xFF);
    for (std::size_t i = 0; i < 8; ++i) out[4 + i] = static_cast<char>((m.reset_at >> (8 * i)) & 0xFF);
    return out;
}

Result<UsageChangeMark> read_usage_change_mark(std::string_view bytes) {
    if (bytes.size() < 12) return fail("词频变更标记只有 " + std::to_string(bytes.size()) + " 字节");
    UsageChangeMark m;
    // Goes from the highest byte down, with i as 3, 2, 1, 0 in the body: stored 2, 1, 0, 0 builds
    // up 0, 0, 1, then 1 * 256 + 2 = 258. Without the unsigned cast, a byte of 128 or more would
    // be sign-extended over the higher bits where char is signed.
    for (std::size_t i = 4; i-- > 0;) m.version = (m.version << 8) | static_cast<unsigned char>(bytes[i]);
    for (std::size_t i = 8; i-- > 0;) m.reset_at = (m.reset_at << 8) | static_cast<unsigned char>(bytes[4 + i]);
    return m;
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

namespace {

// The exact form serialize_usage_tombstone writes, read without building a value tree (the
// engine reads every tombstone when another program has deleted a word); none for anything
// else, which the strict reader then decides on.
std::optional<UsageTombstone> read_written_tombstone(std::string_view text) {
    if (!take(text, R"({"deleted_at":)")) return std::nullopt;
    auto deleted_at = take_plain_unsigned<std::uint64_t>(text);
    if (!deleted_at || !take(text, R"(,"pushed":)")) return std::nullopt;
    // Comparing the whole rest, brace included, leaves no room for trailing bytes.
    if (text == "true}") return UsageTombstone{*deleted_at, true};
    if (text == "false}") return UsageTombstone{*deleted_at, false};
    return std::nullopt;
}

}  // namespace

Result<UsageTombstone> read_usage_tombstone(std::string_view bytes) {
    if (auto written = read_written_tombstone(bytes)) return *written;
    auto v = record_json::parse(bytes, "UsageTombstone");
    if (!v) return fail(v.error());
    return usage_tombstone_from_json(*v);
}

}  // namespace zelm
