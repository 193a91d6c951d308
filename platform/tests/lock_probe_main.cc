// Test helper started as a real child process by the lock tests.
//   zelm-lock-probe try-exclusive FILE   exit 0: got it, 1: held elsewhere, 2: error
//   zelm-lock-probe shared-wait FILE     exit 0 once a shared lock was taken
//   zelm-lock-probe sleep SECONDS        holds nothing; just lives for a while
#include <chrono>
#include <string>
#include <thread>

#include "platform/file_lock.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::string mode = argv[1];
    if (mode == "try-exclusive") {
        auto lock = zelm::platform::FileLock::exclusive_try(argv[2]);
        if (!lock) return 2;
        return lock->has_value() ? 0 : 1;
    }
    if (mode == "shared-wait") {
        auto lock = zelm::platform::FileLock::shared_wait(argv[2]);
        return lock ? 0 : 2;
    }
    if (mode == "sleep") {
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[2])));
        return 0;
    }
    return 2;
}
