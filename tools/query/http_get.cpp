// zelm-query http-get [--timeout SECS]: each input an address read as the update check
// reads its documents: "ok<TAB>BYTES<TAB>SHA256" of the text (as UTF-8), or
// "error<TAB>TEXT".
#include "answer_text.h"
#include "download/http_text.h"
#include "platform/sha256.h"
#include "query.h"
#include "sync_support.h"

namespace zelm::query {
namespace {

Downloader& downloader() {
    static Downloader d = new_downloader(default_download_settings());
    return d;
}

Result<void> prepare(Context& ctx) {
    auto secs = timeout_option(ctx);
    if (!secs) return fail(secs.error());
    if (*secs) downloader().settings.timeout_secs = **secs;
    return {};
}

std::vector<std::string> answer(Context&, const std::string& input) {
    auto text = http_get_text(downloader(), input);
    if (!text) return {"error", one_field(text.error().full())};
    return {"ok", std::to_string(text->size()), platform::sha256_hex(*text)};
}

const bool registered = register_subcommand({
    .name = "http-get",
    .help = "each input an address: ok TAB BYTES TAB SHA256 of its text, or error TAB why",
    .options = {"timeout"},
    .prepare = prepare,
    .answer = answer,
});

}  // namespace
}  // namespace zelm::query
