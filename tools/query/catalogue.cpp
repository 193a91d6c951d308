// zelm-query catalogue-parse --kind root|categories|subcategories|fonts|release: each input
// a file read as that catalogue document: the record as compact JSON with its members in
// field order, or "error<TAB>TEXT" with the reader's cause.
// zelm-query dict-file-url --base URL: each input "CATEGORY<TAB>SUBCATEGORY<TAB>FILE": the
// dictionary file's address below the update server URL, or "error: TEXT".
#include <algorithm>

#include "answer_text.h"
#include "platform/files.h"
#include "prefs_data/catalogue.h"
#include "prefs_data/catalogue_files.h"
#include "query.h"
#include "util/text.h"

namespace zelm::query {
namespace {

// Serves all the catalogue kinds: the reader passed in fixes the record type, and that type
// selects the to_json overload.
template <class F>
std::vector<std::string> shown(F&& parse, const std::string& text) {
    auto record = parse(text);
    if (!record) return {"error", one_field(record.error().full())};
    return {to_json(*record)};
}

// Settles --kind before any input is answered, because answer_parse dereferences the option
// without a null check. A kind added to this list also needs its own branch there, or it would be
// read as a release document.
Result<void> prepare_parse(Context& ctx) {
    const std::string* kind = ctx.option("kind");
    static const std::vector<std::string> kinds = {"root", "categories", "subcategories", "fonts", "release"};
    if (kind == nullptr || std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) {
        return fail("--kind takes root, categories, subcategories, fonts or release");
    }
    return {};
}

std::vector<std::string> answer_parse(Context& ctx, const std::string& input) {
    auto bytes = platform::read_file(input);
    // An unreadable file gives the same two fields as a document that fails to parse, so callers
    // handle a single error shape.
    if (!bytes) return {"error", one_field(bytes.error())};
    const std::string& kind = *ctx.option("kind");
    if (kind == "root") return shown(parse_root_manifest, *bytes);
    if (kind == "categories") return shown(parse_dict_category_manifest, *bytes);
    if (kind == "subcategories") return shown(parse_subcategory_manifest, *bytes);
    if (kind == "fonts") return shown(parse_font_manifest, *bytes);
    // Only "release" is left once the four tests above have failed.
    return shown(parse_app_update_manifest, *bytes);
}

// Checks only that the option is present; answer_url relies on this when it dereferences it.
Result<void> prepare_url(Context& ctx) {
    if (ctx.option("base") == nullptr) return fail("needs --base URL");
    return {};
}

std::vector<std::string> answer_url(Context& ctx, const std::string& input) {
    // A copy, so trimming leaves the option intact for later inputs. A base ending in "/dicts//"
    // is cut to "/dicts".
    std::string base = *ctx.option("base");
    while (base.ends_with('/')) base.pop_back();
    const auto fields = split(input, '\t');
    // The count must be exact: "a TAB b" splits into two fields and is refused, as is a line with
    // a third TAB.
    if (fields.size() != 3) return {error_line("needs CATEGORY TAB SUBCATEGORY TAB FILE")};
    auto url = dict_file_url(base, fields[0], fields[1], fields[2]);
    // Failures here are one field starting with "error: ", unlike the separate "error" field of
    // catalogue-parse.
    if (!url) return {error_line(url.error())};
    return {*url};
}

// Initialising this constant is what registers the command; its value is not read in this file.
const bool parse_registered = register_subcommand({
    .name = "catalogue-parse",
    .help = "each input a catalogue document file of --kind root|categories|subcategories|fonts|release: its record as "
            "compact JSON in field order, or error TAB why",
    .options = {"kind"},
    .prepare = prepare_parse,
    .answer = answer_parse,
});

const bool url_registered = register_subcommand({
    .name = "dict-file-url",
    .help = "each input CATEGORY TAB SUBCATEGORY TAB FILE: the dictionary file's address below --base URL, or error: why",
    .options = {"base"},
    .prepare = prepare_url,
    .answer = answer_url,
});

}  // namespace
}  // namespace zelm::query
