// zelm-query download [--timeout SECS] [--max-bytes N]: each input "URL<TAB>DEST" or
// "URL<TAB>DEST<TAB>CHECKSUM" fetched as the preferences program fetches a font:
// "ok<TAB>BYTES<TAB>verified|unverified", or "error<TAB>TEXT" with its causes. A third
// field, even an empty one, is the checksum to verify.
#include <charconv>

#include "answer_text.h"
#include "download/download_file.h"
#include "query.h"
#include "sync_support.h"
#include "util/text.h"

namespace zelm::query {
namespace {

// Fetches files for a subcommand whose input lines each name a URL, a destination and perhaps a
// checksum. prepare reads the command-line options into the one Options object behind options(),
// and answer reads that object for each line, so a limit applies to the whole run and must be set
// before the first line. An option that is not given leaves its default in place.
struct Options {
    Downloader downloader = new_downloader(default_download_settings());
    std::uint64_t max_bytes = DEFAULT_MAX_DOWNLOAD_BYTES;
};

Options& options() {
    static Options o;
    return o;
}

Result<void> prepare(Context& ctx) {
    auto secs = timeout_option(ctx);
    if (!secs) return fail(secs.error());
    // Two layers are undone here: the outer one holds an error or a result, the inner one is empty
    // when no timeout was given.
    if (*secs) options().downloader.settings.timeout_secs = **secs;
    if (const std::string* n = ctx.option("max-bytes")) {
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(n->data(), n->data() + n->size(), value);
        // from_chars stops at the first character that is no digit, so "12k" parses as 12 with end
        // short of the text; the end test refuses it. Empty text, a minus sign and a number too
        // large for 64 bits set ec.
        if (ec != std::errc() || end != n->data() + n->size()) return fail("--max-bytes takes a whole number of bytes");
        options().max_bytes = value;
    }
    return {};
}

std::vector<std::string> answer(Context&, const std::string& input) {
    const auto fields = split(input, '\t');
    if (fields.size() < 2 || fields.size() > 3 || fields[0].empty() || fields[1].empty()) {
        return {"error", "needs URL TAB DEST or URL TAB DEST TAB CHECKSUM"};
    }
    std::optional<std::string_view> checksum;
    if (fields.size() == 3) checksum = fields[2];
    auto out = download_file(options().downloader, fields[0], std::filesystem::path(std::string(fields[1])), checksum,
                             options().max_bytes);
    if (!out) return {"error", one_field(out.error().full())};
    return {"ok", std::to_string(out->bytes), out->checksum_verified ? "verified" : "unverified"};
}

const bool registered = register_subcommand({
    .name = "download",
    .help = "each input URL TAB DEST [TAB CHECKSUM]: ok TAB BYTES TAB verified|unverified, or error TAB why",
    .options = {"timeout", "max-bytes"},
    .prepare = prepare,
    .answer = answer,
});

}  // namespace
}  // namespace zelm::query
