#pragma once
// The user's web browser replaced, for a test, by a recorder of the addresses handed to it:
// each one is added to the record file as a line of its own (the file is replaced whole,
// so a reader never sees half a line). Linux: an xdg-open script first on PATH, which
// the opener finds there; Windows: the http and https classes of this process's
// HKEY_CLASSES_ROOT, pointed at a key of the test's own, run the recording program with
// the address as its argument, as the shell's opener (ShellExecuteW) reads them.
#include <filesystem>
#include <string>
#include <vector>

namespace zelm::testing {

// The lines of a text file, without their line ends; none when it cannot be read. The
// stand-ins here write their records this way.
std::vector<std::string> lines_of_file(const std::filesystem::path& file);

class UrlOpenerStandIn {
public:
    // `folder` is the test's own (the script goes there); `record` the file to write.
    UrlOpenerStandIn(const std::filesystem::path& folder, std::filesystem::path record);
    ~UrlOpenerStandIn();
    UrlOpenerStandIn(const UrlOpenerStandIn&) = delete;
    UrlOpenerStandIn& operator=(const UrlOpenerStandIn&) = delete;

    const std::filesystem::path& record() const { return record_; }
    // The addresses recorded so far; waits up to `wait_ms` for the first one (the opener
    // is started detached).
    std::vector<std::string> opened(int wait_ms = 3000) const;

private:
    std::filesystem::path record_;
    struct Impl;
    Impl* impl_;
};

}  // namespace zelm::testing
