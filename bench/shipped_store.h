#pragma once
// A benchmark's own copy of the shipped store that the tree builds into <build>/data.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/path_text.h"
#include "platform/process.h"

namespace zelm::bench {

// A fresh folder <temp>/zelm-bench-<name>-<pid> holding zelm.lmdb/data.mdb copied from the
// shipped store; the caller removes it. Without a shipped store the program ends with a
// message, as nothing could be measured.
inline std::filesystem::path copy_shipped_store(const std::string& name) {
    const std::filesystem::path shipped = std::filesystem::path(ZELM_BINARY_DIR) / "data/zelm.lmdb/data.mdb";
    if (!std::filesystem::is_regular_file(shipped)) {
        std::fprintf(stderr, "no shipped store at %s: build the tree first\n", platform::path_to_utf8(shipped).c_str());
        std::exit(1);
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("zelm-bench-" + name + "-" + std::to_string(platform::current_process_id()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "zelm.lmdb");
    std::filesystem::copy_file(shipped, folder / "zelm.lmdb/data.mdb");
    return folder;
}

}  // namespace zelm::bench
