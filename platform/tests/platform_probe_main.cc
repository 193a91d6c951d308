// Test helper started as a real child process by the platform tests.
//   zelm-platform-probe claim NAME              exit 0: claimed, 1: held elsewhere, 2: error
//   zelm-platform-probe hold NAME MARKER        claims NAME, writes MARKER, then sleeps
//   zelm-platform-probe streams                 prepares the standard streams; exit code bits:
//                                               1 standard error usable, 2 descriptors 0-2
//                                               open, 4 a file opened next is not 0-2
//   zelm-platform-probe redirect FILE [prepare] sends standard error to FILE, writes a line
//                                               and starts a shell that writes another
//   zelm-platform-probe end-copies              ends the other copies of this very program;
//                                               exit code: how many
//   zelm-platform-probe sleep SECONDS
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/single_instance.h"

using namespace zelm::platform;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argv[1];
    if (mode == "claim" && argc == 3) {
        auto claim = SingleInstance::claim(argv[2]);
        if (!claim) return 2;
        return claim->has_value() ? 0 : 1;
    }
    if (mode == "hold" && argc == 4) {
        auto claim = SingleInstance::claim(argv[2]);
        if (!claim) return 2;
        if (!claim->has_value()) return 1;
        if (!append_to_file(argv[3], "held\n")) return 2;
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (mode == "streams") {
        prepare_standard_streams();
        int code = standard_error_usable() ? 1 : 0;
        bool all_open = true;
        for (int fd = 0; fd <= 2; ++fd) all_open = all_open && ::fcntl(fd, F_GETFD) != -1;
        if (all_open) code |= 2;
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd > 2) code |= 4;
        return code;
    }
    if (mode == "redirect" && argc >= 3) {
        if (argc == 4 && std::string(argv[3]) == "prepare") prepare_standard_streams();
        if (!redirect_standard_error(argv[2])) return 2;
        write_stderr_line("probe line");
        auto shell = spawn_process("/bin/sh", {"-c", "echo shell line >&2"});
        if (!shell) return 2;
        auto code = wait_process(*shell);
        return code && *code == 0 ? 0 : 2;
    }
    if (mode == "end-copies") {
        char self[4096];
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return 100;
        self[n] = '\0';
        auto ended = end_processes_by_path(self);
        if (!ended) return 100;
        return static_cast<int>(*ended);
    }
    if (mode == "sleep" && argc == 3) {
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[2])));
        return 0;
    }
    return 2;
}
