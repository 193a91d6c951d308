// A second process for the sync-state race tests: loads, changes and saves the sync
// state of a data folder again and again, as the other program would.
//   zelm-sync-state-probe DATA_FOLDER COUNT
#include <cstdio>
#include <string>

#include "sync/state.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::filesystem::path folder = argv[1];
    const int count = std::stoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        auto lock = zelm::sync_state_lock();
        zelm::SyncState s = zelm::load_sync_state(folder);
        s.email = "probe-" + std::to_string(i) + "@example.com";
        if (auto saved = zelm::save_sync_state(s, folder); !saved) {
            std::fprintf(stderr, "%s\n", saved.error().c_str());
            return 1;
        }
    }
    return 0;
}
