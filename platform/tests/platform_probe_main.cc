// Test helper started as a real child process by the platform tests.
//   zelm-platform-probe claim NAME              exit 0: claimed, 1: held elsewhere, 2: error
//   zelm-platform-probe hold NAME MARKER        claims NAME, writes MARKER, then sleeps
//   zelm-platform-probe streams                 prepares the standard streams; exit code bits:
//                                               1 standard error usable, 2 the standard
//                                               streams all open, 4 a file opened next is not
//                                               one of them
//   zelm-platform-probe redirect FILE [prepare] sends standard error to FILE, writes a line
//                                               and starts a copy of itself that writes another
//   zelm-platform-probe say LINE                writes LINE to standard error
//   zelm-platform-probe end-copies              ends the other copies of this very program;
//                                               exit code: how many
//   zelm-platform-probe sleep SECONDS [MARKER]  writes MARKER (when given) once it runs, then
//                                               sleeps
#include <chrono>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "probe_streams.h"

using namespace zelm::platform;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argv[1];
    // This program's own file: its folder and the name it was started by.
    const auto self = program_folder() / path_from_utf8(argv[0]).filename();
    if (mode == "claim" && argc == 3) {
        auto claim = SingleInstance::claim(argv[2]);
        if (!claim) return 2;
        return claim->has_value() ? 0 : 1;
    }
    if (mode == "hold" && argc == 4) {
        auto claim = SingleInstance::claim(argv[2]);
        if (!claim) return 2;
        if (!claim->has_value()) return 1;
        if (!append_to_file(path_from_utf8(argv[3]), "held\n")) return 2;
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (mode == "streams") {
        prepare_standard_streams();
        int code = standard_error_usable() ? 1 : 0;
        return code | zelm::testing::standard_stream_bits();
    }
    if (mode == "redirect" && argc >= 3) {
        if (argc == 4 && std::string(argv[3]) == "prepare") prepare_standard_streams();
        if (!redirect_standard_error(path_from_utf8(argv[2]))) return 2;
        write_stderr_line("probe line");
        auto child = spawn_process(self, {"say", "child line"});
        if (!child) return 2;
        auto code = wait_process(*child);
        return code && *code == 0 ? 0 : 2;
    }
    if (mode == "say" && argc == 3) {
        write_stderr_line(argv[2]);
        return 0;
    }
    if (mode == "end-copies") {
        auto ended = end_processes_by_path(self);
        if (!ended) return 100;
        return static_cast<int>(*ended);
    }
    if (mode == "sleep" && (argc == 3 || argc == 4)) {
        if (argc == 4 && !append_to_file(path_from_utf8(argv[3]), "running\n")) return 2;
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[2])));
        return 0;
    }
    return 2;
}
