// zelm-query update-check [--base URL]: the update check against the update server (the
// build's own, or URL): "newer<TAB>VERSION", "up-to-date", or "failed<TAB>TEXT" and exit
// code 1.
#include <cstdio>

#include "answer_text.h"
#include "download/http_text.h"
#include "query.h"
#include "sync/release_manifest.h"

namespace zelm::query {
namespace {

int run(Context& ctx) {
    DownloadSettings settings = default_download_settings();
    if (const std::string* base = ctx.option("base")) {
        settings.base_url = *base;
        while (settings.base_url.ends_with('/')) settings.base_url.pop_back();
    }
    auto manifest = fetch_app_update_manifest(new_downloader(std::move(settings)));
    if (!manifest) {
        std::printf("failed\t%s\n", one_field(manifest.error().full()).c_str());
        return 1;
    }
    const AppReleaseInfo* release = pick_release(*manifest);
    if (release != nullptr && compare_versions(release->version, CURRENT_VERSION)) {
        std::printf("newer\t%s\n", one_field(release->version).c_str());
    } else {
        std::printf("up-to-date\n");
    }
    return 0;
}

const bool registered = register_subcommand({
    .name = "update-check",
    .help = "no input: newer TAB VERSION, up-to-date, or failed TAB why (exit code 1), from the update server "
            "(--base URL instead of the build's own)",
    .options = {"base"},
    .run = run,
});

}  // namespace
}  // namespace zelm::query
