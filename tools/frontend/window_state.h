#pragma once
// What the candidate window shows, rebuilt from the window messages that the recorder's
// tap hands back: "update" shows rows, "hide" hides them, "status" is a passing hint that
// leaves the window as it was.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zelm::frontend {

struct WindowRow {
    std::string label;
    std::vector<std::string> texts;
};

class WindowState {
public:
    // Applies one message; the hint text when it was a status message.
    Result<std::optional<std::string>> apply(std::string_view message);

    bool shown() const { return shown_; }
    const std::vector<WindowRow>& rows() const { return rows_; }
    std::uint64_t active_row() const { return active_row_; }

    // "hidden", or the rows of the last update joined by " | ": each "[label] " and its
    // texts joined by spaces, the active row led by ">".
    std::string describe() const;

private:
    bool shown_ = false;
    std::vector<WindowRow> rows_;
    std::uint64_t active_row_ = 0;
};

}  // namespace zelm::frontend
