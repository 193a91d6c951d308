// zelm-updater: the ZelmUpdater service. Started by the service manager, it performs one
// update run (the release manifest, the download, its checks, the silent install) and
// reports every phase in update/status.json beside it.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/paths.h"
#include "service.h"

int main(int argc, char** argv) {
    zelm::platform::prepare_standard_streams();
    // The stand-in of the service manager keeps its lock in the update folder; it is only
    // taken when the process runs as the service, and not at all where the program's own
    // folder is unknown (the run then ends at once).
    std::filesystem::path lock;
    if (auto self = zelm::platform::running_program_path(); self && self->has_parent_path()) {
        lock = self->parent_path() / "update" / std::string(zelm::updater::INSTANCE_LOCK_FILE);
    }
    zelm::platform::ServiceHost host(std::vector<std::string>(argv + 1, argv + argc), lock);
    const zelm::updater::ServiceRun run{std::nullopt, zelm::updater::production_settings};
    return zelm::updater::updater_main(host, run);
}
