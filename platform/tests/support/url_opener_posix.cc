// The recorder here: an xdg-open script first on PATH.
#include <cstdlib>
#include <optional>

#include "platform/files.h"
#include "scratch_folder.h"
#include "url_opener.h"

namespace zelm::testing {

struct UrlOpenerStandIn::Impl {
    // Deleting the Impl runs this member's destructor, which puts the old PATH back.
    EnvOverride env;
};

UrlOpenerStandIn::UrlOpenerStandIn(const std::filesystem::path& folder, std::filesystem::path record)
    : record_(std::move(record)), impl_(new Impl) {
    const std::filesystem::path bin = folder / "opener-bin";
    std::filesystem::create_directories(bin);
    const std::string file = record_.string();
    (void)platform::replace_file(bin / "xdg-open", "#!/bin/sh\n{ cat '" + file + "' 2>/dev/null; printf '%s\\n' \"$1\"; } > '" +
                                                       file + ".part' && mv '" + file + ".part' '" + file + "'\n");
    // The script can be started by name only with its execute bit set; this makes the mode 0700.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // The old search path stays behind the new folder because the script itself finds cat and mv
    // through it.
    const char* path = std::getenv("PATH");
    impl_->env.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
}

UrlOpenerStandIn::~UrlOpenerStandIn() { delete impl_; }

}  // namespace zelm::testing
