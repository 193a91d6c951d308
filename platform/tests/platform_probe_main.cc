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
//   zelm-platform-probe print TEXT CODE         writes TEXT to standard output, ends with CODE
//   zelm-platform-probe flood BYTES             writes BYTES bytes of "x" to standard output
//   zelm-platform-probe env NAME…               writes "NAME=value" (or "NAME unset") lines
//   zelm-platform-probe stdin                   writes how many bytes standard input held
//   zelm-platform-probe service LOCK [ARG…]     runs a service through ServiceHost with the
//                                               command line ARG… and LOCK as its lock file;
//                                               the service writes its arguments, reports
//                                               running, then (with "hold MARKER" among its
//                                               arguments) writes MARKER and sleeps, and
//                                               reports stopped with 1066 and 7
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/service.h"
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
    if (mode == "print" && argc == 4) {
        std::fwrite(argv[2], 1, std::string(argv[2]).size(), stdout);
        std::fflush(stdout);
        return std::stoi(argv[3]);
    }
    if (mode == "flood" && argc == 3) {
        const std::string block(4096, 'x');
        for (long left = std::stol(argv[2]); left > 0; left -= static_cast<long>(block.size())) {
            std::fwrite(block.data(), 1, static_cast<std::size_t>(std::min<long>(left, 4096)), stdout);
        }
        std::fflush(stdout);
        return 0;
    }
    if (mode == "env") {
        for (int i = 2; i < argc; ++i) {
            const char* v = std::getenv(argv[i]);
            std::printf("%s%s%s\n", argv[i], v ? "=" : " unset", v ? v : "");
        }
        return 0;
    }
    if (mode == "stdin") {
        const std::string all{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        std::printf("%zu\n", all.size());
        return 0;
    }
    if (mode == "service" && argc >= 3) {
        const std::vector<std::string> command_line(argv + 3, argv + argc);
        ServiceHost host(command_line, path_from_utf8(argv[2]));
        auto handler = [](std::uint32_t, std::uint32_t, void*, void*) -> std::uint32_t { return 0; };
        auto ran = host.run_dispatcher("ZelmProbe", [&](const std::vector<std::string>& args) {
            std::string line = "args";
            for (const auto& a : args) line += " " + a;
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            if (!host.register_control_handler("ZelmProbe", handler, nullptr)) return;
            ServiceStatus status;
            status.current_state = ServiceState::Running;
            (void)host.report(status);
            for (std::size_t i = 1; i + 1 < args.size(); ++i) {
                if (args[i] != "hold") continue;
                if (!append_to_file(path_from_utf8(args[i + 1]), "held\n")) return;
                std::this_thread::sleep_for(std::chrono::seconds(60));
            }
            status.current_state = ServiceState::Stopped;
            status.win32_exit_code = SERVICE_ERROR_SERVICE_SPECIFIC;
            status.service_specific_exit_code = 7;
            (void)host.report(status);
        });
        if (!ran) {
            write_stderr_line("Error: " + ran.error());
            return 1;
        }
        return 0;
    }
    return 2;
}
