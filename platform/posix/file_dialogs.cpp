// The open and save dialogs here: zenity, found on PATH and started with an argument
// vector; it prints the chosen path on standard output (exit code 0) or nothing when
// cancelled (1).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/file_dialog_answers.h"
#include "platform/file_dialogs.h"
#include "platform/process.h"

extern char** environ;

namespace zelm::platform {

namespace detail {

std::optional<std::filesystem::path> file_dialog_answers_from_environment() {
    const char* answers = std::getenv("ZELM_FILE_DIALOG_ANSWERS");
    if (answers == nullptr || *answers == '\0') return std::nullopt;
    return std::filesystem::path(answers);
}

}  // namespace detail

namespace {

// "*.[tT][xX][tT]": GTK matches patterns with case, Windows lists .TXT files under *.txt.
std::string any_case_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            pattern += '\\';
            pattern += static_cast<char>(c);
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

std::vector<std::string> zenity_arguments(const FileDialogRequest& request, bool save) {
    std::vector<std::string> args{"--file-selection"};
    if (save) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
        if (!request.default_name.empty()) args.push_back("--filename=" + request.default_name);
    }
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    for (const FileFilter& filter : request.filters) {
        // "NAME | PATTERN PATTERN ...": the name is what the dialog's list shows.
        std::string value = "--file-filter=" + filter.name + " |";
        for (const auto& extension : filter.extensions) value += " " + any_case_pattern(extension);
        args.push_back(std::move(value));
    }
    return args;
}

// Runs zenity and gives what it printed when it ended with 0.
std::optional<std::string> run_zenity(const std::vector<std::string>& args) {
    const auto zenity = find_program_on_path("zenity");
    if (!zenity) return std::nullopt;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> owned;
    owned.push_back(zenity->string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // GTK's warnings are no answer.
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, zenity->c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string printed;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            printed.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return printed;
}

class ZenityFileDialogs final : public FileDialogs {
public:
    std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) override {
        return chosen(run_zenity(zenity_arguments(request, false)));
    }
    std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) override {
        return chosen(run_zenity(zenity_arguments(request, true)));
    }

private:
    // The path zenity printed, as its bytes, without the line break it ends with.
    static std::optional<std::filesystem::path> chosen(std::optional<std::string> printed) {
        if (!printed) return std::nullopt;
        if (!printed->empty() && printed->back() == '\n') printed->pop_back();
        if (printed->empty()) return std::nullopt;
        return std::filesystem::path(*printed);
    }
};

}  // namespace

std::unique_ptr<FileDialogs> system_file_dialogs() { return std::make_unique<ZenityFileDialogs>(); }

}  // namespace zelm::platform
