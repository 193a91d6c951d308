#pragma once
// A virtual X display for the window tests: Xvfb on a display number it picks itself
// (-displayfd), DISPLAY pointed at it for the programs the test starts, and the server
// ended by its process number when the test is over.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "scratch_folder.h"
#include "ui/probe.h"

namespace zelm::testing {

class VirtualDisplay {
public:
    // A screen of `width` × `height` pixels. Check ok() (and error()) before use.
    VirtualDisplay(const std::filesystem::path& folder, int width, int height);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& name() const { return display_; }  // ":N"

private:
    platform::ProcessId pid_;
    std::string display_;
    std::string error_;
    EnvOverride env_;
};

// Runs a program and waits for its end within `seconds`: its exit code, or none when it
// did not end in time (it is then ended).
std::optional<int> run_with_timeout(const std::filesystem::path& program, const std::vector<std::string>& args,
                                    const platform::SpawnOptions& options, double seconds);

// A real pointer click at (x, y) of the content of the first window of class
// `window_class`, through the X server (xdotool); `scratch` is a folder for xdotool's
// answer. An empty text when the click was made, else what went wrong.
// The items of a window's probe file (ZELM_PREFS_PROBE) as it stands: whole lines only, so
// a file the window is still writing gives what it has finished.
std::vector<ui::ProbeItem> read_probe(const std::filesystem::path& file);

std::string click_through_x(const std::string& window_class, float x, float y, const std::filesystem::path& scratch,
                            const platform::SpawnOptions& options);

}  // namespace zelm::testing
