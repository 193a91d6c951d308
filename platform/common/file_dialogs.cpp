#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "file_dialog_answers.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace zelm::platform {

namespace {

// Dialogs answered by the lines of a file, one line per dialog in the order they open.
class AnsweredFileDialogs final : public FileDialogs {
public:
    explicit AnsweredFileDialogs(std::filesystem::path answers) : answers_(std::move(answers)) {}

    std::optional<std::filesystem::path> open_file(const FileDialogRequest&) override { return next(); }
    std::optional<std::filesystem::path> save_file(const FileDialogRequest&) override { return next(); }

private:
    std::optional<std::filesystem::path> next() {
        std::lock_guard lock(mutex_);
        const std::size_t index = taken_++;
        // Read anew each time: a script may add answers while the program runs.
        const auto text = read_file(answers_);
        if (!text) return std::nullopt;
        std::string_view rest(*text);
        for (std::size_t i = 0; i < index; ++i) {
            const auto end = rest.find('\n');
            if (end == std::string_view::npos) return std::nullopt;
            rest.remove_prefix(end + 1);
        }
        std::string_view line = rest.substr(0, rest.find('\n'));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) return std::nullopt;
        // UTF-8 on Windows; here the bytes are the name as they stand.
        return path_from_utf8(line);
    }

    std::filesystem::path answers_;
    std::mutex mutex_;
    std::size_t taken_ = 0;
};

// The process's dialogs: the environment is looked at on every call, and each answers
// file keeps its own count of lines taken.
class ProcessFileDialogs final : public FileDialogs {
public:
    std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) override {
        return current().open_file(request);
    }
    std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) override {
        return current().save_file(request);
    }

private:
    FileDialogs& current() {
        std::lock_guard lock(mutex_);
        if (auto answers = detail::file_dialog_answers_from_environment()) {
            auto& slot = answered_[*answers];
            if (!slot) slot = answered_file_dialogs(*answers);
            return *slot;
        }
        if (!system_) system_ = system_file_dialogs();
        return *system_;
    }

    std::mutex mutex_;
    std::unique_ptr<FileDialogs> system_;
    std::map<std::filesystem::path, std::unique_ptr<FileDialogs>> answered_;
};

}  // namespace

std::unique_ptr<FileDialogs> answered_file_dialogs(std::filesystem::path answers) {
    return std::make_unique<AnsweredFileDialogs>(std::move(answers));
}

FileDialogs& file_dialogs() {
    static ProcessFileDialogs dialogs;
    return dialogs;
}

}  // namespace zelm::platform
