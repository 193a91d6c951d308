// Helper program that the store tests start as a real child process.
//   zelm-store-probe open DIR [MARKER]        opens the store; writes MARKER (an empty
//                                              file) once it is open. Exit 0: open with
//                                              the shared lock, 3: open without it,
//                                              2: the open failed.
//   zelm-store-probe open-spawn DIR PROGRAM    opens the store, starts PROGRAM with the
//                                              arguments "sleep 2" and ends at once,
//                                              leaving that child running.
//   zelm-store-probe put DIR DB KEY VALUE      opens the store and commits VALUE under
//                                              KEY in the database named DB. Exit 0
//                                              once committed, 2 on any failure.
//   zelm-store-probe maintenance KIND          runs the frequency page's maintenance
//                                              button KIND (ResetFrequencyCounts, ...) on
//                                              the store of the data folder, as zelm-prefs
//                                              does. Exit 0 when it succeeded, 2 otherwise.
//   zelm-store-probe import FILE               imports the frequency backup FILE into that
//                                              store, as zelm-prefs does. Exit 0 or 2.
#include <fstream>
#include <string>

#include "dict/storage.h"
#include "platform/process.h"
#include "prefs_data/frequency_backup.h"
#include "prefs_data/store_maintenance.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "maintenance") {
        const std::string kind = argv[2];
        if (kind != "ResetFrequencyCounts") return 2;
        return zelm::run_store_maintenance(zelm::StoreMaintenanceKind::ResetFrequencyCounts) ? 0 : 2;
    }
    if (mode == "import") return zelm::import_frequency_backup(argv[2]) ? 0 : 2;
    auto store = zelm::open_storage(argv[2]);
    if (!store) return 2;
    if (mode == "open") {
        if (argc > 3) std::ofstream(argv[3]).put('\n');
        return zelm::STORE_LOCK_FAILED.load() ? 3 : 0;
    }
    if (mode == "put" && argc > 5) {
        auto txn = store->env.begin_write();
        if (!txn) return 2;
        auto db = txn->find_db(argv[3]);
        if (!db || !*db) return 2;
        if (!txn->put(**db, argv[4], argv[5])) return 2;
        return txn->commit() ? 0 : 2;
    }
    if (mode == "open-spawn" && argc > 3) {
        auto child = zelm::platform::spawn_process(argv[3], {"sleep", "2"});
        return child ? 0 : 2;
    }
    return 2;
}
