// Helper program that the upgrade tests start as a real child process.
//   zelm-upgrade-probe upgrade STORE PROGRAM_FOLDER [POINT TABLE MARKER GO]
//       runs the upgrade of STORE with the shipped store of PROGRAM_FOLDER. With a pause
//       point it stops there the first time it is reached (for TABLE, or any table when
//       TABLE is "-"): it writes MARKER and waits until GO exists, for ever if nobody
//       makes it (the test then kills it). Exit 0: upgraded, 1: nothing done, 2: failed.
//   zelm-upgrade-probe hold STORE MARKER GO
//       opens the store (so holds its shared lock), writes MARKER, waits for GO.
//   zelm-upgrade-probe open STORE MARKER
//       opens the store (waiting for its lock) and writes the store's pinyin_table
//       version into MARKER. Exit 0, or 2 when the open failed.
// POINT is one of: started, commit, flush, link, rename.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "dict/carry_over.h"
#include "dict/encoding.h"
#include "dict/storage.h"
#include "dict/upgrade.h"
#include "dict/upgrade_faults.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

zelm::UpgradePoint pause_point{};
std::string pause_table;
fs::path marker;
fs::path go;
std::atomic<bool> paused_once{false};

void write_marker(const fs::path& file, const std::string& text) {
    const fs::path tmp = file.string() + ".tmp";
    std::ofstream(tmp) << text;
    fs::rename(tmp, file);
}

void wait_for(const fs::path& file) {
    while (!fs::exists(file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool pause_hook(zelm::UpgradePoint point, std::string_view table) {
    if (point != pause_point) return false;
    if (pause_table != "-" && table != pause_table) return false;
    if (paused_once.exchange(true)) return false;
    write_marker(marker, "paused");
    wait_for(go);
    return false;
}

bool parse_point(const std::string& text, zelm::UpgradePoint& out) {
    using zelm::UpgradePoint;
    if (text == "started") out = UpgradePoint::CarryOverStarted;
    else if (text == "commit") out = UpgradePoint::TableCommitted;
    else if (text == "flush") out = UpgradePoint::Flush;
    else if (text == "link") out = UpgradePoint::AfterLink;
    else if (text == "rename") out = UpgradePoint::AfterRename;
    else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 3;
    const std::string mode = argv[1];
    const fs::path store = argv[2];
    if (mode == "upgrade" && (argc == 4 || argc == 8)) {
        zelm::platform::set_program_folder_override(fs::path(argv[3]));
        if (argc == 8) {
            if (!parse_point(argv[4], pause_point)) return 3;
            pause_table = argv[5];
            marker = argv[6];
            go = argv[7];
            zelm::set_upgrade_fault_hook_for_tests(&pause_hook);
        }
        switch (zelm::upgrade_shipped_dictionary(store)) {
            case zelm::UpgradeOutcome::Upgraded: return 0;
            case zelm::UpgradeOutcome::Stopped: return 1;
            case zelm::UpgradeOutcome::Failed: return 2;
        }
        return 3;
    }
    if (mode == "hold" && argc == 5) {
        auto opened = zelm::open_storage(store);
        if (!opened) return 2;
        write_marker(argv[3], "open");
        wait_for(argv[4]);
        return 0;
    }
    if (mode == "open" && argc == 4) {
        auto opened = zelm::open_storage(store);
        if (!opened) return 2;
        auto txn = opened->env.begin_read();
        if (!txn) return 2;
        auto version = zelm::read_meta_u32(*txn, zelm::META_PINYIN_TABLE);
        if (!version) return 2;
        write_marker(argv[3], std::to_string(*version));
        return 0;
    }
    return 3;
}
