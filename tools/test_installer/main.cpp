// zelm-test-installer: stands in for the release's silent installer in the updater's tests.
// It writes what it was started with to the file named by ZELM_TEST_INSTALLER_RECORD
// ("pid N", one "arg A" line per argument, "TMP V" and "TEMP V", "-" for an unset
// variable); without that variable, as when a service manager starts the updater with an
// environment of its own, it "installs" the record as zelm-test-installer.txt into the
// folder of its last "/D=" argument. Then it sleeps ZELM_TEST_INSTALLER_SLEEP seconds when
// that is set, and ends with the code ZELM_TEST_INSTALLER_EXIT (0 when unset).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/process.h"

namespace {

std::string variable(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? "-" : v;
}

int number(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v == nullptr || *v == '\0' ? fallback : std::atoi(v);
}

}  // namespace

int main(int argc, char** argv) {
    std::string record = "pid " + std::to_string(zelm::platform::current_process_id()) + "\n";
    // As a silent installer reads it, "/D=" takes the rest of the command line, spaces
    // and all: on Windows the C runtime has split that unquoted end at its spaces.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (!args.empty() && args.back().starts_with("/D=")) {
            args.back() += " " + std::string(argv[i]);
        } else {
            args.emplace_back(argv[i]);
        }
    }
    for (const auto& arg : args) record += "arg " + arg + "\n";
    record += "TMP " + variable("TMP") + "\n";
    record += "TEMP " + variable("TEMP") + "\n";
    std::filesystem::path target;
    if (const char* file = std::getenv("ZELM_TEST_INSTALLER_RECORD"); file != nullptr && *file != '\0') {
        target = zelm::platform::path_from_utf8(file);
    } else {
        for (const auto& arg : args) {
            if (arg.starts_with("/D=")) target = zelm::platform::path_from_utf8(arg.substr(3)) / "zelm-test-installer.txt";
        }
    }
    // Whole or not at all: a test that reads it while this runs sees no half record.
    if (!target.empty() && !zelm::platform::replace_file(target, record)) return 120;
    if (const int seconds = number("ZELM_TEST_INSTALLER_SLEEP", 0); seconds > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    return number("ZELM_TEST_INSTALLER_EXIT", 0);
}
