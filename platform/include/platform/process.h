#pragma once
// Starting other programs, always with an argument vector and never through a shell.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/result.h"

namespace zelm::platform {

struct ProcessId {
    long value = -1;
};

Result<ProcessId> spawn_process(const std::filesystem::path& program, const std::vector<std::string>& args);

// Where a started program's standard error leads.
enum class ChildStandardError {
    Inherit,  // ours
    Null,     // the null device
    Closed,   // nowhere: the descriptor (the handle) is closed
    File,     // the end of `standard_error_file` (created owner-only when missing)
};
enum class ChildStandardInput {
    Inherit,  // ours
    Null,     // the null device: nothing to read
};
struct SpawnOptions {
    ChildStandardError standard_error = ChildStandardError::Inherit;
    std::filesystem::path standard_error_file;
    ChildStandardInput standard_input = ChildStandardInput::Inherit;
    // Set in the child's environment on top of ours, replacing a variable of the same name
    // (of any case on Windows, where names ignore it); the rest of ours is inherited.
    std::vector<EnvironmentVariable> environment;
    // An argument after all of `args` that goes onto the Windows command line as it is,
    // unquoted, for the programs that read the end of their command line raw (a silent
    // installer's "/D=<folder>", which may hold spaces and is not found when quoted). Here
    // it is one more argument, exactly this text.
    std::optional<std::string> raw_last_argument;
    // Windows: no console window for a console program (CREATE_NO_WINDOW). Nothing here.
    bool no_console_window = false;
};
Result<ProcessId> spawn_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const SpawnOptions& options);

// What a program printed on its standard output, and how it ended.
struct CapturedRun {
    int exit_code = 0;
    std::string standard_output;
};
// Starts `program` with `options`, reads everything it writes to its standard output (the
// first `max_output_bytes` are kept, the rest is read and dropped, so the program never
// stalls on a full pipe) and waits for its end. Failures to start or wait say the system's
// error as "(os error N)".
Result<CapturedRun> run_capturing_output(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const SpawnOptions& options, std::size_t max_output_bytes = 1 << 20);

// Waits for the process to end; its exit code, or 128 + signal number when a signal ended it.
Result<int> wait_process(ProcessId pid);
// Asks without waiting: the exit code (as wait_process gives it) once the process has
// ended, none while it runs. A process whose end was reported is forgotten.
Result<std::optional<int>> poll_process(ProcessId pid);
long current_process_id();
// Ends the process at once, without giving it a chance to clean up (SIGKILL here,
// TerminateProcess on Windows). The caller still waits for it with wait_process.
Result<void> kill_process(ProcessId pid);
// Asks the process to end, so that it may clean up first (SIGTERM here). Windows has no such
// request for a program without a window of ours to close: there it ends it as kill_process
// does. The caller still waits for it with wait_process.
Result<void> stop_process(ProcessId pid);
// The processor time (user and system) the process has used so far, in seconds.
Result<double> process_cpu_seconds(ProcessId pid);

// The full path of the program `name` as the search path finds it: the first folder named
// in PATH that holds an executable file of that name (on Windows the name as given when it
// ends in .exe or .com, else with each of those two added). Entries that are empty or not
// full paths are passed over, so what is found never depends on the working folder; a
// Windows batch file is never taken, since it would run through the command interpreter.
// None when no folder has it, or when `name` is not a bare file name.
std::optional<std::filesystem::path> find_program_on_path(std::string_view name);

// Starts `program` (a full path, never looked up in PATH) with `args` and does not wait
// for it: it runs in a session of its own with standard input from the null device, and
// its end is collected in the background, so it never lingers as a zombie. Do not
// wait_process for it. Windows: CreateProcessW with no console at all, handles closed.
Result<ProcessId> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

// True while the process exists and has not ended (one that ended but was not yet waited
// for counts as ended).
bool process_running(ProcessId pid);

// Ends at once every other process of this user whose program file is exactly `program`
// (links resolved), then waits up to 2 s until they are gone; never this process, and
// never another user's. Returns how many were ended. Windows: the processes of this
// user's session whose image path is that path, ended with TerminateProcess.
Result<std::size_t> end_processes_by_path(const std::filesystem::path& program);

}  // namespace zelm::platform
