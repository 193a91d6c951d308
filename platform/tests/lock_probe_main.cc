// Test helper started as a real child process by the lock and file tests.
//   zelm-lock-probe try-exclusive FILE   exit 0: got it, 1: held elsewhere, 2: error
//   zelm-lock-probe shared-wait FILE     exit 0 once a shared lock was taken
//   zelm-lock-probe sleep SECONDS        holds nothing; just lives for a while
//   zelm-lock-probe append FILE TAG      appends 100 lines of TAG and 200 dots to FILE,
//                                        one append each
#include <chrono>
#include <string>
#include <thread>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/path_text.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string mode = argv[1];
    const auto file = zelm::platform::path_from_utf8(argv[2]);
    if (mode == "try-exclusive" && argc == 3) {
        auto lock = zelm::platform::FileLock::exclusive_try(file);
        if (!lock) return 2;
        return lock->has_value() ? 0 : 1;
    }
    if (mode == "shared-wait" && argc == 3) {
        auto lock = zelm::platform::FileLock::shared_wait(file);
        return lock ? 0 : 2;
    }
    if (mode == "sleep" && argc == 3) {
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[2])));
        return 0;
    }
    if (mode == "append" && argc == 4) {
        const std::string line = std::string(argv[3]) + std::string(200, '.') + "\n";
        for (int i = 0; i < 100; ++i) {
            if (!zelm::platform::append_to_file(file, line)) return 2;
        }
        return 0;
    }
    return 2;
}
