// zelm-query release-manifest: each input a release manifest file: the release picked for
// this system as "VERSION<TAB>BUILD", "none" when the manifest has none, or "error: TEXT"
// with the reader's cause.
#include "answer_text.h"
#include "platform/files.h"
#include "query.h"
#include "sync/release_manifest.h"

namespace zelm::query {
namespace {

std::vector<std::string> answer(Context&, const std::string& input) {
    auto bytes = platform::read_file(input);
    if (!bytes) return {error_line(bytes.error())};
    auto manifest = parse_app_update_manifest(*bytes);
    if (!manifest) return {error_line(manifest.error().full())};
    const AppReleaseInfo* release = pick_release(*manifest);
    if (release == nullptr) return {"none"};
    return {one_field(release->version), std::to_string(release->build)};
}

const bool registered = register_subcommand({
    .name = "release-manifest",
    .help = "each input a release manifest file: the picked release as VERSION TAB BUILD, none, or error: why",
    .answer = answer,
});

}  // namespace
}  // namespace zelm::query
