// zelm-test-installer: stands in for the release's silent installer in the updater's tests.
// It writes what it was started with to the file named by ZELM_TEST_INSTALLER_RECORD
// ("pid N", one "arg A" line per argument, "TMP V" and "TEMP V", "-" for an unset
// variable), then sleeps ZELM_TEST_INSTALLER_SLEEP seconds when that is set, and ends with
// the code ZELM_TEST_INSTALLER_EXIT (0 when unset).
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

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
    for (int i = 1; i < argc; ++i) record += "arg " + std::string(argv[i]) + "\n";
    record += "TMP " + variable("TMP") + "\n";
    record += "TEMP " + variable("TEMP") + "\n";
    if (const char* file = std::getenv("ZELM_TEST_INSTALLER_RECORD"); file != nullptr && *file != '\0') {
        // Whole or not at all: a test that reads it while this runs sees no half record.
        if (!zelm::platform::replace_file(zelm::platform::path_from_utf8(file), record)) return 120;
    }
    if (const int seconds = number("ZELM_TEST_INSTALLER_SLEEP", 0); seconds > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    return number("ZELM_TEST_INSTALLER_EXIT", 0);
}
