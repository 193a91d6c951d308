#pragma once
// The names of this process's threads as Linux lists them in /proc, for tests that check
// a thread shows its short name there.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"

namespace zelm::testing {

// Every name in /proc/self/task; empty where there is no such list.
inline std::vector<std::string> thread_names_in_proc() {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        if (std::getline(comm, name)) names.push_back(name);
    }
    return names;
}

// True when a name given through the platform layer shows in /proc. Under wine a /proc is
// reachable too, but it lists wine's own threads, not the names the program gave.
inline bool proc_shows_thread_names() {
    std::atomic<bool> named{false};
    std::atomic<bool> looked{false};
    std::thread probe([&] {
        platform::set_current_thread_name("zelm-name-probe");
        named = true;
        while (!looked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!named) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto names = thread_names_in_proc();
    looked = true;
    probe.join();
    return std::find(names.begin(), names.end(), "zelm-name-probe") != names.end();
}

}  // namespace zelm::testing
