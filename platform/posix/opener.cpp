#include "platform/opener.h"

#include <string>

#include "platform/process.h"

namespace zelm::platform {

Result<void> open_folder(const std::filesystem::path& folder) {
    const auto opener = find_program_on_path("xdg-open");
    if (!opener) return fail("找不到 xdg-open");
    // The folder is one argument, its bytes as they are; a relative name that starts with
    // "-" would read as an option.
    std::string argument = folder.string();
    if (argument.starts_with('-')) argument = "./" + argument;
    auto started = spawn_detached(*opener, {argument});
    if (!started) return fail(started.error());
    return {};
}

void open_url(std::string_view url) {
    if (!openable_url(url)) return;
    const auto opener = find_program_on_path("xdg-open");
    if (!opener) return;
    (void)spawn_detached(*opener, {std::string(url)});
}

}  // namespace zelm::platform
